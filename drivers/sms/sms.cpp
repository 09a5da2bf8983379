// SPDX-License-Identifier: GPL-3.0-or-later
// Master System. The cartridge's mapper (registers 0xFFFC..0xFFFF) shows three 16 KiB slots at
// 0x0000, 0x4000 and 0x8000; in Master System mode the data window is that CPU address space
// (window offset = CPU address). 0xFFFC is the mapper control, 0xFFFD..0xFFFF pick the bank of
// slot 0..2. Only the GEN_PCB02 board takes these cartridges, and its firmware decides the mode:
// from version 310 on the reader has a Master System mode of its own, older firmware reads them
// in Mega Drive mode (the identify worker then refuses, the dump goes on).

#include "sms.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/identify.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kBank = 0x4000;        // 16 KiB
constexpr std::uint32_t kUnmappedEnd = 0xC000; // three slots: up to 48 KiB need no bank switch
constexpr char kBoard[] = "GEN_PCB02_";

enum : std::uint32_t { kControl = 0xFFFC, kSlot0 = 0xFFFD, kSlot1 = 0xFFFE, kSlot2 = 0xFFFF };

// Ordered by how common the size is, not by size.
const OptionEntry kRomSizes[] = {
    {0x40000, "256 Kbytes"}, {0x20000, "128 Kbytes"}, {0x100000, "1024 Kbytes"}, {0x80000, "512 Kbytes"},
    {0x8000, "32 Kbytes"},   {0x6C000, "432 Kbytes"}, {0x10000, "64 Kbytes"},    {0xC000, "48 Kbytes"},
    {0xC8000, "800 Kbytes"}, {0x2000, "8 Kbytes"},    {0x4000, "16 Kbytes"},
};

CommandSector smsWrite(const BusWrite &w)
{
    return CommandSector(cmd::kSmsWrite).le(4, w.address, 4).le(8, 1, 2).u8(12, w.value);
}

const ConsoleBus kBus{smsWrite, nullptr};

// Slots 0..2 at banks 0, 1, 2: the first 48 KiB as the cartridge lies.
const std::vector<BusWrite> kFirstBanks = {{kSlot0, 0}, {kSlot1, 1}, {kSlot2, 2}};

