// SPDX-License-Identifier: GPL-3.0-or-later
// Mega Drive / Genesis. In Mega Drive mode the data window shows the cartridge ROM linearly:
// window offset n is ROM byte n. A cartridge the database knows (by the CRC-32 of its first
// 8 KiB) is shown as the database has it; any other is identified from its own header at
// 0x100, and its ROM size from the header's ROM end, confirmed by reading the cartridge.

#include "md.h"

#include "drivers/frame.h"
#include "drivers/identify.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr std::uint32_t kChunk = 0x20000; // 128 KiB per window read

// Probing: the cartridge's part of the address space, the steps it is looked at in, and the
// sample read at each place.
constexpr std::uint32_t kSpace = 0x800000;
constexpr std::uint32_t kUnit = 0x20000;
constexpr std::uint32_t kFirstMirror = 0x2000;
constexpr std::size_t kSample = 0x800;

const OptionEntry kMmc[] = {{0, "Normal"}, {1, "Supter Street Fighter"}, {2, "Homebrew"}};
const OptionEntry kRomSizes[] = {
    {0x20000, "128 Kbytes"},   {0x40000, "256 Kbytes"},   {0x60000, "384 Kbytes"},   {0x80000, "512 Kbytes"},
    {0xA0000, "640 Kbytes"},   {0xC0000, "768 Kbytes"},   {0x100000, "1024 Kbytes"}, {0x140000, "1280 Kbytes"},
    {0x180000, "1536 Kbytes"}, {0x200000, "2048 Kbytes"}, {0x280000, "2560 Kbytes"}, {0x300000, "3072 Kbytes"},
    {0x400000, "4096 Kbytes"}, {0x500000, "5120 Kbytes"},
};
const OptionEntry kRamTypes[] = {{0, "SRAM"}, {1, "EEP"}};
const OptionEntry kRamSizes[] = {{0x4000, "16 K"}, {0x8000, "32 K"}, {0x10000, "64 K"}, {0x20000, "128 K"}};

// Header fields (ROM offsets).
constexpr std::size_t kSystemAt = 0x100, kSystemLength = 16;
constexpr std::size_t kDomesticAt = 0x120, kOverseasAt = 0x150, kNameLength = 48;
constexpr std::size_t kSerialAt = 0x180, kSerialLength = 14;
constexpr std::size_t kChecksumAt = 0x18E;
constexpr std::size_t kRomRangeAt = 0x1A0;
constexpr std::size_t kSaveRamAt = 0x1B0;
constexpr std::size_t kRegionAt = 0x1F0, kRegionLength = 3;
constexpr std::size_t kSumStart = 0x200;

