// SPDX-License-Identifier: GPL-3.0-or-later
// Super Famicom / SNES. The cartridge sits on a 24-bit bus (bank byte, 16-bit offset); the data
// window shows one 8 MiB half of it at a time, chosen beforehand with the bus-half select
// command, at window offset bus & 0x7FFFFF. Every window read here gets its own bus-half select,
// even when the half stays the same. The cartridge is identified by the CRC-32 of the 8 KiB at
// bus 0x00E000 in the database, or else by its internal header (sfc_header.h).

#include "sfc.h"

#include "drivers/frame.h"
#include "drivers/identify.h"
#include "sfc_header.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::uint32_t kWindowMask = 0x7FFFFF;

const OptionEntry kRomSizes[] = {
    {0x20000, "1 Mbit"},   {0x40000, "2 Mbit"},   {0x80000, "4 Mbit"},   {0x100000, "8 Mbit"},
    {0x180000, "12 Mbit"}, {0x200000, "16 Mbit"}, {0x280000, "20 Mbit"}, {0x300000, "24 Mbit"},
    {0x400000, "32 Mbit"}, {0x500000, "40 Mbit"}, {0x600000, "48 Mbit"}, {0xC00000, "96 Mbit"},
};
std::uint32_t smallestRomSize() { return std::uint32_t(kRomSizes[0].value); }

const OptionEntry kRamSizes[] = {
    {0, "NONE"},          {0x800, "2 Kbytes"},   {0x1000, "4 Kbytes"},  {0x2000, "8 Kbytes"},
    {0x4000, "16 Kbytes"}, {0x8000, "32 Kbytes"}, {0x10000, "64 Kbytes"}, {0x20000, "128 Kbytes"},
};

CommandSector busHalf(std::uint32_t bus) { return CommandSector(cmd::kSfcBusHalf).u8(3, (bus >> 23) & 1); }

// Reads `length` bytes at a bus address: select its half, then read the window.
bool readBus(DeviceIo &io, std::uint32_t bus, std::uint8_t *dst, std::size_t length)
{
    return io.command(busHalf(bus)) && io.read(bus & kWindowMask, dst, length);
}

CommandSector sfcWrite(const BusWrite &w)
{
    return CommandSector(cmd::kSfcWrite).le(3, w.address, 3).u8(7, w.value);
}