QString identityText(const WorkerThread &w) { return QString::fromStdString(w.link().info().identityText()); }

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleSms))) && kBus.send(io, kFirstBanks) &&
                   io.read(0, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

std::uint32_t chipEnd(std::uint32_t at);

// Probing reads through slot 2: banks up to 64 (1 MiB, the largest cartridge).
constexpr std::uint32_t kMaxBanks = 64;
constexpr std::size_t kHeaderSpan = 0x8000;
const char kHeaderMark[] = "TMR SEGA";
const std::uint32_t kHeaderPlaces[] = {0x7FF0, 0x3FF0, 0x1FF0};

// Finds the ROM size through the mapper: bank 0 shown in slot 2, then banks 1, 2, 4, ... until
// one shows bank 0 again, then the banks just below that which read nothing. Only slot 2's bank
// register is written, with bank numbers below 64: the mapper control at 0xFFFC (whose bit 3
// puts the cartridge's RAM in slot 2) is never touched and nothing is written into the
// cartridge space. Slot 2 goes back to bank 2, as a fresh start leaves it.
// Every bank is read twice: two reads that differ prove nothing, and `same` turns false.
bool probeSize(DeviceIo &io, std::uint32_t &size, bool &same)
{
    std::vector<std::uint8_t> first(kBank), other(kBank);
    auto show = [&](std::uint32_t bank, std::vector<std::uint8_t> &into) {
        bool agreed = true;
        if (!kBus.send(io, {{kSlot2, std::uint8_t(bank)}}) ||
            !read_twice([&](std::uint8_t *dst) { return io.read(2 * kBank, dst, kBank); }, into.data(), kBank, agreed))
            return false;
        same = same && agreed;
        return true;
    };
    if (!show(0, first))
        return false;
    const bool halfBank = std::equal(first.begin(), first.begin() + kBank / 2, first.begin() + kBank / 2);
    std::uint32_t banks = kMaxBanks;
    bool repeats = false;
    for (std::uint32_t n = 1; n < kMaxBanks; n <<= 1) {
        if (!show(n, other))
            return false;
        if (other == first) {
            banks = n;
            repeats = true;
            break;
        }
    }
    // Below a repeat the ROM holds more than half of it; without one, nothing is known.
    std::uint32_t open = 0;
    const std::uint32_t floor = repeats ? banks / 2 : 0;
    for (std::uint32_t b = banks - 1; b > floor; --b, ++open) {
        if (!show(b, other))
            return false;
        if (!reads_blank(other.data(), other.size()))
            break;
    }
    if (!kBus.send(io, {kFirstBanks[2]}))
        return false;
    // Where a chip can end: an open bank below it is the ROM's own padding.
    size = chipEnd(sms_rom_size(banks, open, halfBank));
    return true;
}

QString regionName(std::uint8_t region)
{
    switch (region) {
    case 3: return QStringLiteral("SMS Japan");
    case 4: return QStringLiteral("SMS Export");
    case 5: return QStringLiteral("GG Japan");
    case 6: return QStringLiteral("GG Export");
    case 7: return QStringLiteral("GG International");
    default: return QString::number(region);
    }
}

void identify(InfoThread &w)
{
    const SmsDevice device = sms_device(w.link().info().identity);
    if (!device.supported)
        return w.line(w.t("Device not support:") + identityText(w));
    if (device.firmware < kSmsFirmwareWithOwnMode) {
        // Such a reader has no Master System mode to identify in, but it dumps in Mega Drive mode.
        w.say("Device only support:GEN_PCB02_FW310 or newer");
        return w.unidentified("This firmware identifies no Master System cartridge, but it can dump one: set the ROM "
                              "size by hand.");
    }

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

    if (const SmsRecord *record = lookup(w.databases.sms, crc32(block, sizeof block))) {
        if (record->size == 0)
            return w.notDetected();
        w.named(QString::fromUtf8(record->title), QString(), true);
        w.line(w.t("Find game: ") + QString::fromUtf8(record->title));
        w.line(w.t("ROM SIZE: ") + QString::number(record->size >> 10) + w.t(" Kbytes"));
        w.preset(RomSizeField, int(record->size), SettingSource::Database);
        return w.evidence("the cartridge database's entry for this identification block");
    }
    if (reads_blank(block, sizeof block))
        return w.unidentified("No Master System cartridge answers: check that it is seated and that SMS is the console "
                     "selected.");

    std::vector<std::uint8_t> first(kHeaderSpan);
    std::uint32_t size = 0;
    bool same = true, agreed = true;
    if (!read_twice([&](std::uint8_t *dst) { return io.read(0, dst, kHeaderSpan); }, first.data(), kHeaderSpan, same) ||
        !probeSize(io, size, agreed))
        return w.readFailed(io.fault());
    if (!same || !agreed)
        return w.readsDisagree();
    const SmsHeader h = sms_decode_header(first.data(), first.size());
    const std::uint32_t probed = size;
    // The header's checksum range is twice the repeat: a ROM whose halves are equal, or a
    // mirror. The range is read; the dump's size check tells the two apart by the checksum.
    if (h.present && h.checksumEnd() == 2 * size)
        size = h.checksumEnd();

    w.say("--SMS Cartridge information--");
    if (h.present) {
        w.line(w.t("TMR SEGA header at 0x") + hex(h.at));
        w.line(w.t("Product code: ") + sms_serial_code(h));
        w.line(w.t("Version: ") + QString::number(h.version));
        w.line(w.t("Region: ") + regionName(h.region));
        if (h.checksumEnd())
            w.line(w.t("Checksum range: ") + QString::number(h.checksumEnd() >> 10) + w.t(" KB"));
        else
            w.say("The header's size code names no range: its checksum can not be checked.");
        const std::vector<const SerialRecord *> probable = serial_matches(w.databases.smsSerials, sms_serial_code(h));
        for (const SerialRecord *r : probable)
            w.line(w.t("Probably: ") + serial_name(*r));
        w.named(probable.empty() ? sms_serial_code(h) : QString::fromUtf8(probable.front()->title), QString(),
                !probable.empty());
    } else {
        w.say("No TMR SEGA header: the ROM size comes from the mapper alone.");
    }
    w.line(w.t("ROM SIZE: ") + QString::number(size >> 10) + w.t(" Kbytes"));
    w.preset(RomSizeField, int(size), SettingSource::Probe);
    w.evidence("probe through the mapper: the banks show %1 of ROM (a mirror or an empty bus above)",
               {size_text(probed)});
    if (size != probed)
        w.evidence("the header's checksum range is %1, twice what repeats", {size_text(size)});
}

// The firmware decides the start command; the mapper control and the first banks are set.
// Up to 48 KiB all three slots are read whatever the ROM size (the buffer holds them, the file
// keeps ROM-size bytes).
bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    const SmsDevice device = sms_device(w.link().info().identity);
    if (!device.supported) {
        w.line(w.t("Device not support:") + identityText(w));
        return job.refuse();
    }
    const ConsoleCode mode = device.firmware >= kSmsFirmwareWithOwnMode ? kConsoleSms : kConsoleMd;
    if (!job.command(CommandSector(cmd::start(mode))) || !kBus.send(job, {{kControl, 0}}) ||
        !kBus.send(job, kFirstBanks))
        return false;
    if (settings.romSize <= kUnmappedEnd)
        settings.end = kUnmappedEnd;
    return true;
}

