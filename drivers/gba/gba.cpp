// SPDX-License-Identifier: GPL-3.0-or-later
// Game Boy Advance. The reader does not map the ROM into the data window by address: the GBA
// set-address command names a ROM byte offset, and the window read at offset 0 that follows
// delivers the ROM from there on. The cartridge is identified by the four-character game code
// of its header, looked up in the serial lists of the database; one code may name several
// records (a game sold under several serials), and every one of them is reported.

#include "gba.h"


#include "drivers/frame.h"
#include "drivers/identify.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

constexpr std::uint32_t kChunk = 0x8000;      // ROM bytes per set-address command and read

// The boot ROM refuses a cartridge whose 0x04..0x9F differ from this bitmap.
constexpr std::uint8_t kLogo[156] = {
    0x24, 0xFF, 0xAE, 0x51, 0x69, 0x9A, 0xA2, 0x21, 0x3D, 0x84, 0x82, 0x0A,
    0x84, 0xE4, 0x09, 0xAD, 0x11, 0x24, 0x8B, 0x98, 0xC0, 0x81, 0x7F, 0x21,
    0xA3, 0x52, 0xBE, 0x19, 0x93, 0x09, 0xCE, 0x20, 0x10, 0x46, 0x4A, 0x4A,
    0xF8, 0x27, 0x31, 0xEC, 0x58, 0xC7, 0xE8, 0x33, 0x82, 0xE3, 0xCE, 0xBF,
    0x85, 0xF4, 0xDF, 0x94, 0xCE, 0x4B, 0x09, 0xC1, 0x94, 0x56, 0x8A, 0xC0,
    0x13, 0x72, 0xA7, 0xFC, 0x9F, 0x84, 0x4D, 0x73, 0xA3, 0xCA, 0x9A, 0x61,
    0x58, 0x97, 0xA3, 0x27, 0xFC, 0x03, 0x98, 0x76, 0x23, 0x1D, 0xC7, 0x61,
    0x03, 0x04, 0xAE, 0x56, 0xBF, 0x38, 0x84, 0x00, 0x40, 0xA7, 0x0E, 0xFD,
    0xFF, 0x52, 0xFE, 0x03, 0x6F, 0x95, 0x30, 0xF1, 0x97, 0xFB, 0xC0, 0x85,
    0x60, 0xD6, 0x80, 0x25, 0xA9, 0x63, 0xBE, 0x03, 0x01, 0x4E, 0x38, 0xE2,
    0xF9, 0xA2, 0x34, 0xFF, 0xBB, 0x3E, 0x03, 0x44, 0x78, 0x00, 0x90, 0xCB,
    0x88, 0x11, 0x3A, 0x94, 0x65, 0xC0, 0x7C, 0x63, 0x87, 0xF0, 0x3C, 0xAF,
    0xD6, 0x25, 0xE4, 0x8B, 0x38, 0x0A, 0xAC, 0x72, 0x21, 0xD4, 0xF8, 0x07,
};
constexpr std::size_t kLogoAt = 0x04;
constexpr std::size_t kGameCodeAt = 0xAC, kGameCodeLength = 4;
constexpr std::size_t kTitleAt = 0xA0, kTitleLength = 12;
constexpr std::size_t kMakerAt = 0xB0, kFixedAt = 0xB2, kVersionAt = 0xBC, kComplementAt = 0xBD;
constexpr std::uint8_t kFixedValue = 0x96;

bool selectHandheld(DeviceIo &io)
{
    return io.command(CommandSector(cmd::handheldSelect(kConsoleGba))) &&
           io.command(CommandSector(cmd::start(kConsoleGba)));
}

// Reads `length` ROM bytes at `offset`: the set-address command, then the window at 0.
bool readRom(DeviceIo &io, std::uint32_t offset, std::uint8_t *dst, std::size_t length)
{
    return io.command(CommandSector(cmd::kGbaSetAddress).le(4, offset, 4)) && io.read(0, dst, length);
}