QString text(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleSfc))) &&
                   readBus(io, sfc_bus::kBlock, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

// Logs the record's lines and presets its sizes and mapper. False when it gives no ROM size.
bool reportRecord(InfoThread &w, const SfcRecord &r)
{
    w.say("--SFC/SNES Cartridge information--");
    w.named(text(r.title), QString(), true);
    w.line(w.t("Title: ") + text(r.title));
    w.line(w.t("Company: ") + text(r.company));
    w.line(w.t("Year: ") + text(r.year));
    w.line(w.t("Alt name: ") + text(r.altName));
    w.line(w.t("ROM SIZE: ") + QString::number(r.romSize >> 17) + w.t("Mbit"));
    w.line(w.t("RAM SIZE: ") + QString::number(r.ramSize >> 10) + w.t("Kbytes"));
    w.preset(RomSizeField, int(r.romSize), "database");
    w.evidence("the cartridge database's entry for this identification block");
    w.preset(RamSizeField, int(r.ramSize), "database");
    const int mmc = int(std::uint32_t(r.mmcType) & 0xFF);
    if (mmc >= int(SfcMapper::LoRom) && mmc <= int(SfcMapper::Rom96M))
        w.preset(MmcField, mmc, "database");
    return r.romSize != 0;
}

// --- what the cartridge shows past its size ---
//
// The size code is log2 of the size rounded up: a cartridge of 10, 12, 20, 24, 40 or 48 Mbit
// carries the code of the next power of two. Its board holds a chip of the largest power of
// two below and a smaller one above it, and the smaller chip answers again and again up to the
// next power of two (which is also how the header's checksum counts it). The probes read
// 32 KiB chunks as the dump would, each until two reads agree; where none do, the answer is
// unknown.

constexpr std::uint32_t kChunk = 0x8000;

enum class Sample { Read, Disagree, Failed };

// The chunk at image offset a as the dump's chunk plan reads it, with the bank writes the dump
// would have made by then (the last chunk at or below a that writes any).
Sample readChunk(DeviceIo &io, const DumpSettings &settings, std::uint32_t a, std::vector<std::uint8_t> &out)
{
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    if (!m || !m->plan)
        return Sample::Failed;
    std::vector<BusWrite> writes;
    for (std::uint32_t x = 0; x <= a; x += kChunk) {
        const ChunkPlan p = m->plan(settings, x);
        if (!p.before.empty())
            writes = p.before;
    }
    const ChunkPlan p = m->plan(settings, a);
    out.resize(kChunk);
    bool same = true;
    const bool read = read_agreeing(
        [&](std::uint8_t *into) {
            for (const BusWrite &w : writes)
                if (!io.command(sfcWrite(w)))
                    return false;
            return readBus(io, p.address, into, kChunk);
        },
        out.data(), kChunk, same);
    return !read ? Sample::Failed : same ? Sample::Read : Sample::Disagree;
}

bool oneByte(const std::vector<std::uint8_t> &v)
{
    return std::all_of(v.begin(), v.end(), [&](std::uint8_t b) { return b == v.front(); });
}

struct SizeFinding {
    enum Kind {
        Header,  // nothing seen against the header's size
        Repeats, // the cartridge shows its start again at `size`
        Unknown, // two reads differed
        None,    // nothing found
        Empty,   // one byte throughout from `size` on: an empty bus (or, inside the header's size, padding)
        Past,    // the cartridge holds more than its header says: up to `size`
    } kind = Header;
    std::uint32_t size = 0;
};

// Pairs of image offsets whose chunks are equal: true when every pair compares equal, false
// when one differs; unknown when two reads of a chunk disagree. The first chunk of each pair
// must carry data, not one byte repeated (blank padding repeats anywhere).
bool chunksRepeat(DeviceIo &io, const DumpSettings &settings, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pairs,
                  bool &repeat, bool &unknown)
{
    repeat = true;
    std::vector<std::uint8_t> x, y;
    for (const auto &[at, like] : pairs) {
        for (auto [offset, into] : {std::pair{like, &x}, std::pair{at, &y}}) {
            const Sample s = readChunk(io, settings, offset, *into);
            if (s == Sample::Failed)
                return false;
            if (s == Sample::Disagree) {
                unknown = true;
                repeat = false;
                return true;
            }
        }
        if (x != y || oneByte(x)) {
            repeat = false;
            return true;
        }
    }
    return true;
}

// 10 and 12 Mbit are the smallest boards of two chips.
constexpr std::uint32_t kSmallestTwoChips = 0x200000;

// A cartridge of `size` bytes (a power of two, kSmallestTwoChips or more) whose upper half may
// be a smaller chip repeated: the size of the ROM it holds. An upper half that begins as the
// lower one does is the whole ROM again, not a second chip.
bool probeUpperChip(DeviceIo &io, DumpSettings settings, SizeFinding &found)
{
    const std::uint32_t size = found.size, lower = size / 2;
    settings.romSize = size;
    bool whole = false, unknownWhole = false;
    if (!chunksRepeat(io, settings, {{lower, 0}}, whole, unknownWhole))
        return false;
    if (whole || unknownWhole)
        return true;
    for (std::uint32_t top : {lower / 4, lower / 2}) {
        bool repeat = false, unknown = false;
        const bool read = top == lower / 4
                              ? chunksRepeat(io, settings,
                                             {{lower + top, lower}, {lower + 2 * top, lower}, {lower + 3 * top, lower},
                                              {size - kChunk, lower + top - kChunk}},
                                             repeat, unknown)
                              : chunksRepeat(io, settings, {{lower + top, lower}, {size - kChunk, lower + top - kChunk}},
                                             repeat, unknown);
        if (!read)
            return false;
        if (unknown) {
            found.kind = SizeFinding::Unknown;
            return true;
        }
        if (repeat) {
            found = {SizeFinding::Repeats, lower + top};
            return true;
        }
    }
    return true;
}

// The most the map shows of a ROM.
std::uint32_t mapEnd(const DumpSettings &settings)
{
    return settings.mapper.sfc() == SfcMapper::ExHiRom ? 0x800000 : 0x400000;
}

// Where the cartridge ends: the first power of two from 32 KiB on at which its first two chunks
// show again (Repeats), or at which two chunks read one byte throughout (Empty: an empty bus, or
// the ROM's own padding); None when it shows data up to what the map can show.
bool probeEnd(DeviceIo &io, DumpSettings settings, SizeFinding &found)
{
    const std::uint32_t most = mapEnd(settings);
    settings.romSize = most;
    found = {SizeFinding::None, 0};
    std::vector<std::uint8_t> first, second, at, next;
    auto read = [&](std::uint32_t a, std::vector<std::uint8_t> &into) {
        const Sample s = readChunk(io, settings, a, into);
        if (s == Sample::Disagree)
            found.kind = SizeFinding::Unknown;
        return s;
    };
    if (read(0, first) != Sample::Read || read(kChunk, second) != Sample::Read)
        return found.kind == SizeFinding::Unknown;
    for (std::uint32_t p = kChunk; p < most; p <<= 1) {
        if (read(p, at) != Sample::Read || (p > kChunk && read(p + kChunk, next) != Sample::Read))
            return found.kind == SizeFinding::Unknown;
        const bool pair = p > kChunk;
        if (at == first && (!pair || next == second) && !oneByte(first)) {
            found = {SizeFinding::Repeats, p};
            return true;
        }
        if (oneByte(at) && (!pair || (oneByte(next) && next.front() == at.front()))) {
            found = {SizeFinding::Empty, p};
            return true;
        }
    }
    return true;
}

SfcMapper mapperOf(const SfcHeader &h)
{
    return h.mapKind == 4 ? SfcMapper::ExHiRom : h.hiRom ? SfcMapper::HiRom : SfcMapper::LoRom;
}

// Decodes the cartridge's own header; reads the RAM size code. False when a read failed.
bool reportHeader(InfoThread &w, DeviceIo &io, const std::uint8_t *block)
{
    const SfcHeader h = sfc_decode_header(block);
    const SfcHeaderCheck check = sfc_check_header(block);
    if (reads_blank(block, kIdentificationBlockSize) || check.garbage()) {
        w.unidentified("No Super Famicom cartridge answers: check that it is seated and that SFC/SNES is the console "
              "selected.");
        return true;
    }

    // All reads first: a failed one leaves the settings as they were.
    std::uint8_t code = 0;
    if (h.extendedRam) {
        std::uint8_t marker = 0;
        if (!readBus(io, sfc_bus::kExtendedMarker, &marker, 1))
            return false;
        code = h.ramCodeWithoutMarker;
        if (marker == kSfcExtendedMarker && !readBus(io, sfc_bus::kExtendedRamCode, &code, 1))
            return false;
    } else if (!readBus(io, sfc_bus::kRamSizeCode, &code, 1)) {
        return false;
    }
    const std::uint32_t ramSize = sfc_ram_size(code);
    const SfcMapper mapper = mapperOf(h);
    DumpSettings settings;
    settings.mapper = mapper;

    // The size: the header's, a smaller chip repeated above the largest power of two, or where
    // the cartridge repeats itself or nothing answers, where the header gives no usable code or
    // says less than that.
    std::uint32_t small = h.romSize ? 0 : sfc_small_rom_size(h.romSizeCode);
    SizeFinding size{SizeFinding::Header, h.romSize};
    SizeFinding end;
    bool probed = false;
    if (small == 0 && !h.exactSize) {
        if (!probeEnd(io, settings, end))
            return false;
        probed = true;
        const std::uint32_t shown = end.kind == SizeFinding::None ? mapEnd(settings) : end.size;
        if (end.kind == SizeFinding::Unknown)
            size.kind = SizeFinding::Unknown;
        else if (h.romSize == 0 || h.romSize > mapEnd(settings)) // no size, or more than the map shows
            size = {end.kind == SizeFinding::None ? SizeFinding::Past : end.kind, shown};
        else if (shown > h.romSize)
            size = {SizeFinding::Past, shown};
        if (size.kind == SizeFinding::Repeats && size.size < smallestRomSize())
            small = size.size;
    }
    const std::uint32_t powerOfTwo = size.size;
    bool twoChips = false;
    if (size.kind != SizeFinding::Unknown && size.size >= kSmallestTwoChips && !h.exactSize) {
        SizeFinding upper{SizeFinding::Header, size.size};
        if (!probeUpperChip(io, settings, upper))
            return false;
        twoChips = upper.kind == SizeFinding::Repeats;
        if (upper.kind != SizeFinding::Header)
            size = upper;
        probed = true;
    }
    if (probed && !io.command(CommandSector(cmd::start(kConsoleSfc))))
        return false;
    // Two reads that differ prove nothing: no size, rather than one the cartridge may exceed.
    if (size.kind == SizeFinding::Unknown) {
        w.readsDisagree();
        return true;
    }
    const std::uint32_t romSize = small ? smallestRomSize() : size.kind == SizeFinding::None ? 0 : size.size;

    w.say("--SFC/SNES Cartridge information--");
    w.named(!h.title.trimmed().isEmpty() ? h.title : h.gameCode); // an untitled cartridge by its code
    w.line(w.t("Title: ") + h.title);
    if (small)
        w.line(w.t("ROM SIZE: ") + QString::number(small >> 10) + w.t("Kbytes"));
    else
        w.line(w.t("ROM SIZE: ") + QString::number(romSize >> 17) + w.t("Mbit"));
    w.line(w.t("RAM SIZE: ") + QString::number(ramSize >> 10) + w.t("Kbytes"));
    if (!h.gameCode.isEmpty()) {
        w.line(w.t("Game code: ") + h.gameCode);
        const std::vector<const SerialRecord *> probable = serial_matches(w.databases.sfcSerials, h.gameCode);
        for (const SerialRecord *r : probable)
            w.line(w.t("Probably: ") + serial_name(*r));
        if (!probable.empty())
            w.named(QString(), QString(), true);
    }
    if (check.pairPresent && !check.pairOk)
        w.say("The header's checksum and complement do not add up to 0xFFFF: the header may be damaged "
              "(homebrew often leaves them unset).");
    if (!check.mapModeOk)
        w.say("The header's map mode byte is not one a cartridge has.");
    if (!h.romSize && size.kind == SizeFinding::Repeats && powerOfTwo)
        w.line(w.t("The header gives no ROM size; the cartridge repeats itself above %1 Kbytes.").arg(powerOfTwo >> 10));
    else if (!h.romSize && size.kind != SizeFinding::Unknown && powerOfTwo)
        w.line(w.t("The header gives no ROM size; the cartridge shows data up to %1 Kbytes, and nothing (or the ROM's "
                   "own padding) above.")
                   .arg(powerOfTwo >> 10));
    else if (h.romSize && size.kind == SizeFinding::Past)
        w.line(w.t("The header's size code says %1 Kbytes, but the cartridge shows more: it repeats, or nothing "
                   "answers, only from %2 Kbytes on.")
                   .arg(h.romSize >> 10)
                   .arg(powerOfTwo >> 10));
    if (twoChips)
        w.line(w.t("The ROM's last %1 Kbytes answer again up to %2 Mbit, as on a board of two chips: the ROM is %3 "
                   "Mbit.")
                   .arg((size.size - powerOfTwo / 2) >> 10)
                   .arg(powerOfTwo >> 17)
                   .arg(size.size >> 17));
    if (size.kind == SizeFinding::Unknown)
        w.say("Two reads of the same chunk differed while the ROM size was checked: the size is not proven (clean "
              "the contacts and press Info again).");
    if (small)
        w.line(w.t("No ROM size option is that small: %1, the smallest, is proposed (the dump then holds the ROM "
                   "more than once).")
                   .arg(QString::fromLatin1(kRomSizes[0].text)));
    const char *from = size.kind == SizeFinding::Header || size.kind == SizeFinding::Unknown ? "header" : "probe";
    w.preset(RomSizeField, int(romSize), from);
    if (h.romSize || small)
        w.evidence("the header's ROM size code 0x%1", {QStringLiteral("%1").arg(h.romSizeCode, 2, 16, QLatin1Char('0'))});
    if (size.kind == SizeFinding::Repeats && powerOfTwo)
        w.evidence("probe: the cartridge repeats itself above %1", {size_text(powerOfTwo)});
    else if ((size.kind == SizeFinding::Past || size.kind == SizeFinding::Empty) && powerOfTwo)
        w.evidence("probe: the cartridge shows data up to %1, and repeats or shows nothing above", {size_text(powerOfTwo)});
    if (twoChips)
        w.evidence("probe: the last %1 answer again up to %2, as on a board of two chips",
                   {size_text(size.size - powerOfTwo / 2), size_text(powerOfTwo)});
    if (small)
        w.evidence("no option is that small: the smallest is proposed");
    if (size.kind == SizeFinding::Unknown)
        w.evidence("unconfirmed: two reads of the same chunk differed");
    w.preset(RamSizeField, int(ramSize));
    w.preset(MmcField, int(mapper));
    if (romSize == 0)
        w.notDetected();
    return true;
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    std::uint8_t block[kIdentificationBlockSize];
    // The block is read until two reads agree: a database hit or a header read once through
    // dirty contacts proves nothing.
    bool same = true;
    if (!io.command(CommandSector(cmd::start(kConsoleSfc))) ||
        !read_agreeing([&](std::uint8_t *dst) { return readBus(io, sfc_bus::kBlock, dst, kIdentificationBlockSize); },
                       block, sizeof block, same))
        return w.readFailed(io.fault());
    if (!same)
        return w.readsDisagree();
    w.identifiedBy(block, sizeof block);

    const SfcRecord *record = lookup(w.databases.sfc, crc32(block, sizeof block));
    if (record && reportRecord(w, *record))
        return;
    if (!reportHeader(w, io, block))
        w.readFailed(io.fault());
}

bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    if (!job.command(CommandSector(cmd::start(kConsoleSfc))))
        return false;
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    if (!m || m->type == SfcMapper::Homebrew) {
        w.line(w.t("Unknow mapper:") + QString::number(settings.mapper.option()));
        return job.refuse();
    }
    if (!m->plan) {
        w.say("The 96M ROM mapper can not be dumped yet: nothing was read and no file was written.");
        return job.refuse();
    }
    return true;
}

