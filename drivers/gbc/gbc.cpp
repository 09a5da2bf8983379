// Game Boy / Game Boy Color. In Game Boy mode the data window shows the cartridge's address
// space: 0x0000..0x3FFF is ROM bank 0, 0x4000..0x7FFF the bank the memory bank controller
// (MBC) has switched in. Banks are switched with the GB write-byte command, which writes one
// byte into cartridge space where the MBC's registers sit. The cartridge is identified from
// its own header at 0x0100..0x014F; there is no database.

#include "gbc.h"

#include "drivers/frame.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint32_t kChunk = 0x4000; // one ROM bank per window read
constexpr std::size_t kHeaderRead = 0x2000;

// The boot ROM refuses a cartridge whose 0x0104..0x0133 differ from this bitmap.
constexpr std::uint8_t kLogo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};
constexpr std::size_t kLogoAt = 0x0104;
constexpr std::size_t kTitleAt = 0x0134, kTitleLength = 16;
constexpr std::size_t kTypeAt = 0x0147, kRomCodeAt = 0x0148, kRamCodeAt = 0x0149;

enum Mmc : int { kNone = 0, kMbc1 = 1, kMbc2 = 2, kMbc3 = 3, kMbc5 = 4 };

// Cartridge type byte (0x0147) to the MBC the dump drives; every other value is driven as MBC5.
struct TypeRow {
    std::uint8_t type;
    Mmc mmc;
};
constexpr TypeRow kCartridgeTypes[] = {
    {0x00, kNone}, {0x08, kNone}, {0x09, kNone},
    {0x01, kMbc1}, {0x02, kMbc1}, {0x03, kMbc1}, {0x0B, kMbc1}, {0x0C, kMbc1}, {0xFF, kMbc1},
    {0x05, kMbc2}, {0x06, kMbc2},
    {0x0D, kMbc3}, {0x0F, kMbc3}, {0x10, kMbc3}, {0x11, kMbc3}, {0x12, kMbc3}, {0x13, kMbc3}, {0xFE, kMbc3},
};
constexpr Mmc kOtherType = kMbc5;

// ROM size code (0x0148); every other code counts as 32 KiB.
struct SizeRow {
    std::uint8_t code;
    std::uint32_t bytes;
};
constexpr SizeRow kRomSizes[] = {
    {0x00, 0x8000},   {0x01, 0x10000},  {0x02, 0x20000},  {0x03, 0x40000},  {0x04, 0x80000},
    {0x05, 0x100000}, {0x06, 0x200000}, {0x07, 0x400000}, {0x08, 0x800000},
    {0x52, 0x200000}, {0x53, 0x200000}, {0x54, 0x200000},
};
constexpr std::uint32_t kOtherRomSize = 0x8000;

// RAM size code (0x0149), as this client has always read it: 0x04 is 64 KiB and 0x05 is
// 128 KiB, and 0x06..0x09 are defined as well. Every other code means no RAM.
constexpr SizeRow kRamSizes[] = {
    {0x00, 0},      {0x01, 2048},   {0x02, 8192},    {0x03, 32768},   {0x04, 65536},
    {0x05, 131072}, {0x06, 262144}, {0x07, 512},     {0x08, 1048576}, {0x09, 2097152},
};
constexpr std::uint32_t kOtherRamSize = 0;

std::uint32_t sizeOf(const SizeRow *begin, const SizeRow *end, std::uint8_t code, std::uint32_t otherwise)
{
    for (const SizeRow *row = begin; row != end; ++row)
        if (row->code == code)
            return row->bytes;
    return otherwise;
}

Mmc mmcOf(std::uint8_t type)
{
    for (const TypeRow &row : kCartridgeTypes)
        if (row.type == type)
            return row.mmc;
    return kOtherType;
}

// --- chunk readers ---
//
// A chunk reader is a list of rules per MBC; the first rule whose bank pattern matches decides
// which registers are written (value = ((bank >> shift) & mask) | set), where the bank then
// shows, and what is written after the read.
//
// ROM only: no registers; 32 KiB in view at once. Larger sizes repeat the 64 KiB window.
// MBC1: 5-bit bank register at 0x2000..0x3FFF, 2-bit register at 0x4000..0x5FFF for the upper
//   bits, banking mode at 0x6000..0x7FFF. The 5-bit register turns 0 into 1, so banks 0x20,
//   0x40 and 0x60 never appear at 0x4000; in mode 1 the upper bits also apply to 0x0000..0x3FFF,
//   which is where those banks are read. Mode 0 is restored right after.
// MBC2 and MBC3: one bank register. The MBC2 picks the register by address bit 8 (clear: RAM
//   enable, set: ROM bank); 0x2100 has it set and lies in the MBC3's bank register range too.
// MBC5: 9-bit bank, low 8 bits at 0x2000..0x2FFF, bit 8 at 0x3000..0x3FFF; bank 0 is allowed.

enum class Reader : std::uint8_t { RomOnly, Mbc1, Mbc2Mbc3, Mbc5 };
enum class Window : std::uint8_t { Linear, Fixed, Switchable };

struct BankWrite {
    std::uint16_t address; // 0 ends the list
    std::uint8_t shift, mask, set;
};

struct BankRule {
    Reader reader;
    std::uint32_t mask, match; // applies to the banks with (bank & mask) == match
    Window window;
    BankWrite before[3];
    BankWrite after[1];
};

constexpr std::uint32_t kBankZero = ~0u;

