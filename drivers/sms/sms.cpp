// Master System. The cartridge's mapper (registers 0xFFFC..0xFFFF) shows three 16 KiB slots at
// 0x0000, 0x4000 and 0x8000; in Master System mode the data window is that CPU address space
// (window offset = CPU address). 0xFFFC is the mapper control, 0xFFFD..0xFFFF pick the bank of
// slot 0..2. Only the GEN_PCB02 board takes these cartridges, and its firmware decides the mode:
// from version 310 on the reader has a Master System mode of its own, older firmware reads them
// in Mega Drive mode (the identify worker then refuses, the dump goes on).

#include "sms.h"

#include "device/link.h"
#include "drivers/frame.h"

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

QString identityText() { return QString::fromStdString(device_info().identityText()); }

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleSms))) && kBus.send(io, kFirstBanks) &&
                   io.read(0, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

void identify(InfoThread &w)
{
    const SmsDevice device = sms_device(device_info().identity);
    if (!device.supported)
        return w.line(w.t("Device not support:") + identityText());
    if (device.firmware < kSmsFirmwareWithOwnMode)
        return w.say("Device only support:GEN_PCB02_FW310 or newer");

    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    if (readKey(io, block) != KeyRead::Read)
        return w.readFailed(io.fault());

    const SmsRecord *record = lookup(w.databases.sms, crc32(block, sizeof block));
    if (!record || record->size == 0)
        return w.notDetected();
    w.line(w.t("Find game: ") + QString::fromUtf8(record->title));
    w.line(w.t("Please set ROM SIZE to ") + QString::number(record->size >> 10) + w.t(" Kbytes to dump ROM."));
    w.preset(RomSizeField, int(record->size));
}

// The firmware decides the start command; the mapper control and the first banks are set.
// Up to 48 KiB all three slots are read whatever the ROM size (the buffer holds them, the file
// keeps ROM-size bytes).
bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    const SmsDevice device = sms_device(device_info().identity);
    if (!device.supported) {
        w.line(w.t("Device not support:") + identityText());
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

} // namespace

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
    c.makeInfo = make_worker<smsThreadInfo, InfoThread>;
    c.makeDump = make_worker<smsThreadDump, DumpThread>;
    return c;
}