std::uint32_t be32(const std::uint8_t *p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleMd))) && io.read(0, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

enum class Probed { Read, Failed, Disagree };

std::uint32_t chipEnd(std::uint32_t at);

// Reads what the ROM size needs: where the ROM's start shows again, and where its data ends.
// Every sample is read twice; two reads that differ prove nothing, and the size is unknown.
Probed probe(DeviceIo &io, const std::uint8_t *block, MdProbe &p)
{
    std::vector<std::uint8_t> sample(kSample);
    bool same = true;
    auto sampleAt = [&](std::uint32_t at) {
        return read_twice([&](std::uint8_t *dst) { return io.read(at, dst, kSample); }, sample.data(), kSample, same);
    };
    for (std::uint32_t at = kFirstMirror; at < kSpace; at <<= 1) {
        if (!sampleAt(at))
            return Probed::Failed;
        if (!same)
            return Probed::Disagree;
        if (std::equal(sample.begin(), sample.end(), block)) {
            p.mirrorAt = at;
            break;
        }
    }
    const std::uint32_t top = p.mirrorAt ? p.mirrorAt : kSpace;
    const std::uint32_t unit = std::min(kUnit, top);
    std::uint32_t last = 0;
    for (std::uint32_t u = 0; u < top; u += unit) {
        for (std::uint32_t at : {u, u + unit - std::uint32_t(kSample)}) {
            if (!sampleAt(at))
                return Probed::Failed;
            if (!same)
                return Probed::Disagree;
            if (!reads_open_bus(sample.data(), kSample))
                last = u;
        }
    }
    std::vector<std::uint8_t> tail(unit);
    if (!read_twice([&](std::uint8_t *dst) { return io.read(last, dst, unit); }, tail.data(), unit, same))
        return Probed::Failed;
    if (!same)
        return Probed::Disagree;
    // Nothing answers past the ROM: the bus reads 0xFF (a bus pulled low reads as data here,
    // and the dump's size check finds its end).
    std::size_t end = unit;
    while (end > 0 && tail[end - 1] == 0xFF)
        --end;
    p.dataEnd = last + std::uint32_t(end);
    return Probed::Read;
}

QString hexRange(std::uint32_t from, std::uint32_t to)
{
    return QStringLiteral("0x%1-0x%2").arg(from, 6, 16, QLatin1Char('0')).arg(to, 6, 16, QLatin1Char('0'));
}

void reportRecord(InfoThread &w, const MdRecord &record)
{
    w.say("--MD/GENS Cartridge information--");
    w.named(QString::fromUtf8(record.title), QString(), true);
    w.line(w.t("Title: ") + QString::fromUtf8(record.title));
    w.line(w.t("Year: ") + QString::fromUtf8(record.year));
    w.line(w.t("Publisher: ") + QString::fromUtf8(record.publisher));
    w.line(w.t("Alt Title: ") + QString::fromUtf8(record.altTitle));
    w.line(w.t("Size: ") + QString::number(record.size >> 10) + w.t("KB"));
    w.preset(RomSizeField, int(record.size), SettingSource::Database);
    w.evidence("the cartridge database's entry for this identification block");
    if (record.size == 0)
        w.notDetected();
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    std::uint8_t block[kIdentificationBlockSize];
    // The block is read a second time: a database hit or a header read once through dirty
    // contacts proves nothing.
    std::uint8_t again[kIdentificationBlockSize];
    if (readKey(io, block) != KeyRead::Read || !io.read(0, again, sizeof again))
        return w.readFailed(io.fault());
    if (!std::equal(block, block + sizeof block, again))
        return w.readsDisagree();
    w.identifiedBy(block, sizeof block);

    if (const MdRecord *record = lookup(w.databases.md, crc32(block, sizeof block)))
        return reportRecord(w, *record);

    const MdHeader h = md_decode_header(block);
    if (reads_blank(block, sizeof block) || !h.sega)
        return w.unidentified("No Mega Drive cartridge answers: check that it is seated and that MD/GEN is the console "
                     "selected.");

    MdProbe p;
    p.headerSize = h.romSize();
    switch (probe(io, block, p)) {
    case Probed::Failed: return w.readFailed(io.fault());
    case Probed::Disagree: return w.readsDisagree();
    case Probed::Read: break;
    }
    const std::uint32_t size = md_rom_size(p);

    w.say("--MD/GENS Cartridge information--");
    w.line(w.t("System: ") + h.system);
    w.line(w.t("Domestic name: ") + h.domesticName);
    w.line(w.t("Overseas name: ") + h.overseasName);
    w.line(w.t("Serial: ") + h.serial);
    w.line(w.t("Header checksum: 0x") + QStringLiteral("%1").arg(h.checksum, 4, 16, QLatin1Char('0')));
    w.line(w.t("ROM range: ") + hexRange(h.romStart, h.romEnd));
    if (h.saveRam)
        w.line(w.t("Save RAM: ") + hexRange(h.saveRamStart, h.saveRamEnd));
    w.line(w.t("Region: ") + h.region);
    const std::vector<const SerialRecord *> probable = serial_matches(w.databases.mdSerials, md_serial_code(block));
    for (const SerialRecord *r : probable)
        w.line(w.t("Probably: ") + serial_name(*r));
    w.named(!h.overseasName.trimmed().isEmpty() ? h.overseasName
            : !h.domesticName.trimmed().isEmpty() ? h.domesticName
                                                  : h.serial,
            QString(), !probable.empty());
    if (p.headerSize == 0)
        w.say("The header's ROM range is not one a cartridge has: the size comes from reading the cartridge.");
    else if (p.headerSize != size)
        w.line(w.t("The header's ROM range ends at %1 KB, the cartridge's ROM at %2 KB: the size read from the "
                   "cartridge is proposed.")
                   .arg(p.headerSize >> 10)
                   .arg(size >> 10));
    w.line(w.t("Size: ") + QString::number(size >> 10) + w.t("KB"));
    w.preset(RomSizeField, int(size), SettingSource::Probe);
    if (p.headerSize)
        w.evidence("the header's ROM range ends at %1", {size_text(p.headerSize)});
    else
        w.evidence("the header's ROM range is none a cartridge has");
    if (p.mirrorAt)
        w.evidence("probe: the ROM's start shows again at %1", {size_text(p.mirrorAt)});
    else
        w.evidence("probe: nothing repeats below %1", {size_text(kSpace)});
    w.evidence("probe: the data ends at %1, only 0xFF above it", {size_text(p.dataEnd)});
}

// Every dump puts the reader in Mega Drive mode first: the reader shows a cartridge only in its
// console's mode, and whatever ran before (another console's Info) may have left another.
bool prepare(DumpThread &, DumpJob &job, DumpSettings &) { return job.command(CommandSector(cmd::start(kConsoleMd))); }

std::vector<ImageChecksum> checkImage(const std::uint8_t *image, std::size_t size) { return md_check_image(image, size); }

// The header checksum as the console counts it: the 16-bit sum of the big-endian words from
// 0x200 up to `end`.
std::uint16_t wordSum(const std::uint8_t *image, std::size_t end)
{
    std::uint16_t sum = 0;
    for (std::size_t i = kSumStart; i < end; i += 2)
        sum = std::uint16_t(sum + (image[i] << 8 | (i + 1 < end ? image[i + 1] : 0)));
    return sum;
}

// ROMs end on 128 KiB steps: a chip's end.
std::uint32_t chipEnd(std::uint32_t at) { return at > 0xFFFFFFFFu - kUnit ? 0 : (at + kUnit - 1) / kUnit * kUnit; }

std::uint32_t headerSize(const std::uint8_t *image, std::size_t size)
{
    return size >= kMdHeaderEnd && md_decode_header(image).sega ? md_decode_header(image).romSize() : 0;
}

} // namespace