const OptionEntry kRomSizes[] = {
    {0x100000, "8Mbit"},    {0x200000, "16Mbit"},   {0x400000, "32Mbit"},  {0x800000, "64Mbit"},
    {0x1000000, "128Mbit"}, {0x2000000, "256Mbit"},
};
const OptionEntry kRamTypes[] = {{0, "NONE"}, {1, "SRAM"}, {2, "FLASH"}, {3, "EEP"}};
const OptionEntry kRamSizes[] = {
    {0, "NONE"}, {0x200, "512 bytes"}, {0x2000, "8 Kbytes"}, {0x8000, "32 Kbytes"}, {0x10000, "64 Kbytes"},
    {0x20000, "128 Kbytes"},
};

// Save-type tags as the software lists' board names carry them; longer tags first, since
// "gba_eeprom" and "gba_flash" are part of the longer ones. Row n is type n.
constexpr GbaSaveInfo kSaveRows[] = {
    {GbaSaveType::None, "", 0, 0},
    {GbaSaveType::Sram, "gba_sram", 1, 32768},
    {GbaSaveType::Eeprom4k, "gba_eeprom_4k", 3, 512},
    {GbaSaveType::Eeprom64k, "gba_eeprom_64k", 3, 8192},
    {GbaSaveType::Eeprom, "gba_eeprom", 3, 512},
    {GbaSaveType::Flash512, "gba_flash_512", 2, 65536},
    {GbaSaveType::Flash1m, "gba_flash_1m", 2, 131072},
    {GbaSaveType::Flash, "gba_flash", 2, 65536},
};

constexpr bool containsTag(const char *name, const char *tag)
{
    for (; *name; ++name) {
        std::size_t i = 0;
        while (tag[i] && name[i] == tag[i])
            ++i;
        if (!tag[i])
            return true;
    }
    return false;
}
// Every type has its row, at its own place, and no tag comes before a longer one that holds it
// (the longer would never be found).
constexpr bool saveRowsInOrder()
{
    for (std::size_t i = 0; i < std::size(kSaveRows); ++i) {
        if (std::size_t(kSaveRows[i].type) != i)
            return false;
        for (std::size_t j = i + 1; j < std::size(kSaveRows); ++j)
            if (*kSaveRows[i].tag && containsTag(kSaveRows[j].tag, kSaveRows[i].tag))
                return false;
    }
    return true;
}
static_assert(std::size(kSaveRows) == std::size_t(GbaSaveType::Flash) + 1, "a save type without its row");
static_assert(saveRowsInOrder(), "a save type row out of place, or a tag before a longer one that holds it");

const std::vector<GbaSaveInfo> kSaves(std::begin(kSaveRows), std::end(kSaveRows));

// --- probing the ROM size ---
// Past its ROM a cartridge answers with the address pattern (gba_open_bus), so the ROM ends at
// the first place from which a sample reads exactly that: found by doubling, then halving. A
// flash board may instead repeat the ROM, or read one byte throughout: then the ROM ends at or
// below the first power of two that shows the header again or that one byte (which may also
// be the ROM's own padding, so the place is not narrowed down further: the dump decides).
//
// Which sample is read next depends on what the earlier ones showed: the identify run asks
// gba_size_step() which place to read, reads it, and asks again until the step decides.

bool selectAndReadHeader(DeviceIo &io, GbaProbe &p)
{
    p.header.assign(kGbaHeaderRead, 0);
    bool same = true;
    p.headerRead = selectHandheld(io) && read_twice([&](std::uint8_t *dst) { return readRom(io, 0, dst, kGbaHeaderRead); },
                                                    p.header.data(), kGbaHeaderRead, same);
    p.headerAgreed = same;
    return p.headerRead;
}

// Reads the sample the size step asks for, twice; a failed read ends the probe.
bool readSample(DeviceIo &io, const GbaSizeStep &want, GbaProbe &p)
{
    GbaSample s{want.at, std::vector<std::uint8_t>(want.length), true};
    if (!read_twice([&](std::uint8_t *dst) { return readRom(io, want.at, dst, want.length); }, s.bytes.data(),
                    want.length, s.agreed)) {
        p.sizeReadFailed = true;
        return false;
    }
    p.samples.push_back(std::move(s));
    return true;
}

