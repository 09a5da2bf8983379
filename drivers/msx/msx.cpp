// MSX / MSX2. In MSX mode the data window is the cartridge slot's 16-bit address space (window
// offset = CPU address); cartridges show their ROM in the pages at 0x4000 and 0x8000, and a
// mapper switches banks when the CPU writes into its registers, which the reader does with its
// write-byte command. The cartridge has no header that names its mapper: identification is a
// database lookup, and the dump follows the mapper type chosen in the settings.

#include "msx.h"

#include "drivers/frame.h"

namespace {

constexpr std::uint32_t kChunk = 0x4000;            // one 16 KiB bank per chunk
constexpr std::int32_t kSmallEnd = 0x8000;          // up to 32 KiB the pages show the whole ROM
constexpr std::uint32_t kEmptyBlockCrc = 0xB4293435; // CRC-32 of 8 KiB of 0xFF: nothing mapped
constexpr std::uint32_t kBuiltInKey = 0xE2738B0A;    // the 8 KiB at 0x6000 of the cartridge below

// A cartridge that shows nothing at 0x4000 or 0x8000; it is recognised by its 8 KiB at 0x6000.
constexpr MsxRecord kBuiltIn = {0x8000, kBuiltInKey, u"Eagle Fighter", u"Casio", u"1985", 0};

bool emptyBlock(const std::uint8_t *block) { return crc32(block, kIdentificationBlockSize) == kEmptyBlockCrc; }

// --- mappers ---
// A mapper is a row: the bank registers written before each 16 KiB chunk, and where the chunk
// is then read. For the chunk at image offset a, a Bank16 register gets a >> 14 and a Bank8
// register gets (a >> 13) + plus; values go out as their low 8 bits.

enum class Unit : std::uint8_t { Bank16, Bank8 };
struct BankWrite {
    std::uint16_t address;
    Unit unit;
    std::uint8_t plus;
};
enum class Window : std::uint8_t {
    Fixed,  // at `offset`
    Linear, // at a + offset: the ROM lies flat in the slot
    OrPage, // at a | offset
};

struct MsxMapper {
    int type;
    int writeCount;
    BankWrite writes[2];
    Window window;
    std::uint16_t offset;
    // Non-zero where the cartridge fixes bank 0 at this address and no register can bring it
    // back elsewhere: the chunk at a = 0 is read there, without a write.
    std::uint16_t bank0At;
};

constexpr auto B16 = Unit::Bank16;
constexpr auto B8 = Unit::Bank8;

constexpr MsxMapper kMappers[] = {
    // MSX-DOS 2: one 16 KiB page at 0x4000, register 0x6000.
    {1, 1, {{0x6000, B16, 0}, {}}, Window::Fixed, 0x4000, 0},
    // Konami with SCC: 8 KiB pages 0x4000/0x6000/0x8000/0xA000, registers 0x5000/0x7000/0x9000/0xB000.
    {2, 2, {{0x5000, B8, 0}, {0x7000, B8, 1}}, Window::Fixed, 0x4000, 0},
    // Konami without SCC: 0x4000..0x5FFF fixed to bank 0; registers 0x6000/0x8000/0xA000 switch
    // the 8 KiB page at their own address. The 16 KiB read at 0x6000 spans the two pages set.
    {3, 2, {{0x6000, B8, 0}, {0x8000, B8, 1}}, Window::Fixed, 0x6000, 0},
    // ASCII 8 KiB: registers 0x6000/0x6800/0x7000/0x7800 for the pages 0x4000/0x6000/0x8000/0xA000.
    {4, 2, {{0x6000, B8, 0}, {0x6800, B8, 1}}, Window::Fixed, 0x4000, 0},
    // ASCII 16 KiB: registers 0x6000/0x7000 for the pages 0x4000/0x8000.
    {5, 1, {{0x6000, B16, 0}, {}}, Window::Fixed, 0x4000, 0},
    // Game Master 2: 0x4000 fixed; registers 0x6000/0x8000/0xA000; bit 4 of a value selects SRAM,
    // which the 16 banks of its 128 KiB never reach.
    {6, 2, {{0x8000, B8, 0}, {0xA000, B8, 1}}, Window::Fixed, 0x8000, 0},
    // ASCII 8 KiB with 8 KiB SRAM: the ASCII 8 KiB registers; SRAM answers to values above the ROM.
    {7, 2, {{0x6000, B8, 0}, {0x6800, B8, 1}}, Window::Fixed, 0x4000, 0},
    // ASCII 16 KiB with 2 KiB SRAM: the ASCII 16 KiB registers.
    {8, 1, {{0x6000, B16, 0}, {}}, Window::Fixed, 0x4000, 0},
    // R-Type: 0x4000 fixed to a high bank; a write anywhere in 0x7000..0x7FFF switches 0x8000.
    {9, 1, {{0x7000, B16, 0}, {}}, Window::Fixed, 0x8000, 0},
    // Konami's mah-jong cartridge: the Konami 8 KiB board (0x4000..0x5FFF fixed to bank 0, a
    // sound DAC at 0x5000), read as type 3 through the two 8 KiB pages from 0x6000.
    {10, 2, {{0x6000, B8, 0}, {0x8000, B8, 1}}, Window::Fixed, 0x6000, 0},
    // FM-PAC: 16 KiB page at 0x4000, register 0x7FF7.
    {11, 1, {{0x7FF7, B16, 0}, {}}, Window::Fixed, 0x4000, 0},
    // Super Load Runner: 16 KiB page at 0x8000, register written anywhere in 0x0000..0x3FFF.
    {12, 1, {{0x0000, B16, 0}, {}}, Window::Fixed, 0x8000, 0},
    // Konami Synthesizer: 32 KiB flat at 0x4000..0xBFFF, no register.
    {13, 0, {{}, {}}, Window::Linear, 0x4000, 0},
    // Cross Blaim: 0x4000..0x7FFF fixed to bank 0; 0x4045 puts bank 1..3 at 0x8000 (0 gives 1).
    {14, 1, {{0x4045, B16, 0}, {}}, Window::Fixed, 0x8000, 0x4000},
    // Disk interface ROM: no register.
    {15, 0, {{}, {}}, Window::OrPage, 0x4000, 0},
    // Korean 80-in-1: 8 KiB pages, registers 0x4000..0x4003 for 0x4000/0x6000/0x8000/0xA000
    // (the two writes carry 2 x 16 KiB bank and one more).
    {16, 2, {{0x4000, B8, 0}, {0x4001, B8, 1}}, Window::Fixed, 0x4000, 0},
    // Korean 126-in-1: 16 KiB pages, registers 0x4000/0x4001 for 0x4000/0x8000.
    {17, 1, {{0x4000, B16, 0}, {}}, Window::Fixed, 0x4000, 0},
};

const MsxMapper *mapperOf(int type)
{
    for (const MsxMapper &m : kMappers)
        if (m.type == type)
            return &m;
    return nullptr;
}

// The commands and the window read of one chunk: plain data, no device access.
struct ChunkPlan {
    int writeCount = 0;
    struct {
        std::uint16_t address;
        std::uint8_t value;
    } writes[2] = {};
    std::uint32_t window = 0;
};

ChunkPlan planChunk(const MsxMapper &m, std::uint32_t a)
{
    ChunkPlan p;
    if (a == 0 && m.bank0At) {
        p.window = m.bank0At;
        return p;
    }
    p.writeCount = m.writeCount;
    for (int i = 0; i < m.writeCount; ++i) {
        const BankWrite &w = m.writes[i];
        const std::uint32_t bank = w.unit == Unit::Bank16 ? a >> 14 : (a >> 13) + w.plus;
        p.writes[i] = {w.address, std::uint8_t(bank)};
    }
    switch (m.window) {
    case Window::Fixed: p.window = m.offset; break;
    case Window::Linear: p.window = a + m.offset; break;
    case Window::OrPage: p.window = a | m.offset; break;
    }
    return p;
}

bool writeByte(DeviceIo &io, std::uint16_t address, std::uint8_t value)
{
    return io.command(CommandSector(cmd::kMsxWrite).le(4, address, 2).u8(12, value));
}

} // namespace