std::uint32_t MdHeader::romSize() const
{
    if (romStart != 0 || romEnd < kSumStart || romEnd >= kSpace)
        return 0;
    return romEnd + 1;
}

MdHeader md_decode_header(const std::uint8_t *rom)
{
    MdHeader h;
    h.sega = std::search(rom + kSystemAt, rom + kSystemAt + kSystemLength, "SEGA", "SEGA" + 4) !=
             rom + kSystemAt + kSystemLength;
    h.system = header_text(rom + kSystemAt, kSystemLength);
    h.domesticName = header_text(rom + kDomesticAt, kNameLength);
    h.overseasName = header_text(rom + kOverseasAt, kNameLength);
    h.serial = header_text(rom + kSerialAt, kSerialLength);
    h.checksum = std::uint16_t(rom[kChecksumAt] << 8 | rom[kChecksumAt + 1]);
    h.romStart = be32(rom + kRomRangeAt);
    h.romEnd = be32(rom + kRomRangeAt + 4);
    h.saveRam = rom[kSaveRamAt] == 'R' && rom[kSaveRamAt + 1] == 'A';
    if (h.saveRam) {
        h.saveRamStart = be32(rom + kSaveRamAt + 4);
        h.saveRamEnd = be32(rom + kSaveRamAt + 8);
    }
    h.region = header_text(rom + kRegionAt, kRegionLength);
    return h;
}

// "GM MK-1401 -00": a two-letter kind and a blank, the eight-character product code, a dash and
// the version.
QString md_serial_code(const std::uint8_t *rom)
{
    const QString code = header_text(rom + kSerialAt + 3, 8).remove(QLatin1Char(' ')).toUpper();
    return code.contains(QChar(0xFFFD)) ? QString() : code;
}