// True when the whole block reads the bus's address pattern: no cartridge drives the bus.
bool readsAddressPattern(const std::uint8_t *data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (data[i] != gba_open_bus(std::uint32_t(i)))
            return false;
    return true;
}

enum class Shows { Data, Pattern, Start, OneByte };

Shows shows(const GbaSample &s, const std::uint8_t *start)
{
    bool pattern = true;
    for (std::size_t i = 0; i < s.bytes.size() && pattern; ++i)
        pattern = s.bytes[i] == gba_open_bus(s.at + std::uint32_t(i));
    const std::uint8_t first = s.bytes.empty() ? 0 : s.bytes.front();
    return pattern                                                  ? Shows::Pattern
           : std::equal(s.bytes.begin(), s.bytes.end(), start)      ? Shows::Start
           : std::all_of(s.bytes.begin(), s.bytes.end(), [&](std::uint8_t b) { return b == first; }) ? Shows::OneByte
                                                                    : Shows::Data;
}

// Walks the samples read so far in their order; `take` gives the next one, or ends the walk with
// the step that asks for it (or that says the probe stopped: a failed read, two that differed).
class SampleWalk {
public:
    explicit SampleWalk(const GbaProbe &p) : p_(p) {}
    const GbaSample *take(std::uint32_t at, std::size_t length, GbaSizeStep &step)
    {
        if (next_ == p_.samples.size()) {
            step = p_.sizeReadFailed ? GbaSizeStep{GbaSizeStep::Failed} : GbaSizeStep{GbaSizeStep::Need, 0, at, length};
            return nullptr;
        }
        const GbaSample &s = p_.samples[next_++];
        // Two reads that differed prove nothing, nor does a sample of another place.
        if (!s.agreed || s.at != at || s.bytes.size() != length) {
            step = {GbaSizeStep::Disagree};
            return nullptr;
        }
        return &s;
    }

private:
    const GbaProbe &p_;
    std::size_t next_ = 0;
};

QString sizeText(InfoThread &w, std::uint32_t size)
{
    if (size % 0x20000 == 0)
        return QString::number(size >> 17) + w.t("Mbit");
    if (size % 0x400 == 0)
        return QString::number(size >> 10) + w.t("Kbytes");
    return QString::number(size) + w.t(" bytes");
}

// The size probe's reads, as many as the analysis asks for; after a failed one it asks no more.
void probeSize(DeviceIo &io, GbaProbe &p, GbaAnalysis &a, const Table<GbaRecord> &table)
{
    while (a.size.kind == GbaSizeStep::Need) {
        readSample(io, a.size, p);
        a = gba_analyse(p, table);
    }
}

void reportHeaderDoubts(InfoThread &w, const GbaHeader &h)
{
    if (!h.logoOk) {
        w.say("Can not detect gameboy advance logo.");
        w.say("Maybe it's not a standard cartridge.");
        w.line(QStringLiteral("\r\n"));
    }
    if (!h.fixedOk)
        w.say("The header's fixed byte at 0xB2 is not 0x96: the header may be damaged.");
    if (!h.complementOk())
        w.line(w.t("The header complement does not match (the header holds 0x%1, its bytes give 0x%2): a real "
                   "console would not start this cartridge (homebrew often leaves it unset).")
                   .arg(h.complement, 2, 16, QLatin1Char('0'))
                   .arg(h.complementComputed, 2, 16, QLatin1Char('0')));
}

void reportRecords(InfoThread &w, const GbaAnalysis &a)
{
    for (const GbaRecord *r : a.records) {
        w.say("--GBA Cartridge information--");
        w.named(QString::fromUtf16(r->title), QString(), true);
        w.line(w.t("Title: ") + QString::fromUtf16(r->title));
        w.line(w.t("Company: ") + QString::fromUtf16(r->company));
        w.line(w.t("Year: ") + QString::fromUtf16(r->year));
        w.line(w.t("ROM SIZE: ") + QString::number(r->romSize >> 17) + w.t("Mbit"));
        w.preset(RomSizeField, int(r->romSize), SettingSource::Database);
        w.evidence("the list's entry for game code %1", {a.header.gameCode});
        const GbaSaveInfo &save = gba_save(r->save);
        if (save.ramSize == 0 || save.ramSize == 512)
            w.line(w.t("RAM SIZE: ") + QString::number(save.ramSize) + w.t(" bytes"));
        else
            w.line(w.t("RAM SIZE: ") + QString::number(save.ramSize >> 10) + w.t("Kbytes"));
        w.preset(RamSizeField, int(save.ramSize), SettingSource::Database);
        w.preset(RamTypeField, save.ramType, SettingSource::Database);
    }
}

