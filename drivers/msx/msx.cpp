// MSX / MSX2. In MSX mode the data window is the cartridge slot's 16-bit address space (window
// offset = CPU address); cartridges show their ROM in the pages at 0x4000 and 0x8000, and a
// mapper switches banks when the CPU writes into its registers, which the reader does with its
// write-byte command. The cartridge has no header that names its mapper: identification is a
// database lookup, and the dump follows the mapper type chosen in the settings (mappers.h).

#include "msx.h"

#include "drivers/frame.h"

namespace {

constexpr std::uint32_t kChunk = 0x4000;             // one 16 KiB bank per chunk
constexpr std::uint32_t kSmallEnd = 0x8000;          // up to 32 KiB the pages show the whole ROM
constexpr std::uint32_t kEmptyBlockCrc = 0xB4293435; // CRC-32 of 8 KiB of 0xFF: nothing mapped
constexpr std::uint32_t kBuiltInKey = 0xE2738B0A;    // the 8 KiB at 0x6000 of the cartridge below

// A cartridge that shows nothing at 0x4000 or 0x8000; it is recognised by its 8 KiB at 0x6000.
constexpr MsxRecord kBuiltIn = {0x8000, kBuiltInKey, u"Eagle Fighter", u"Casio", u"1985", MsxMapper::Plain};

const OptionEntry kRomSizes[] = {
    {0x2000, "8 Kbytes"},     {0x4000, "16 Kbytes"},  {0x8000, "32 Kbytes"},
    {0x10000, "64 Kbytes"},   {0x20000, "128 Kbytes"}, {0x40000, "256 Kbytes"},
    {0x80000, "512 Kbytes"},  {0x100000, "1024 Kbytes"}, {0x200000, "2048 Kbytes"},
};

bool emptyBlock(const std::uint8_t *block) { return crc32(block, kIdentificationBlockSize) == kEmptyBlockCrc; }

CommandSector msxWrite(const BusWrite &w)
{
    return CommandSector(cmd::kMsxWrite).le(4, w.address, 2).u8(12, w.value);
}

// The 8 KiB at 0x4000, or at 0x8000 when that is empty; NoKey when both are empty.
KeyRead readKeyAt(DeviceIo &io, std::uint8_t *block)
{
    if (!io.command(CommandSector(cmd::start(kConsoleMsx))))
        return KeyRead::Failed;
    for (std::uint32_t at : {0x4000u, 0x8000u}) {
        if (!io.read(at, block, kIdentificationBlockSize))
            return KeyRead::Failed;
        if (!emptyBlock(block))
            return KeyRead::Read;
    }
    return KeyRead::NoKey;
}

void identify(InfoThread &w)
{
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    const KeyRead key = readKeyAt(io, block);
    if (key == KeyRead::Failed)
        return w.readFailed(io.fault());

    const MsxRecord *record = nullptr;
    if (key == KeyRead::Read) {
        record = lookup(w.databases.msx, crc32(block, sizeof block));
    } else {
        // Nothing at 0x4000 nor at 0x8000: only the built-in record can match, never the table.
        if (!io.read(0x6000, block, sizeof block))
            return w.readFailed(io.fault());
        if (crc32(block, sizeof block) == kBuiltIn.key)
            record = &kBuiltIn;
    }
    if (!record || record->size == 0)
        return w.notDetected();

    w.line(w.t("Name: ") + QString::fromUtf16(record->name));
    w.line(w.t("Company: ") + QString::fromUtf16(record->company));
    w.line(w.t("Year: ") + QString::fromUtf16(record->year));
    w.line(w.t("Mapper: ") + QString::number(int(record->mmcType)));
    w.preset(RomSizeField, int(record->size));
    w.preset(MmcField, int(record->mmcType));
}

bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    if (settings.romSize <= kSmallEnd)
        return true; // the mapper type is not looked at
    if (settings.mmcType == int(MsxMapper::Plain)) {
        w.say("Debug dump 64K.");
        return true;
    }
    if (!msx_mapper(settings.mmcType)) {
        w.say("Unknow mapper.");
        return job.refuse();
    }
    return true;
}

} // namespace

// Up to 32 KiB the ROM is read straight from the slot: from 0x4000, or from 0x8000 when the
// first 8 KiB at 0x4000 are empty (a cartridge that lies in page 2). Mapper type 0 above that
// reads the slot from 0x0000 in one go. Every other type reads 16 KiB chunks through its row.
ChunkPlan msx_plan(const DumpSettings &settings, std::uint32_t a)
{
    ChunkPlan p;
    if (settings.romSize <= kSmallEnd) {
        p.address = 0x4000;
        p.length = settings.romSize;
        p.elseAt = 0x8000;
        return p;
    }
    const MsxMapperInfo *m = msx_mapper(settings.mmcType);
    if (!m || m->type == MsxMapper::Plain) {
        p.address = 0;
        p.length = settings.romSize;
        return p;
    }
    p.length = kChunk;
    if (a == 0 && m->bank0At) {
        p.address = m->bank0At;
        return p;
    }
    for (int i = 0; i < m->writeCount; ++i) {
        const MsxBankWrite &w = m->writes[i];
        const std::uint32_t bank = w.unit == MsxUnit::Bank16 ? a >> 14 : (a >> 13) + w.plus;
        p.before.push_back({w.address, std::uint8_t(bank)});
    }
    switch (m->window) {
    case MsxWindow::Fixed: p.address = m->offset; break;
    case MsxWindow::Linear: p.address = a + m->offset; break;
    case MsxWindow::OrPage: p.address = a | m->offset; break;
    }
    return p;
}

ConsoleDescriptor msx_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleMsx;
    c.title = "MSX/MSX2";
    c.icon = ":/images/msx.png";
    c.extension = "rom";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "MSX Rom (*.rom)");
    c.fields[MmcField] = {caption::kMmc, msx_mapper_options()};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = unusedField();
    c.dumpTakesMmcType = true;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = msx_plan;
    c.driver.bus = {msxWrite, nullptr};
    c.driver.readKey = readKeyAt;
    c.makeInfo = make_worker<msxThreadInfo, InfoThread>;
    c.makeDump = make_worker<msxThreadDump, DumpThread>;
    return c;
}
