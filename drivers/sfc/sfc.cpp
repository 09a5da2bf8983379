// Super Famicom / SNES. The cartridge sits on a 24-bit bus (bank byte, 16-bit offset); the data
// window shows one 8 MiB half of it at a time, chosen beforehand with the bus-half select
// command, at window offset bus & 0x7FFFFF. Every window read here gets its own bus-half select,
// even when the half stays the same. The cartridge is identified by the CRC-32 of the 8 KiB at
// bus 0x00E000 in the database, or else by its internal header (sfc_header.h).

#include "sfc.h"

#include "drivers/frame.h"
#include "drivers/identify.h"
#include "sfc_header.h"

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
    w.line(QStringLiteral("<hr><br>"));
    w.preset(RomSizeField, int(r.romSize), "database");
    w.preset(RamSizeField, int(r.ramSize), "database");
    const int mmc = int(std::uint32_t(r.mmcType) & 0xFF);
    if (mmc >= int(SfcMapper::LoRom) && mmc <= int(SfcMapper::Rom96M))
        w.preset(MmcField, mmc, "database");
    return r.romSize != 0;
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
    // A ROM smaller than any size the settings offer: the smallest, which holds it.
    const std::uint32_t small = h.romSize ? 0 : sfc_small_rom_size(h.romSizeCode);
    const std::uint32_t romSize = small ? smallestRomSize() : h.romSize;

    w.say("--SFC/SNES Cartridge information--");
    w.named(h.title);
    w.line(w.t("Title: ") + h.title);
    if (small)
        w.line(w.t("ROM SIZE: ") + QString::number(small >> 10) + w.t("Kbytes"));
    else
        w.line(w.t("ROM SIZE: ") + QString::number(h.romSize >> 17) + w.t("Mbit"));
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
    if (small)
        w.line(w.t("No ROM size option is that small: %1, the smallest, is proposed (the dump then holds the ROM "
                   "more than once).")
                   .arg(QString::fromLatin1(kRomSizes[0].text)));
    w.line(QStringLiteral("<hr><br>"));
    w.preset(RomSizeField, int(romSize));
    w.preset(RamSizeField, int(ramSize));
    w.preset(MmcField, int(h.hiRom ? SfcMapper::HiRom : SfcMapper::LoRom));
    if (romSize == 0)
        w.notDetected();
    return true;
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    std::uint8_t block[kIdentificationBlockSize];
    if (readKey(io, block) != KeyRead::Read)
        return w.readFailed(io.fault());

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
    const SfcMapperInfo *m = sfc_mapper(settings.mmcType, settings.romSize);
    if (!m || m->type == SfcMapper::Homebrew) {
        w.line(w.t("Unknow mapper:") + QString::number(settings.mmcType));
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
    const SfcMapperInfo *m = sfc_mapper(settings.mmcType, settings.romSize);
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
    c.filter = QT_TRANSLATE_NOOP("TabGui", "SFC Rom (*.sfc)");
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
    c.driver.checkImage = sfc_check_image;
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, int mmcType) {
        // The identification block is the 8 KiB before the header's end: the image's 0x6000
        // on a LoROM board, 0xE000 on a HiROM one.
        const std::size_t block = mmcType == int(SfcMapper::LoRom) ? 0x6000 : 0xE000;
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
