// Mega Drive / Genesis. In Mega Drive mode the data window shows the cartridge ROM linearly:
// window offset n is ROM byte n. The cartridge is identified by the CRC-32 of its first 8 KiB
// in the database; its own header is not read.

#include "md.h"

#include "drivers/frame.h"

namespace {
constexpr std::uint32_t kChunk = 0x20000; // 128 KiB per window read
}

bool md_read_identification_block(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleMd))) && io.read(0, block, kIdentificationBlockSize);
}

void mdThreadInfo::identify()
{
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    if (!md_read_identification_block(io, block))
        return readFailed(io.fault());

    const MdRecord *record = lookup(database, crc32(block, sizeof block));
    if (!record)
        return notDetected();

    say("--MD/GENS Cartridge information--");
    emit log(t("Title: ") + QString::fromUtf8(record->title));
    emit log(t("Year: ") + QString::fromUtf8(record->year));
    emit log(t("Publisher: ") + QString::fromUtf8(record->publisher));
    emit log(t("Alt Title: ") + QString::fromUtf8(record->altTitle));
    emit log(t("Size: ") + QString::number(record->size >> 10) + t("KB"));
    emit preset_rom_size(int(record->size));
    if (record->size == 0)
        notDetected();
}

// The dump sends no command: the identify run's console start command has put the reader in
// Mega Drive mode. A ROM size that is not a multiple of 128 KiB still gets its last partial
// chunk read (the buffer is rounded up), so the file never ends in bytes nobody read.
bool mdThreadDump::dump(DumpJob &job)
{
    job.progress(1, job.romSize());
    return read_chunks(
        job, kChunk, std::uint32_t(job.romSize()),
        [](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) { return j.read(a, dst, n); },
        ProgressAt::ChunkStart);
}