// The log lines and proposals of what the analysis found.
void report(InfoThread &w, const GbaAnalysis &a, const DeviceFault &fault)
{
    if (a.outcome == GbaAnalysis::ReadFailed)
        return w.readFailed(fault);
    if (a.outcome == GbaAnalysis::ReadsDisagree)
        return w.readsDisagree();
    if (a.outcome == GbaAnalysis::NoCartridge)
        return w.unidentified("No Game Boy Advance cartridge answers: check that it is seated and that GBA is the "
                              "console selected.");
    const GbaHeader &h = a.header;
    reportHeaderDoubts(w, h);
    reportRecords(w, a);
    if (a.outcome == GbaAnalysis::ListedWithoutSize)
        return w.notDetected();
    if (a.size.kind != GbaSizeStep::Read && a.size.kind != GbaSizeStep::Disagree)
        return w.readFailed(fault);
    if (a.size.kind == GbaSizeStep::Disagree)
        return w.readsDisagree();
    if (a.outcome == GbaAnalysis::Listed) {
        if (a.size.size < a.listedSize) {
            w.line(w.t("The list gives %1, but the cartridge shows the bus's address pattern from %2 on: the size "
                       "read from the cartridge is proposed.")
                       .arg(sizeText(w, a.listedSize), sizeText(w, a.size.size)));
            w.preset(RomSizeField, int(a.size.size), SettingSource::Probe);
                w.evidence("probe: the bus's address pattern from %1 on", {size_text(a.size.size)});
        }
        return;
    }
    w.say("--GBA Cartridge information--");
    w.named(h.title.isEmpty() ? h.gameCode : h.title);
    w.line(w.t("Title: ") + h.title);
    w.line(w.t("Game code: ") + h.gameCode);
    w.line(w.t("Maker: ") + h.maker);
    w.line(w.t("Version: ") + QString::number(h.version));
    w.say("The game code is in no list: the ROM size comes from reading the cartridge, its save memory is "
          "not known.");
    w.line(w.t("ROM SIZE: ") + sizeText(w, a.size.size));
    w.preset(RomSizeField, int(a.size.size), SettingSource::Probe);
    if (a.sizeEvidence == GbaAnalysis::AddressPattern)
        w.evidence("probe: the bus's address pattern from %1 on", {size_text(a.size.size)});
    else
        w.evidence("probe: the cartridge answers to the end of the cartridge space");
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    GbaProbe p;
    if (!selectAndReadHeader(io, p))
        return w.readFailed(io.fault());
    GbaAnalysis a = gba_analyse(p, w.databases.gba);
    if (a.outcome != GbaAnalysis::ReadsDisagree)
        w.identifiedBy(p.header.data(), p.header.size());
    probeSize(io, p, a, w.databases.gba);
    report(w, a, io.fault());
}

} // namespace