bool msx_read_identification_block(DeviceIo &io, std::uint8_t *block, std::uint32_t *where)
{
    *where = 0;
    if (!io.command(CommandSector(cmd::start(kConsoleMsx))))
        return false;
    for (std::uint32_t at : {0x4000u, 0x8000u}) {
        if (!io.read(at, block, kIdentificationBlockSize))
            return false;
        if (!emptyBlock(block)) {
            *where = at;
            return true;
        }
    }
    return true;
}

void msxThreadInfo::identify()
{
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize];
    std::uint32_t where = 0;
    if (!msx_read_identification_block(io, block, &where))
        return readFailed(io.fault());

    const MsxRecord *record = nullptr;
    if (where != 0) {
        record = lookup(database, crc32(block, sizeof block));
    } else {
        // Nothing at 0x4000 nor at 0x8000: only the built-in record can match, never the table.
        if (!io.read(0x6000, block, sizeof block))
            return readFailed(io.fault());
        if (crc32(block, sizeof block) == kBuiltIn.key)
            record = &kBuiltIn;
    }
    if (!record || record->size == 0)
        return notDetected();

    emit log(t("Name: ") + QString::fromUtf16(record->name));
    emit log(t("Company: ") + QString::fromUtf16(record->company));
    emit log(t("Year: ") + QString::fromUtf16(record->year));
    emit log(t("Mapper: ") + QString::number(record->mmcType));
    emit preset_rom_size(int(record->size));
    emit preset_mmc_type(int(record->mmcType));
}

// Up to 32 KiB the ROM is read straight from the slot: from 0x4000, or from 0x8000 when the
// first 8 KiB at 0x4000 are empty (a cartridge that lies in page 2). Mapper type 0 above that
// reads the slot from 0x0000 in one go. Every other type reads 16 KiB chunks through its row.
bool msxThreadDump::dump(DumpJob &job)
{
    const int size = job.romSize();
    std::uint8_t *image = job.image();

    if (size <= kSmallEnd) {
        job.progress(1, size);
        if (!job.read(0x4000, image, std::size_t(size)))
            return false;
        if (emptyBlock(image) && !job.read(0x8000, image, std::size_t(size)))
            return false;
        job.progress(size, size);
        return true;
    }

    if (mmcType == 0) {
        say("Debug dump 64K.");
        job.progress(1, size);
        if (!job.read(0, image, std::size_t(size)))
            return false;
        job.progress(size, size);
        return true;
    }

    const MsxMapper *mapper = mapperOf(mmcType);
    if (!mapper) {
        say("Unknow mapper.");
        return job.refuse();
    }
    job.progress(1, size);
    return read_chunks(
        job, kChunk, std::uint32_t(size),
        [mapper](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) {
            const ChunkPlan p = planChunk(*mapper, a);
            for (int i = 0; i < p.writeCount; ++i)
                if (!writeByte(j, p.writes[i].address, p.writes[i].value))
                    return false;
            return j.read(p.window, dst, n);
        },
        ProgressAt::ChunkEnd);
}
