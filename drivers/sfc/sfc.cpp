// Super Famicom / SNES. The cartridge sits on a 24-bit bus (bank byte, 16-bit offset); the data
// window shows one 8 MiB half of it at a time, chosen beforehand with the bus-half select
// command, at window offset bus & 0x7FFFFF. Every window read here gets its own bus-half select,
// even when the half stays the same. The cartridge is identified by the CRC-32 of the 8 KiB at
// bus 0x00E000 in the database, or else by its internal header (sfc_header.h).

#include "sfc.h"

#include "drivers/frame.h"
#include "sfc_header.h"

namespace {

constexpr std::uint32_t kChunk = 0x8000; // 32 KiB per window read
constexpr std::uint32_t kWindowMask = 0x7FFFFF;

CommandSector busHalf(std::uint32_t bus) { return CommandSector(cmd::kSfcBusHalf).u8(3, (bus >> 23) & 1); }

// Reads `length` bytes at a bus address: select its half, then read the window.
bool readBus(DeviceIo &io, std::uint32_t bus, std::uint8_t *dst, std::size_t length)
{
    return io.command(busHalf(bus)) && io.read(bus & kWindowMask, dst, length);
}

// --- chunk readers: what each mapper writes before a 32 KiB chunk, and where it reads it ---

struct BusWrite {
    std::uint32_t address;
    std::uint8_t value;
};

struct ChunkPlan {
    BusWrite writes[2] = {};
    int writeCount = 0;
    std::uint32_t bus = 0; // bus address the chunk is read at
};

using PlanFn = ChunkPlan (*)(std::uint32_t a);

// LoROM: 32 KiB of ROM per bank, image chunk k at the start of bank k. Before the chunk at
// 0x200000 (bank 0x40) the board's register at 0x007F52 is written 0x00, then 0x01.
ChunkPlan loRom(std::uint32_t a)
{
    ChunkPlan p;
    if (a == 0x200000) {
        p.writes[0] = {0x007F52, 0x00};
        p.writes[1] = {0x007F52, 0x01};
        p.writeCount = 2;
    }
    p.bus = 2 * a;
    return p;
}

// 48 Mbit LoROM boards with a decompression chip: banks 0xC0..0xCF show one megabyte of the ROM,
// chosen by writing its number to the bank register at 0x004804.
ChunkPlan bankedLoRom(std::uint32_t a)
{
    ChunkPlan p;
    if (a % 0x100000 == 0) {
        p.writes[0] = {0x004804, std::uint8_t(a >> 20)};
        p.writeCount = 1;
    }
    p.bus = 0xC00000 | (a & 0xFFFFF);
    return p;
}

// HiROM: banks 0xC0..0xFF show the first 4 MiB linearly; an extended HiROM board shows the rest
// at banks 0x40.. (bus address = image offset).
ChunkPlan hiRom(std::uint32_t a)
{
    ChunkPlan p;
    p.bus = a < 0x400000 ? a + 0xC00000 : a;
    return p;
}

// The reader for an MMC type (the settings' value), first match wins; romSize 0 matches any size.
struct ReaderRow {
    int mmcType;
    std::uint32_t romSize;
    PlanFn plan; // null: the board can not be read
};
const ReaderRow kReaders[] = {
    {1, 0x600000, bankedLoRom},
    {1, 0, loRom},
    {2, 0, hiRom},
    {3, 0, hiRom},
    {4, 0, nullptr}, // "96M ROM"
};

const ReaderRow *readerFor(int mmcType, std::uint32_t romSize)
{
    for (const ReaderRow &r : kReaders)
        if (r.mmcType == mmcType && (r.romSize == 0 || r.romSize == romSize))
            return &r;
    return nullptr;
}

bool readChunk(DumpJob &job, PlanFn plan, std::uint32_t a, std::uint8_t *dst, std::uint32_t length)
{
    const ChunkPlan p = plan(a);
    for (int i = 0; i < p.writeCount; ++i) {
        const BusWrite &w = p.writes[i];
        if (!job.command(CommandSector(cmd::kSfcWrite).le(3, w.address, 3).u8(7, w.value)))
            return false;
    }
    return readBus(job, p.bus, dst, length);
}

QString text(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

} // namespace

bool sfc_read_identification_block(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleSfc))) &&
           readBus(io, sfc_bus::kBlock, block, kIdentificationBlockSize);
}

void sfcThreadInfo::identify()
{
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    if (!sfc_read_identification_block(io, block))
        return readFailed(io.fault());

    const SfcRecord *record = lookup(database, crc32(block, sizeof block));
    if (record && reportRecord(*record))
        return;
    if (!reportHeader(io, block))
        readFailed(io.fault());
}

bool sfcThreadInfo::reportRecord(const SfcRecord &r)
{
    say("--SFC/SNES Cartridge information--");
    emit log(t("Title: ") + text(r.title));
    emit log(t("Company: ") + text(r.company));
    emit log(t("Year: ") + text(r.year));
    emit log(t("Alt name: ") + text(r.altName));
    emit log(t("ROM SIZE: ") + QString::number(r.romSize >> 17) + t("Mbit"));
    emit log(t("RAM SIZE: ") + QString::number(r.ramSize >> 10) + t("Kbytes"));
    emit log(QStringLiteral("<hr><br>"));
    emit preset_rom_size(int(r.romSize));
    emit preset_ram_size(int(r.ramSize));
    const int mmc = int(r.mmcType & 0xFF);
    if (mmc >= 1 && mmc <= 4)
        emit preset_mmc_type(mmc);
    return r.romSize != 0;
}

bool sfcThreadInfo::reportHeader(DeviceIo &io, const std::uint8_t *block)
{
    const SfcHeader h = sfc_decode_header(block);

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

    say("--SFC/SNES Cartridge information--");
    emit log(t("Title: ") + h.title);
    emit log(t("ROM SIZE: ") + QString::number(h.romSize >> 17) + t("Mbit"));
    emit log(t("RAM SIZE: ") + QString::number(ramSize >> 10) + t("Kbytes"));
    emit log(QStringLiteral("<hr><br>"));
    emit preset_rom_size(int(h.romSize));
    emit preset_ram_size(int(ramSize));
    emit preset_mmc_type(h.hiRom ? 2 : 1);
    if (h.romSize == 0)
        notDetected();
    return true;
}

bool sfcThreadDump::dump(DumpJob &job)
{
    if (!job.command(CommandSector(cmd::start(kConsoleSfc))))
        return false;
    const ReaderRow *reader = readerFor(mmcType, std::uint32_t(job.romSize()));
    if (!reader) {
        emit log(t("Unknow mapper:") + QString::number(mmcType));
        return job.refuse();
    }
    if (!reader->plan) {
        say("The 96M ROM mapper can not be dumped yet: nothing was read and no file was written.");
        return job.refuse();
    }

    job.progress(1, job.romSize());
    const PlanFn plan = reader->plan;
    return read_chunks(
        job, kChunk, std::uint32_t(job.romSize()),
        [plan](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) { return readChunk(j, plan, a, dst, n); },
        ProgressAt::ChunkEnd);
}