// Where a ROM can end: a size of the list, or a power of two.
std::uint32_t chipEnd(std::uint32_t at)
{
    std::uint32_t best = power_of_two_at_least(at);
    for (const OptionEntry &e : kRomSizes)
        if (std::uint32_t(e.value) >= at && std::uint32_t(e.value) < best)
            best = std::uint32_t(e.value);
    return best >= at ? best : 0;
}

} // namespace

std::uint32_t SmsHeader::checksumEnd() const
{
    switch (sizeCode) {
    case 0xA: return 0x2000;
    case 0xB: return 0x4000;
    case 0xC: return 0x8000;
    case 0xD: return 0xC000;
    case 0xE: return 0x10000;
    case 0xF: return 0x20000;
    case 0x0: return 0x40000;
    case 0x1: return 0x80000;
    case 0x2: return 0x100000;
    default: return 0;
    }
}

SmsHeader sms_decode_header(const std::uint8_t *rom, std::size_t size)
{
    SmsHeader h;
    for (std::uint32_t at : kHeaderPlaces) {
        if (at + 0x10 > size || std::memcmp(rom + at, kHeaderMark, sizeof kHeaderMark - 1) != 0)
            continue;
        const std::uint8_t *p = rom + at;
        auto bcd = [](std::uint8_t b) { return std::uint32_t((b >> 4) * 10 + (b & 0xF)); };
        h.present = true;
        h.at = at;
        h.checksum = std::uint16_t(p[0xA] | p[0xB] << 8);
        h.productCode = bcd(p[0xC]) + 100 * bcd(p[0xD]) + 10000 * (p[0xE] >> 4);
        h.version = p[0xE] & 0xF;
        h.region = p[0xF] >> 4;
        h.sizeCode = p[0xF] & 0xF;
        break;
    }
    return h;
}

QString sms_serial_code(const SmsHeader &header)
{
    return header.present ? QString::number(header.productCode) : QString();
}