// The chunk reader chosen once per run by the MMC type and the ROM size.
ChunkPlan plan(const DumpSettings &settings, std::uint32_t a)
{
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    return m && m->plan ? m->plan(settings, a) : ChunkPlan{};
}

} // namespace

ConsoleDescriptor sfc_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleSfc;
    c.title = "SFC/SNES";
    c.icon = ":/images/sfc.png";
    c.extension = "sfc";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "SFC Rom (*.sfc *.smc)");
    c.fields[MmcField] = {caption::kMmc, sfc_mapper_options()};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizes};
    c.dumpTakesMmcType = true;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = plan;
    c.driver.bus = {sfcWrite, readBus};
    c.driver.readKey = readKey;
    c.driver.checkImage = [](const std::uint8_t *image, std::size_t size) { return sfc_check_image(image, size); };
    c.driver.checkMappedImage = sfc_check_image;
    // Past its ROM a board's address lines wrap, and a two-chip board repeats its upper chip
    // (other boards answer 0xFF or 0x00 there). A ROM ends at a power of two, or (two chips)
    // a half or a quarter above one.
    // The extended HiROM map shows 8 MiB.
    c.driver.tail = {true, nullptr,
                     [](std::uint32_t at) {
                         for (std::uint32_t p = smallestRomSize(); p && p < 0x80000000u; p <<= 1)
                             for (std::uint32_t end : {p, p + p / 4, p + p / 2})
                                 if (end >= at && (end == p || p >= kSmallestTwoChips / 2))
                                     return end;
                         return 0u;
                     },
                     0x800000};
    c.driver.checksumAt = sfc_checksum_at;
    c.mapperNamed = [](const QString &name) { return sfc_mapper_named(name.toStdString()); };
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId mapper) {
        // The identification block is the 8 KiB before the header's end: the image's 0x6000
        // on a LoROM board, 0xE000 on a HiROM one, 0x40E000 on an extended HiROM one.
        const std::optional<SfcMapper> map = mapper.sfc();
        const std::size_t block = map == SfcMapper::LoRom     ? 0x6000
                                  : map == SfcMapper::ExHiRom ? 0x40E000
                                                              : 0xE000;
        if (size < block + kIdentificationBlockSize)
            return HeaderFields{};
        const SfcHeader h = sfc_decode_header(image + block);
        HeaderFields f{{"Title", h.title},
                       {"Map mode", QStringLiteral("0x%1").arg(h.mapMode, 2, 16, QLatin1Char('0'))},
                       {"Cartridge type", QStringLiteral("0x%1").arg(h.cartType, 2, 16, QLatin1Char('0'))},
                       {"ROM size code", QStringLiteral("0x%1").arg(h.romSizeCode, 2, 16, QLatin1Char('0'))},
                       {"Checksum", QStringLiteral("0x%1").arg(h.checksum, 4, 16, QLatin1Char('0'))},
                       {"Complement", QStringLiteral("0x%1").arg(h.complement, 4, 16, QLatin1Char('0'))}};
        if (!h.gameCode.isEmpty())
            f.insert(1, {QStringLiteral("Game code"), h.gameCode});
        return f;
    };
    c.makeInfo = make_worker<sfcThreadInfo, InfoThread>;
    c.makeDump = make_worker<sfcThreadDump, DumpThread>;
    return c;
}
