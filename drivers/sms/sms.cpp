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

constexpr std::uint32_t kBank = 0x4000;       // 16 KiB
constexpr std::uint32_t kUnmappedEnd = 0xC000; // three slots: up to 48 KiB need no bank switch
constexpr char kBoard[] = "GEN_PCB02_";

enum : std::uint32_t { kControl = 0xFFFC, kSlot0 = 0xFFFD, kSlot1 = 0xFFFE, kSlot2 = 0xFFFF };

// The transfers of one run: which start command this firmware takes, and the register writes.
struct SmsLink {
    DeviceIo &io;
    std::uint16_t startWord;

    bool start() { return io.command(CommandSector(startWord)); }
    bool write(std::uint32_t address, std::uint32_t value)
    {
        return io.command(CommandSector(cmd::kSmsWrite).le(4, address, 4).le(8, 1, 2).u8(12, value & 0xFF));
    }
    // Slots 0..2 at banks 0, 1, 2: the first 48 KiB as the cartridge lies.
    bool firstBanks() { return write(kSlot0, 0) && write(kSlot1, 1) && write(kSlot2, 2); }
};

QString identityText() { return QString::fromStdString(device_info().identityText()); }

} // namespace

SmsDevice sms_device(const std::array<std::uint8_t, 16> &identity)
{
    SmsDevice d;
    d.supported = std::memcmp(identity.data(), kBoard, sizeof kBoard - 1) == 0;
    for (std::size_t i = 12; i < identity.size() && identity[i] >= '0' && identity[i] <= '9'; ++i)
        d.firmware = d.firmware * 10 + (identity[i] - '0');
    return d;
}

bool sms_read_identification_block(DeviceIo &io, std::uint8_t *block)
{
    SmsLink link{io, cmd::start(kConsoleSms)};
    return link.start() && link.firstBanks() && io.read(0, block, kIdentificationBlockSize);
}

void smsThreadInfo::identify()
{
    const SmsDevice device = sms_device(device_info().identity);
    if (!device.supported) {
        emit log(t("Device not support:") + identityText());
        return;
    }
    if (device.firmware < kSmsFirmwareWithOwnMode)
        return say("Device only support:GEN_PCB02_FW310 or newer");

    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    if (!sms_read_identification_block(io, block))
        return readFailed(io.fault());

    const SmsRecord *record = lookup(database, crc32(block, sizeof block));
    if (!record || record->size == 0)
        return notDetected();
    emit log(t("Find game: ") + QString::fromUtf8(record->title));
    emit log(t("Please set ROM SIZE to ") + QString::number(record->size >> 10) + t(" Kbytes to dump ROM."));
    emit preset_rom_size(int(record->size));
}

// Up to 48 KiB the three slots at banks 0..2 show the whole ROM: three 16 KiB reads (all 48 KiB
// are read whatever the ROM size; the buffer holds them, the file keeps ROM-size bytes).
// Above that, each pass maps banks n and n+1 into slots 1 and 2 and reads both at once. A ROM
// with an odd number of banks (432 KiB: 27) gets a last pass that reads slot 1 alone, and a
// size that is not a whole number of banks gets its last part read too: every read ends inside
// the ROM size, and no byte of the file is left unread.
bool smsThreadDump::dump(DumpJob &job)
{
    const SmsDevice device = sms_device(device_info().identity);
    if (!device.supported) {
        emit log(t("Device not support:") + identityText());
        return job.refuse();
    }
    SmsLink link{job, cmd::start(device.firmware >= kSmsFirmwareWithOwnMode ? kConsoleSms : kConsoleMd)};
    if (!link.start() || !link.write(kControl, 0) || !link.firstBanks())
        return false;

    const std::uint32_t size = std::uint32_t(job.romSize());
    job.progress(1, job.romSize());
    if (size <= kUnmappedEnd)
        return read_chunks(
            job, kBank, kUnmappedEnd,
            [](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) { return j.read(a, dst, n); },
            ProgressAt::ChunkEnd);

    return read_chunks(
        job, 2 * kBank, size,
        [size, &link](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) {
            const std::uint32_t bank = a / kBank;
            return link.write(kSlot1, bank) && link.write(kSlot2, bank | 1) &&
                   j.read(kBank, dst, std::min(n, size - a));
        },
        ProgressAt::ChunkStart);
}