QStringList sms_list_serial_codes(const QString &serials)
{
    QStringList codes;
    static const QRegularExpression remark(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression number(QStringLiteral("^(\\d{3,5})(-\\d\\d)?$"));
    for (const QString &part : QString(serials).remove(remark).split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = number.match(part.trimmed());
        if (!m.hasMatch())
            continue;
        const QString code = QString::number(m.captured(1).toUInt());
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

std::uint32_t sms_rom_size(std::uint32_t banks, std::uint32_t openBanks, bool halfBank)
{
    if (banks <= 1)
        return halfBank ? kBank / 2 : kBank;
    return (banks - std::min(openBanks, banks - 1)) * kBank;
}

std::vector<ImageChecksum> sms_check_image(const std::uint8_t *image, std::size_t size)
{
    const SmsHeader h = sms_decode_header(image, size);
    if (!h.present || !h.checksumEnd())
        return {};
    const std::size_t end = std::min<std::size_t>(size, h.checksumEnd());
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (i < h.at || i >= h.at + 0x10)
            sum = std::uint16_t(sum + image[i]);
    return {{"header checksum", h.checksum, sum}};
}

bool sms_checksum_at(const std::uint8_t *image, std::size_t size)
{
    const SmsHeader h = sms_decode_header(image, size);
    if (!h.present || h.checksumEnd() != size)
        return false;
    const std::vector<ImageChecksum> sums = sms_check_image(image, size);
    return !sums.empty() && sums.front().agrees();
}

SmsDevice sms_device(const std::array<std::uint8_t, 16> &identity)
{
    SmsDevice d;
    d.supported = std::memcmp(identity.data(), kBoard, sizeof kBoard - 1) == 0;
    for (std::size_t i = 12; i < identity.size() && identity[i] >= '0' && identity[i] <= '9'; ++i)
        d.firmware = d.firmware * 10 + (identity[i] - '0');
    return d;
}

// Above 48 KiB a ROM with an odd number of banks (432 KiB: 27) gets a last pass that reads
// slot 1 alone, and a size that is not a whole number of banks gets its last part read too:
// every read ends inside the ROM size, and no byte of the file is left unread. Progress names
// the start of each pass there, the end of each slot below 48 KiB.
ChunkPlan sms_plan(const DumpSettings &settings, std::uint32_t a)
{
    ChunkPlan p;
    if (settings.romSize <= kUnmappedEnd) {
        p.address = a;
        p.length = kBank;
        return p;
    }
    const std::uint32_t bank = a / kBank;
    p.before = {{kSlot1, std::uint8_t(bank)}, {kSlot2, std::uint8_t(bank | 1)}};
    p.address = kBank;
    p.length = std::min(2 * kBank, settings.romSize - a);
    p.progressAtStart = true;
    return p;
}

ConsoleDescriptor sms_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleSms;
    c.title = "SMS";
    c.icon = ":/images/sms.png";
    c.extension = "sms";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "SMS Rom (*.sms)");
    c.fields[MmcField] = unusedField();
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = unusedField();
    c.dumpTakesMmcType = false;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = sms_plan;
    c.driver.bus = kBus;
    c.driver.readKey = readKey;
    c.driver.checkImage = sms_check_image;
    // The mapper decodes only the bank bits a ROM needs: a smaller ROM repeats in the banks
    // above it (on other boards nothing answers there). Slot 2 reaches 64 banks: 1 MiB.
    c.driver.tail = {true, nullptr, chipEnd, kMaxBanks * kBank};
    c.driver.checksumAt = sms_checksum_at;
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId) {
        const SmsHeader h = sms_decode_header(image, size);
        if (!h.present)
            return HeaderFields{};
        return HeaderFields{{"Product code", sms_serial_code(h)},
                            {"Version", QString::number(h.version)},
                            {"Region", regionName(h.region)},
                            {"Size code", QStringLiteral("0x%1").arg(h.sizeCode, 1, 16)},
                            {"Checksum", QStringLiteral("0x%1").arg(h.checksum, 4, 16, QLatin1Char('0'))},
                            {"Header at", QStringLiteral("0x%1").arg(h.at, 4, 16, QLatin1Char('0'))}};
    };
    c.infoContext = "smsThreadInfo";
    c.dumpContext = "smsThreadDump";
    c.makeInfo = make_worker<smsThreadInfo, InfoThread>;
    c.makeDump = make_worker<smsThreadDump, DumpThread>;
    return c;
}