GbaSizeStep gba_size_step(const GbaProbe &p)
{
    if (p.header.size() < kGbaHeaderRead)
        return {GbaSizeStep::Failed};
    GbaSizeStep step;
    SampleWalk walk(p);
    const std::uint8_t *start = p.header.data();
    std::uint32_t below = 0, end = kGbaRomSpace; // the ROM answers at `below`, not at `end`
    for (std::uint32_t at = kGbaHeaderRead; at < kGbaRomSpace; at <<= 1) {
        const GbaSample *s = walk.take(at, kGbaSample, step);
        if (!s)
            return step;
        const Shows seen = shows(*s, start);
        if (seen == Shows::Start || seen == Shows::OneByte)
            return {GbaSizeStep::Read, at};
        if (seen == Shows::Pattern) {
            end = at;
            break;
        }
        below = at;
    }
    while (end - below > 2) {
        const std::uint32_t middle = (below + (end - below) / 2) & ~1u;
        const GbaSample *s = walk.take(middle, kGbaSample, step);
        if (!s)
            return step;
        (shows(*s, start) == Shows::Pattern ? end : below) = middle;
    }
    // The pattern's halfword 0xFFFF ends every 128 KiB: a ROM padded with 0xFF up to there
    // shows it two bytes early.
    if (end >= 2 && end < kGbaRomSpace && (end + 2) % 0x20000 == 0) {
        const GbaSample *s = walk.take(end - 2, 2, step);
        if (!s)
            return step;
        if (s->bytes[0] == 0xFF && s->bytes[1] == 0xFF)
            end += 2;
    }
    return {GbaSizeStep::Read, end};
}

GbaAnalysis gba_analyse(const GbaProbe &p, const Table<GbaRecord> &table)
{
    GbaAnalysis a;
    if (!p.headerRead || p.header.size() < kGbaHeaderRead) {
        a.outcome = GbaAnalysis::ReadFailed;
        return a;
    }
    if (!p.headerAgreed) {
        a.outcome = GbaAnalysis::ReadsDisagree;
        return a;
    }
    // A slot where no Game Boy Advance cartridge answers reads the bus's own address pattern, all
    // 0xFF (or 0x00), or garbage that fails every check the boot ROM makes; a header that passes
    // some is shown.
    const std::uint8_t *header = p.header.data();
    a.header = gba_decode_header(header);
    const GbaHeader &h = a.header;
    if (reads_blank(header, kGbaHeaderRead) || readsAddressPattern(header, kGbaHeaderRead) ||
        (!h.logoOk && !h.fixedOk && !h.complementOk())) {
        a.outcome = GbaAnalysis::NoCartridge;
        return a;
    }
    // A code with a zero byte among its four is no code: as a substring it would be found in
    // nearly every serial list.
    if (h.codeComplete)
        a.records = gba_find(table, h.gameCode);
    for (const GbaRecord *r : a.records)
        a.listedSize = r->romSize; // the last one proposed wins
    if (!a.records.empty() && a.listedSize == 0) {
        a.outcome = GbaAnalysis::ListedWithoutSize;
        return a;
    }
    // A size from a list is checked against what the cartridge shows: a cartridge that ends
    // before it (a reproduction, a prototype, a list that is wrong) is read at its own size. In
    // no list (homebrew, most of it) the size comes from what the cartridge shows alone.
    a.outcome = a.records.empty() ? GbaAnalysis::Unlisted : GbaAnalysis::Listed;
    a.size = gba_size_step(p);
    if (a.size.kind != GbaSizeStep::Read)
        return a;
    if (a.outcome == GbaAnalysis::Listed && a.size.size >= a.listedSize)
        return a; // the list's size stands
    a.romSize = a.size.size;
    a.sizeEvidence = a.size.size < kGbaRomSpace ? GbaAnalysis::AddressPattern : GbaAnalysis::WholeSpace;
    return a;
}

namespace {

bool prepare(DumpThread &, DumpJob &job, DumpSettings &) { return selectHandheld(job); }

// One set-address command and one 32 KiB window read per chunk; progress after each chunk.
ChunkPlan plan(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    p.address = a;
    p.length = kChunk;
    return p;
}

} // namespace

namespace {
std::uint8_t headerComplement(const std::uint8_t *rom)
{
    std::uint8_t x = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        x = std::uint8_t(x - rom[i]);
    return std::uint8_t(x - 0x19);
}
} // namespace

std::vector<ImageChecksum> gba_check_image(const std::uint8_t *image, std::size_t size)
{
    if (size < kGbaHeaderEnd)
        return {};
    return {{"header complement", image[kComplementAt], headerComplement(image)}};
}