constexpr BankRule kBankRules[] = {
    {Reader::RomOnly, 0, 0, Window::Linear, {}, {}},

    {Reader::Mbc1, kBankZero, 0, Window::Fixed, {}, {}},
    {Reader::Mbc1, 0x1F, 0, Window::Fixed, {{0x6000, 0, 0x00, 0x01}, {0x4000, 5, 0x03, 0}}, {{0x6000, 0, 0x00, 0x00}}},
    {Reader::Mbc1, 0, 0, Window::Switchable,
     {{0x6000, 0, 0x00, 0x00}, {0x2000, 0, 0x1F, 0}, {0x4000, 5, 0x03, 0}}, {}},

    {Reader::Mbc2Mbc3, kBankZero, 0, Window::Fixed, {}, {}},
    {Reader::Mbc2Mbc3, 0, 0, Window::Switchable, {{0x2100, 0, 0xFF, 0}}, {}},

    {Reader::Mbc5, kBankZero, 0, Window::Fixed, {}, {}},
    {Reader::Mbc5, 0, 0, Window::Switchable, {{0x3000, 8, 0xFF, 0}, {0x2000, 0, 0xFF, 0}}, {}},
};

// MMC type setting to chunk reader; any other value is read as MBC5.
constexpr Reader kReaderOf[] = {Reader::RomOnly, Reader::Mbc1, Reader::Mbc2Mbc3, Reader::Mbc2Mbc3};

Reader readerOf(int mmcType)
{
    if (mmcType >= 0 && std::size_t(mmcType) < std::size(kReaderOf))
        return kReaderOf[mmcType];
    return Reader::Mbc5;
}

template <std::size_t N>
void appendWrites(std::vector<GbWrite> &out, const BankWrite (&writes)[N], std::uint32_t bank)
{
    for (const BankWrite &w : writes)
        if (w.address)
            out.push_back({w.address, std::uint8_t(((bank >> w.shift) & w.mask) | w.set)});
}

CommandSector gbWrite(const GbWrite &w)
{
    return CommandSector(cmd::kGbWrite).le(3, w.address, 2).u8(5, w.value);
}

bool selectHandheld(DeviceIo &io)
{
    return io.command(CommandSector(cmd::handheldSelect(kConsoleGb))) &&
           io.command(CommandSector(cmd::start(kConsoleGb)));
}

} // namespace

GbcHeader gbc_decode_header(const std::uint8_t *cart)
{
    GbcHeader h;
    h.logoOk = std::equal(std::begin(kLogo), std::end(kLogo), cart + kLogoAt);
    const std::uint8_t *title = cart + kTitleAt;
    const std::uint8_t *end = std::find(title, title + kTitleLength, 0);
    h.title = QString::fromUtf8(reinterpret_cast<const char *>(title), int(end - title));
    h.mmcType = mmcOf(cart[kTypeAt]);
    h.romSize = sizeOf(std::begin(kRomSizes), std::end(kRomSizes), cart[kRomCodeAt], kOtherRomSize);
    h.ramSize = sizeOf(std::begin(kRamSizes), std::end(kRamSizes), cart[kRamCodeAt], kOtherRamSize);
    return h;
}

GbBankPlan gbc_bank_plan(int mmcType, std::uint32_t a)
{
    const Reader reader = readerOf(mmcType);
    const std::uint32_t bank = a >> 14;
    GbBankPlan plan;
    for (const BankRule &rule : kBankRules) {
        if (rule.reader != reader || (bank & rule.mask) != rule.match)
            continue;
        switch (rule.window) {
        case Window::Linear:
            plan.window = a & 0xFFFF;
            break;
        case Window::Fixed:
            plan.window = a & 0x3FFF;
            break;
        case Window::Switchable:
            plan.window = 0x4000 | (a & 0x3FFF);
            break;
        }
        appendWrites(plan.before, rule.before, bank);
        appendWrites(plan.after, rule.after, bank);
        break;
    }
    return plan;
}

void gbcThreadInfo::identify()
{
    DeviceIo io;
    std::uint8_t block[kHeaderRead];
    if (!selectHandheld(io) || !io.read(0, block, sizeof block))
        return readFailed(io.fault());

    const GbcHeader h = gbc_decode_header(block);
    if (!h.logoOk) {
        say("Can not detect gameboy logo.");
        say("Maybe it's not a standard cartridge.");
        emit log(QStringLiteral("\r\n"));
    }
    say("--GB/GBC Cartridge information--");
    emit log(t("Title: ") + h.title);
    emit preset_mmc_type(h.mmcType);
    emit log(t("ROM SIZE: ") + QString::number(h.romSize / 1024) + t(" KB"));
    emit preset_rom_size(int(h.romSize));
    if (h.ramSize == 0 || h.ramSize == 512)
        emit log(t("RAM SIZE: ") + QString::number(h.ramSize) + t(" Bytes"));
    else
        emit log(t("RAM SIZE: ") + QString::number(h.ramSize / 1024) + t(" KBytes"));
    emit preset_ram_size(int(h.ramSize));
}

// Every chunk is one 16 KiB bank. Progress is reported after each chunk, at its end.
bool gbcThreadDump::dump(DumpJob &job)
{
    if (!selectHandheld(job))
        return false;
    const int mmc = mmcType;
    job.progress(1, job.romSize());
    return read_chunks(
        job, kChunk, std::uint32_t(job.romSize()),
        [mmc](DumpJob &j, std::uint32_t a, std::uint8_t *dst, std::uint32_t n) {
            const GbBankPlan plan = gbc_bank_plan(mmc, a);
            for (const GbWrite &w : plan.before)
                if (!j.command(gbWrite(w)))
                    return false;
            if (!j.read(plan.window, dst, n))
                return false;
            for (const GbWrite &w : plan.after)
                if (!j.command(gbWrite(w)))
                    return false;
            return true;
        },
        ProgressAt::ChunkEnd);
}