QStringList md_list_serial_codes(const QString &serials)
{
    QStringList codes;
    static const QRegularExpression remark(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression region(QStringLiteral("^(.+-.+)-\\d\\d$"));
    for (QString code : QString(serials).remove(remark).split(QRegularExpression(QStringLiteral("[,&]")))) {
        code = code.simplified().toUpper().remove(QLatin1Char(' '));
        const QRegularExpressionMatch m = region.match(code);
        if (m.hasMatch())
            code = m.captured(1);
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

std::uint32_t md_rom_size(const MdProbe &p)
{
    const std::uint32_t h = p.headerSize, e = p.dataEnd;
    if (p.mirrorAt) {
        // The ROM's start shows again at mirrorAt: the ROM is no larger. The header's end is
        // taken where it lies within that and covers every byte read; else the data decides:
        // data that ends on a 128 KiB boundary is a ROM that ends there (nothing answers above
        // it), data that ends elsewhere is a ROM of the full power of two, its tail erased.
        if (h && h <= p.mirrorAt && h >= e)
            return h;
        // The header's size is twice the repeat: a ROM whose halves are equal, or a mirror. The
        // header's size is read; the dump's size check tells the two apart by the checksum.
        if (h && h == 2 * p.mirrorAt)
            return h;
        return e % kUnit == 0 && e > 0 ? e : p.mirrorAt;
    }
    // Nothing repeats: past the ROM nothing answers. The header's end is taken where it holds
    // all of the data (the 0xFF inside it is the ROM's own padding) and the cartridge's bus can
    // show it, unless the data ends on a 128 KiB boundary short of it (a default end the header
    // was built with); else the data's end, rounded up to where a chip can end.
    if (h && h <= kMdBus && h >= e && !(e % kUnit == 0 && e < h))
        return h;
    return std::max(kUnit, chipEnd(e));
}

bool md_checksum_at(const std::uint8_t *image, std::size_t size)
{
    if (size < kMdHeaderEnd || !md_decode_header(image).sega)
        return false;
    return wordSum(image, size) == md_decode_header(image).checksum;
}

std::vector<ImageChecksum> md_check_image(const std::uint8_t *image, std::size_t size)
{
    if (size < kSumStart || !md_decode_header(image).sega)
        return {};
    const MdHeader h = md_decode_header(image);
    return {{"header checksum", h.checksum, wordSum(image, std::min<std::size_t>(size, std::size_t(h.romEnd) + 1))}};
}

// Every dump starts with the console start command (prepare). A ROM size that is not a multiple
// of 128 KiB still gets its last partial chunk read (the buffer is rounded up), so the file
// never ends in bytes nobody read. Progress names the start of each chunk.
ChunkPlan md_plan(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    p.address = a;
    p.length = kChunk;
    p.progressAtStart = true;
    return p;
}

ConsoleDescriptor md_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleMd;
    c.title = "MD/GEN";
    c.icon = ":/images/md.png";
    c.extension = "md";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "MD Rom (*.md *.bin *.gen)");
    c.fields[MmcField] = {caption::kMmc, kMmc};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = {caption::kRamType, kRamTypes};
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizes};
    c.dumpTakesMmcType = false;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = md_plan;
    c.driver.readKey = readKey;
    c.driver.checkImage = checkImage;
    // Most boards leave the address lines above their ROM open (the ROM repeats); others decode
    // them, and past the ROM the bus reads 0xFF (or 0x00). ROMs end on 128 KiB steps, and hold
    // 5 MiB at most (kMdBus).
    c.driver.tail = {true, nullptr, chipEnd, kMdBus};
    c.driver.checksumAt = md_checksum_at;
    c.driver.headerSize = headerSize;
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId) {
        HeaderFields f;
        if (size < kMdHeaderEnd)
            return f;
        const MdHeader h = md_decode_header(image);
        if (!h.sega)
            return f;
        f = {{"System", h.system},         {"Domestic name", h.domesticName},
             {"Overseas name", h.overseasName}, {"Serial", h.serial},
             {"Checksum", QStringLiteral("0x%1").arg(h.checksum, 4, 16, QLatin1Char('0'))},
             {"ROM range", hexRange(h.romStart, h.romEnd)},
             {"Region", h.region}};
        if (h.saveRam)
            f.insert(6, {QStringLiteral("Save RAM"), hexRange(h.saveRamStart, h.saveRamEnd)});
        return f;
    };
    c.infoContext = "mdThreadInfo";
    c.dumpContext = "mdThreadDump";
    c.makeInfo = make_worker<mdThreadInfo, InfoThread>;
    c.makeDump = make_worker<mdThreadDump, DumpThread>;
    return c;
}
