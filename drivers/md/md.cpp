// Mega Drive / Genesis. In Mega Drive mode the data window shows the cartridge ROM linearly:
// window offset n is ROM byte n. The cartridge is identified by the CRC-32 of its first 8 KiB
// in the database; its own header is not read.

#include "md.h"

#include "drivers/frame.h"

namespace {

constexpr std::uint32_t kChunk = 0x20000; // 128 KiB per window read

const OptionEntry kMmc[] = {{0, "Normal"}, {1, "Supter Street Fighter"}, {2, "Homebrew"}};
const OptionEntry kRomSizes[] = {
    {0x20000, "128 Kbytes"},   {0x40000, "256 Kbytes"},   {0x60000, "384 Kbytes"},   {0x80000, "512 Kbytes"},
    {0xA0000, "640 Kbytes"},   {0xC0000, "768 Kbytes"},   {0x100000, "1024 Kbytes"}, {0x140000, "1280 Kbytes"},
    {0x180000, "1536 Kbytes"}, {0x200000, "2048 Kbytes"}, {0x280000, "2560 Kbytes"}, {0x300000, "3072 Kbytes"},
    {0x400000, "4096 Kbytes"}, {0x500000, "5120 Kbytes"},
};
const OptionEntry kRamTypes[] = {{0, "SRAM"}, {1, "EEP"}};
const OptionEntry kRamSizes[] = {{0x4000, "16 K"}, {0x8000, "32 K"}, {0x10000, "64 K"}, {0x20000, "128 K"}};

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleMd))) && io.read(0, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

void identify(InfoThread &w)
{
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    if (readKey(io, block) != KeyRead::Read)
        return w.readFailed(io.fault());

    const MdRecord *record = lookup(w.databases.md, crc32(block, sizeof block));
    if (!record)
        return w.notDetected();

    w.say("--MD/GENS Cartridge information--");
    w.line(w.t("Title: ") + QString::fromUtf8(record->title));
    w.line(w.t("Year: ") + QString::fromUtf8(record->year));
    w.line(w.t("Publisher: ") + QString::fromUtf8(record->publisher));
    w.line(w.t("Alt Title: ") + QString::fromUtf8(record->altTitle));
    w.line(w.t("Size: ") + QString::number(record->size >> 10) + w.t("KB"));
    w.preset(RomSizeField, int(record->size));
    if (record->size == 0)
        w.notDetected();
}

} // namespace

// The dump sends no command: the identify run's console start command has put the reader in
// Mega Drive mode. A ROM size that is not a multiple of 128 KiB still gets its last partial
// chunk read (the buffer is rounded up), so the file never ends in bytes nobody read.
// Progress names the start of each chunk.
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
    c.filter = QT_TRANSLATE_NOOP("TabGui", "MD Rom (*.md)");
    c.fields[MmcField] = {caption::kMmc, kMmc};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = {caption::kRamType, kRamTypes};
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizes};
    c.dumpTakesMmcType = false;
    c.driver.identify = identify;
    c.driver.plan = md_plan;
    c.driver.readKey = readKey;
    c.makeInfo = make_worker<mdThreadInfo, InfoThread>;
    c.makeDump = make_worker<mdThreadDump, DumpThread>;
    return c;
}