GbaHeader gba_decode_header(const std::uint8_t *rom)
{
    GbaHeader h;
    h.logoOk = std::equal(std::begin(kLogo), std::end(kLogo), rom + kLogoAt);
    h.title = header_text(rom + kTitleAt, kTitleLength);
    h.maker = header_text(rom + kMakerAt, 2);
    h.version = rom[kVersionAt];
    h.fixedOk = rom[kFixedAt] == kFixedValue;
    h.complement = rom[kComplementAt];
    h.complementComputed = headerComplement(rom);
    const std::uint8_t *code = rom + kGameCodeAt;
    const std::uint8_t *end = std::find(code, code + kGameCodeLength, 0);
    h.gameCode = QString::fromUtf8(reinterpret_cast<const char *>(code), int(end - code));
    h.codeComplete = end == code + kGameCodeLength;
    return h;
}

QStringList gba_serial_codes(const QString &serials)
{
    // "AGB-BJBE-USA, AGB-BJBP-EUR (EAX03304096C), AGB-FDKP_EUR": the four-character parts after
    // the first part of each serial; remarks in brackets are no part of it.
    QStringList codes;
    QString part;
    int index = 0, depth = 0;
    auto endPart = [&] {
        if (index > 0 && part.size() == 4 && !codes.contains(part))
            codes << part;
        if (!part.isEmpty())
            ++index;
        part.clear();
    };
    for (const QChar c : serials) {
        if (c == QLatin1Char('(')) {
            endPart();
            ++depth;
        } else if (c == QLatin1Char(')')) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth > 0) {
            continue;
        } else if (c == QLatin1Char(',')) {
            endPart();
            index = 0; // the next serial
        } else if (c == QLatin1Char('-') || c == QLatin1Char('_') || c.isSpace()) {
            endPart();
        } else {
            part += c;
        }
    }
    endPart();
    return codes;
}

std::vector<const GbaRecord *> gba_find(const Table<GbaRecord> &table, const QString &gameCode)
{
    std::vector<const GbaRecord *> found;
    for (std::size_t i = 0; i < table.count; ++i)
        if (gba_serial_codes(QString::fromUtf16(table.rows[i].serials)).contains(gameCode))
            found.push_back(&table.rows[i]);
    return found;
}

ConsoleDescriptor gba_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleGba;
    c.title = "GBA";
    c.icon = ":/images/gba.png";
    c.extension = "gba";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "GBA Rom (*.gba)");
    c.fields[MmcField] = unusedField();
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = {caption::kRamType, kRamTypes};
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizes};
    c.dumpTakesMmcType = false;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = plan;
    c.driver.bus = {nullptr, readRom};
    c.driver.checkImage = gba_check_image;
    // Past its ROM the cartridge bus shows its own address pattern (flash boards may repeat
    // the ROM, or read 0xFF or 0x00). Homebrew images end anywhere; the bus shows 32 MiB.
    c.driver.tail = {true, gba_open_bus, nullptr, kGbaRomSpace, true, kGbaHeaderRead};
    // The header complement counts 29 header bytes and nothing of the ROM: it proves no size,
    // and an image whose complement agrees is not thereby consistent.
    c.driver.checksumAt = [](const std::uint8_t *, std::size_t) { return false; };
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId) {
        if (size < kGbaHeaderEnd)
            return HeaderFields{};
        const GbaHeader h = gba_decode_header(image);
        return HeaderFields{{"Title", h.title},
                            {"Game code", h.gameCode},
                            {"Maker", h.maker},
                            {"Version", QString::number(h.version)},
                            {"Logo", h.logoOk ? QStringLiteral("as the boot ROM wants it") : QStringLiteral("differs")}};
    };
    c.infoContext = "gbaThreadInfo";
    c.dumpContext = "gbaThreadDump";
    c.makeInfo = make_worker<gbaThreadInfo, InfoThread>;
    c.makeDump = make_worker<gbaThreadDump, DumpThread>;
    return c;
}

const std::vector<GbaSaveInfo> &gba_saves() { return kSaves; }

const GbaSaveInfo &gba_save(GbaSaveType type)
{
    const std::size_t row = std::size_t(type);
    return row < kSaves.size() ? kSaves[row] : kSaves.front();
}
