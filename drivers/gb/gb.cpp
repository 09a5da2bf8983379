// SPDX-License-Identifier: GPL-3.0-or-later
// Game Boy / Game Boy Color. In Game Boy mode the data window shows the cartridge's address
// space: 0x0000..0x3FFF is ROM bank 0, 0x4000..0x7FFF the bank the memory bank controller
// (MBC) has switched in. Banks are switched with the GB write-byte command, which writes one
// byte into cartridge space where the MBC's registers sit. The cartridge is identified from
// its own header at 0x0100..0x014F; there is no database.

#include "gb.h"

#include "drivers/frame.h"
#include "drivers/identify.h"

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
constexpr std::size_t kColorFlagAt = 0x0143;
constexpr std::size_t kTypeAt = 0x0147, kRomCodeAt = 0x0148, kRamCodeAt = 0x0149;

constexpr std::size_t kHeaderChecksumAt = 0x014D, kGlobalChecksumAt = 0x014E;

std::uint8_t headerChecksum(const std::uint8_t *cart)
{
    std::uint8_t x = 0;
    for (std::size_t i = kTitleAt; i < kHeaderChecksumAt; ++i)
        x = std::uint8_t(x - cart[i] - 1);
    return x;
}

// The chunk reader of each MBC (the bank rules below).
enum class Reader : std::uint8_t { RomOnly, Mbc1, Mbc2Mbc3, Mbc5, Mbc1Multicart, Refused };

using M = GbMapper;
struct MapperRow {
    GbMapperInfo info;
    Reader reader;
};
constexpr MapperRow kRows[] = {
    {{M::None, "NONE"}, Reader::RomOnly},
    {{M::Mbc1, "MBC1"}, Reader::Mbc1},
    {{M::Mbc2, "MBC2"}, Reader::Mbc2Mbc3},
    {{M::Mbc3, "MBC3"}, Reader::Mbc2Mbc3},
    {{M::Mbc5, "MBC5"}, Reader::Mbc5},
    {{M::Mmm01, "MMM01"}, Reader::Refused},
    {{M::Mbc1Multicart, "MBC1 multicart"}, Reader::Mbc1Multicart},
};

// Row n is type n, and every type has its row.
constexpr bool everyTypeInPlace()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (std::size_t(kRows[i].info.type) != i)
            return false;
    return true;
}
static_assert(std::size(kRows) == kGbMapperCount, "a Game Boy mapper type without its row");
static_assert(everyTypeInPlace(), "a Game Boy mapper row out of the types' order");
const std::vector<MapperRow> kMappers(std::begin(kRows), std::end(kRows));

// Cartridge type byte (0x0147) to the MBC the dump drives. A type byte that no row names is
// driven as MBC5, and the identify run says so.
struct TypeRow {
    std::uint8_t type;
    GbMapper mapper;
    const char *name;
};
constexpr TypeRow kCartridgeTypes[] = {
    {0x00, M::None, "ROM ONLY"},
    {0x01, M::Mbc1, "MBC1"},
    {0x02, M::Mbc1, "MBC1+RAM"},
    {0x03, M::Mbc1, "MBC1+RAM+BATTERY"},
    {0x05, M::Mbc2, "MBC2"},
    {0x06, M::Mbc2, "MBC2+BATTERY"},
    {0x08, M::None, "ROM+RAM"},
    {0x09, M::None, "ROM+RAM+BATTERY"},
    {0x0B, M::Mmm01, "MMM01"},
    {0x0C, M::Mmm01, "MMM01+RAM"},
    {0x0D, M::Mmm01, "MMM01+RAM+BATTERY"},
    {0x0F, M::Mbc3, "MBC3+TIMER+BATTERY"},
    {0x10, M::Mbc3, "MBC3+TIMER+RAM+BATTERY"},
    {0x11, M::Mbc3, "MBC3"},
    {0x12, M::Mbc3, "MBC3+RAM"},
    {0x13, M::Mbc3, "MBC3+RAM+BATTERY"},
    {0x19, M::Mbc5, "MBC5"},
    {0x1A, M::Mbc5, "MBC5+RAM"},
    {0x1B, M::Mbc5, "MBC5+RAM+BATTERY"},
    {0x1C, M::Mbc5, "MBC5+RUMBLE"},
    {0x1D, M::Mbc5, "MBC5+RUMBLE+RAM"},
    {0x1E, M::Mbc5, "MBC5+RUMBLE+RAM+BATTERY"},
    {0xFE, M::Mbc3, "HuC3"}, // its ROM banks switch as on the MBC3
    {0xFF, M::Mbc1, "HuC1"}, // its ROM banks switch as on the MBC1
};
constexpr GbMapper kOtherType = M::Mbc5;

// ROM size code (0x0148): 0x00..0x08 are 32 KiB times a power of two; 0x52, 0x53 and 0x54
// are 72, 80 and 96 banks of 16 KiB (a large chip and a small one). Every other code counts as
// 32 KiB.
struct SizeRow {
    std::uint8_t code;
    std::uint32_t bytes;
};
constexpr SizeRow kRomSizes[] = {
    {0x00, 0x8000},   {0x01, 0x10000},  {0x02, 0x20000},  {0x03, 0x40000},  {0x04, 0x80000},
    {0x05, 0x100000}, {0x06, 0x200000}, {0x07, 0x400000}, {0x08, 0x800000},
    {0x52, 72 * 0x4000}, {0x53, 80 * 0x4000}, {0x54, 96 * 0x4000},
};
constexpr std::uint32_t kOtherRomSize = 0x8000;

// RAM size code (0x0149): 0x04 is 128 KiB (sixteen 8 KiB banks) and 0x05 is 64 KiB (eight),
// as cartridges carry them. No cartridge defines a code past 0x05: its size is unknown.
constexpr SizeRow kRamSizes[] = {
    {0x00, 0}, {0x01, 2048}, {0x02, 8192}, {0x03, 32768}, {0x04, 131072}, {0x05, 65536},
};

const SizeRow *sizeRow(const SizeRow *begin, const SizeRow *end, std::uint8_t code)
{
    for (const SizeRow *row = begin; row != end; ++row)
        if (row->code == code)
            return row;
    return nullptr;
}

// "unknown code 0x06"
QString unknownRamCode(std::uint8_t code)
{
    return QStringLiteral("unknown code 0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

const TypeRow *typeRow(std::uint8_t type)
{
    for (const TypeRow &row : kCartridgeTypes)
        if (row.type == type)
            return &row;
    return nullptr;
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
// MBC1 multicart: the MBC1 on a 1 MiB board that holds four 256 KiB games. Its 2-bit register
//   drives bank bits 4..5 and only bits 0..3 of the 5-bit register reach the ROM, so the
//   value 0x10 (not 0, which reads as 1) shows bank 0 of the game the 2-bit register picks.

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
    {Reader::Mbc1Multicart, kBankZero, 0, Window::Fixed, {}, {}},
    {Reader::Mbc1Multicart, 0, 0, Window::Switchable,
     {{0x6000, 0, 0x00, 0x00}, {0x2000, 0, 0x0F, 0x10}, {0x4000, 4, 0x03, 0}}, {}},
    {Reader::Mbc5, 0, 0, Window::Switchable, {{0x3000, 8, 0xFF, 0}, {0x2000, 0, 0xFF, 0}}, {}},
};

// Controller to chunk reader (row n is type n).
Reader readerOf(GbMapper mapper)
{
    const std::size_t row = std::size_t(mapper);
    return row < std::size(kRows) ? kRows[row].reader : Reader::Refused;
}

// The one alias table: names people type for the controllers, beside the settings' texts.
struct Alias {
    const char *name;
    GbMapper type;
};
const Alias kAliases[] = {
    {"rom", M::None},
    {"rom-only", M::None},
    {"mbc1m", M::Mbc1Multicart},
    {"mbc1-multicart", M::Mbc1Multicart},
    {"multicart", M::Mbc1Multicart},
    {"huc1", M::Mbc1}, // its ROM banks switch as on the MBC1
    {"huc3", M::Mbc3}, // and as on the MBC3
};

template <std::size_t N>
void appendWrites(std::vector<BusWrite> &out, const BankWrite (&writes)[N], std::uint32_t bank)
{
    for (const BankWrite &w : writes)
        if (w.address)
            out.push_back({w.address, std::uint8_t(((bank >> w.shift) & w.mask) | w.set)});
}

CommandSector gbWrite(const BusWrite &w)
{
    return CommandSector(cmd::kGbWrite).le(3, w.address, 2).u8(5, w.value);
}

bool selectHandheld(DeviceIo &io)
{
    return io.command(CommandSector(cmd::handheldSelect(kConsoleGb))) &&
           io.command(CommandSector(cmd::start(kConsoleGb)));
}

const OptionEntry kRomSizeOptions[] = {
    {0x8000, "32KB"},     {0x10000, "64KB"},    {0x20000, "128KB"},  {0x40000, "256KB"},   {0x80000, "512KB"},
    {0x100000, "1024KB"}, {0x200000, "2048KB"}, {0x400000, "4096KB"}, {0x800000, "8192KB"},
};
const OptionEntry kRamSizeOptions[] = {
    {0, "NONE"}, {0x200, "512 Bytes"}, {0x2000, "8 Kbytes"}, {0x8000, "32 Kbytes"}, {0x10000, "64 Kbytes"},
    {0x20000, "128 Kbytes"},
};

OptionList mapperOptions()
{
    static const std::vector<OptionEntry> options = [] {
        std::vector<OptionEntry> out;
        for (const MapperRow &row : kMappers)
            out.push_back({int(row.info.type), row.info.text});
        return out;
    }();
    return OptionList(options);
}

// --- probing what the cartridge shows ---
//
// The header can claim more than the board holds (a homebrew header copied from a larger game,
// a ROM-only board whose header names an MBC). Each bank compared is read as the dump reads it,
// until two reads agree; where none do, the answer is unknown, never a size.
//
// Which bank is read next depends on what the earlier ones showed: the identify run asks
// gb_analyse() what it needs, reads that, and asks again until the analysis has decided.

// Reads the bank the analysis asks for, as the dump reads it; false when a read fails.
bool readBank(DeviceIo &io, const GbNeed &need, GbProbe &p)
{
    const ChunkPlan plan = gb_bank_plan(need.mapper, need.bank * kChunk);
    GbBankRead bank{need.bank, need.mapper, std::vector<std::uint8_t>(kChunk), true};
    const bool read = read_agreeing(
        [&](std::uint8_t *into) {
            for (const BusWrite &w : plan.before)
                if (!io.command(gbWrite(w)))
                    return false;
            if (!io.read(plan.address, into, kChunk))
                return false;
            for (const BusWrite &w : plan.after)
                if (!io.command(gbWrite(w)))
                    return false;
            return true;
        },
        bank.bytes.data(), kChunk, bank.agreed);
    if (read)
        p.banks.push_back(std::move(bank));
    return read;
}

// Does what the analysis needs next; a failed read or command ends the probe.
void fetch(DeviceIo &io, const GbNeed &need, GbProbe &p)
{
    bool done = false;
    switch (need.kind) {
    case GbNeed::Bank: done = readBank(io, need, p); break;
    case GbNeed::Restart: done = p.restarted = selectHandheld(io); break;
    case GbNeed::Nothing:
    case GbNeed::Failed: return;
    }
    p.failed = !done;
}

bool oneByte(const std::vector<std::uint8_t> &v)
{
    return std::all_of(v.begin(), v.end(), [&](std::uint8_t b) { return b == v.front(); });
}

// Walks the banks read so far in their order; `take` gives the next one, or stops the walk with
// what the analysis needs (the bank it asks for, or nothing more after a failed read).
class BankWalk {
public:
    BankWalk(const GbProbe &p, GbNeed &need) : p_(p), need_(need) {}
    const GbBankRead *take(std::uint32_t bank, GbMapper mapper)
    {
        if (next_ < p_.banks.size() && p_.banks[next_].bank == bank && p_.banks[next_].mapper == mapper)
            return &p_.banks[next_++];
        need_ = next_ < p_.banks.size() || p_.failed ? GbNeed{GbNeed::Failed} : GbNeed{GbNeed::Bank, bank, mapper};
        return nullptr;
    }
    // The banks in a row, each into its place, up to the first whose reads disagreed
    // (`unknown`). False: the walk stopped.
    bool takeAll(GbMapper mapper, std::initializer_list<std::pair<std::uint32_t, const GbBankRead **>> banks,
                 bool &unknown)
    {
        for (const auto &[bank, into] : banks) {
            *into = take(bank, mapper);
            if (!*into)
                return false;
            if (!(*into)->agreed) {
                unknown = true;
                return true;
            }
        }
        return true;
    }

private:
    const GbProbe &p_;
    GbNeed &need_;
    std::size_t next_ = 0;
};

using SizeFinding = GbSizeFinding;

// The largest repetition whose global checksum is read to decide between it and the header.
constexpr std::uint32_t kLargestChecked = 0x100000;

// A repetition above `found.size` is a mirror only where the global checksum (the 16-bit sum of
// every byte but its own two) agrees with the smaller size; a ROM made of two equal halves
// carries the sum of both. False: the walk stopped.
bool confirmMirror(BankWalk &walk, GbMapper mapper, std::uint32_t headerSize, SizeFinding &found)
{
    if (found.size > kLargestChecked) {
        found.kind = SizeFinding::Undecided;
        return true;
    }
    std::uint16_t all = 0;
    std::uint8_t stored[2] = {};
    for (std::uint32_t b = 0; b < found.size / kChunk; ++b) {
        const GbBankRead *bank = walk.take(b, mapper);
        if (!bank)
            return false;
        if (!bank->agreed) {
            found.kind = SizeFinding::Unknown;
            return true;
        }
        if (b == 0) {
            stored[0] = bank->bytes[kGlobalChecksumAt];
            stored[1] = bank->bytes[kGlobalChecksumAt + 1];
        }
        for (std::uint8_t byte : bank->bytes)
            all = std::uint16_t(all + byte);
    }
    const std::uint16_t own = std::uint16_t(stored[0] + stored[1]);
    const std::uint16_t want = std::uint16_t(stored[0] << 8 | stored[1]);
    const std::uint16_t copies = std::uint16_t(headerSize / found.size);
    if (std::uint16_t(all - own) == want)
        found.kind = SizeFinding::Mirror;
    else if (std::uint16_t(copies * all - own) == want)
        found.kind = SizeFinding::Whole;
    else
        found.kind = SizeFinding::Undecided;
    return true;
}

// The most banks each controller switches: where a probe stops looking.
std::uint32_t mostBanks(GbMapper mapper)
{
    switch (mapper) {
    case GbMapper::Mbc2: return 16;
    case GbMapper::Mbc1:
    case GbMapper::Mbc3: return 128;
    case GbMapper::Mbc1Multicart: return 64;
    case GbMapper::Mbc5: return 512;
    default: return 2;
    }
}

bool repeatsOrEmpty(const GbBankRead *at, const GbBankRead *next, const GbBankRead *like, const GbBankRead *likeNext)
{
    return (at->bytes == like->bytes && next->bytes == likeNext->bytes) ||
           (oneByte(at->bytes) && oneByte(next->bytes) && at->bytes.front() == next->bytes.front());
}

// A header of 72, 80 or 96 banks names a board of two chips: above it, up to the next power of
// two, the upper chip shows again (or nothing answers). Then the header's size holds (`holds`).
// False: the walk stopped.
bool upperChipRepeats(BankWalk &walk, GbMapper mapper, std::uint32_t headerSize, SizeFinding &found, bool &holds)
{
    holds = false;
    const std::uint32_t headerBanks = headerSize / kChunk;
    if (headerBanks <= 2 || (headerBanks & (headerBanks - 1)) == 0 || headerSize >= mostBanks(mapper) * kChunk)
        return true;
    std::uint32_t lower = 1;
    while (lower * 2 < headerBanks)
        lower *= 2;
    const GbBankRead *at = nullptr, *next = nullptr, *upper = nullptr, *upperNext = nullptr;
    bool unknown = false;
    if (!walk.takeAll(mapper, {{headerBanks, &at}, {headerBanks + 1, &next}, {lower, &upper}, {lower + 1, &upperNext}},
                      unknown))
        return false;
    if (unknown)
        found.kind = SizeFinding::Unknown;
    holds = unknown || repeatsOrEmpty(at, next, upper, upperNext);
    return true;
}

// The smallest power of two k (in banks) at which banks k and k+1 show banks 0 and 1 again is
// where the ROM ends: its chip repeats above it; where both read one byte throughout, nothing
// answers there (or, inside the header's size, the ROM holds its own padding). A board whose
// bank registers switch nothing shows bank 1 for banks 2 and 3: only 32 KiB answer. Bank 0
// holds the header, so finding it again is no accident; bank 1 counts as evidence only when it
// is not one byte repeated. A header that says less than the ROM holds is looked past, up to
// the most banks the controller switches. False: the walk stopped.
bool probeSize(BankWalk &walk, GbMapper mapper, std::uint32_t headerSize, SizeFinding &found)
{
    found = {SizeFinding::Header, headerSize};
    const std::uint32_t most = mostBanks(mapper) * kChunk;
    if (most <= 2 * kChunk)
        return true;
    const GbBankRead *bank0 = nullptr, *bank1 = nullptr, *at = nullptr, *next = nullptr;
    bool unknown = false, holds = false;
    if (!walk.takeAll(mapper, {{0u, &bank0}, {1u, &bank1}}, unknown) ||
        (!unknown && !upperChipRepeats(walk, mapper, headerSize, found, holds)))
        return false;
    if (unknown || holds) {
        found.kind = unknown ? SizeFinding::Unknown : found.kind;
        return true;
    }
    for (std::uint32_t k = 2; k * kChunk < most; k <<= 1) {
        if (!walk.takeAll(mapper, {{k, &at}, {k + 1, &next}}, unknown))
            return false;
        if (unknown) {
            found.kind = SizeFinding::Unknown;
            return true;
        }
        const std::uint32_t end = k * kChunk;
        if (k == 2 && at->bytes == bank1->bytes && next->bytes == bank1->bytes && !oneByte(bank1->bytes)) {
            found = {headerSize <= 2 * kChunk ? SizeFinding::Header : SizeFinding::NoBanking, 2 * kChunk};
            return true;
        }
        if (at->bytes == bank0->bytes && next->bytes == bank1->bytes) {
            if (end >= headerSize) {
                found = {end == headerSize ? SizeFinding::Header : SizeFinding::Past, end};
                return true;
            }
            found = {SizeFinding::Mirror, end};
            return confirmMirror(walk, mapper, headerSize, found);
        }
        if (oneByte(at->bytes) && oneByte(next->bytes) && at->bytes.front() == next->bytes.front()) {
            found = end >= headerSize ? SizeFinding{end == headerSize ? SizeFinding::Header : SizeFinding::Past, end}
                                      : SizeFinding{SizeFinding::Empty, end};
            return true;
        }
    }
    // Data up to the controller's last bank: the ROM is that large (a header that says more
    // names banks the controller can not switch).
    if (most != headerSize)
        found = {most > headerSize ? SizeFinding::Past : SizeFinding::Controller, most};
    return true;
}

// An MBC1 multicart shows a second game's header (logo and a header checksum that holds) at
// 0x0100 of bank 0x10 when that bank is selected with its wiring; an ordinary MBC1 board then
// shows bank 0x30, or bank 0 again on a ROM of 256 KiB, which is the same header. False: the
// walk stopped.
bool probeMulticart(BankWalk &walk, const std::uint8_t *bank0, bool &multicart)
{
    multicart = false;
    const GbBankRead *game = walk.take(0x10, GbMapper::Mbc1Multicart);
    if (!game)
        return false;
    if (!game->agreed)
        return true;
    const GbHeader second = gb_decode_header(game->bytes.data());
    multicart = second.logoOk && second.headerChecksumOk() &&
                !std::equal(game->bytes.begin() + 0x100, game->bytes.begin() + kGbHeaderEnd, bank0 + 0x100);
    return true;
}

constexpr std::uint32_t kMulticartSize = 0x100000;

// The analysis waits for a read; after a failed one it never comes.
GbAnalysis &stopped(const GbProbe &p, GbAnalysis &a)
{
    if (p.failed) {
        a.need = {GbNeed::Failed};
        a.outcome = GbAnalysis::ReadFailed;
    }
    return a;
}

// The size proposed from what the probe found, and what supports it.
void decideRomSize(GbAnalysis &a)
{
    const GbHeader &h = a.header;
    const SizeFinding::Kind kind = a.finding.kind;
    a.romSize = a.finding.size;
    // A repetition the global checksum does not confirm, or one byte inside the header's size:
    // the header's size is read, and the dump decides.
    if (kind == SizeFinding::Whole || kind == SizeFinding::Undecided || kind == SizeFinding::Empty)
        a.romSize = h.romSize;
    // Never more than the controller switches: banks past it show lower ones again.
    if (a.mapper != GbMapper::None && a.mapper != GbMapper::Mmm01)
        a.romSize = std::min(a.romSize, mostBanks(a.mapper) * kChunk);
    const bool probed = kind == SizeFinding::Mirror || kind == SizeFinding::NoBanking || kind == SizeFinding::Past ||
                        kind == SizeFinding::Controller;
    a.romSizeSource = probed ? SettingSource::Probe : SettingSource::Header;
    using E = GbAnalysis;
    a.evidence = a.multicart                          ? E::MulticartHeader
                 : kind == SizeFinding::Mirror        ? E::ShowsAgain
                 : kind == SizeFinding::NoBanking     ? E::SwitchesNothing
                 : kind == SizeFinding::Past          ? E::GoesOnPast
                 : kind == SizeFinding::Controller    ? E::ControllerMost
                                                      : E::HeaderCode;
    a.doubt = kind == SizeFinding::Whole       ? E::ChecksumCountsAll
              : kind == SizeFinding::Undecided ? E::ChecksumFitsNeither
              : kind == SizeFinding::Empty     ? E::OneByteInside
                                               : E::NoDoubt;
}

} // namespace

GbAnalysis gb_analyse(const GbProbe &p)
{
    GbAnalysis a;
    if (!p.headerRead || p.header.size() < kGbHeaderEnd)
        return a; // ReadFailed
    if (!p.headerAgreed) {
        a.outcome = GbAnalysis::ReadsDisagree;
        return a;
    }
    // A slot where no Game Boy cartridge answers reads all 0xFF (or 0x00); garbage fails both
    // checks the boot ROM makes. A header that passes one of them is shown, with a note.
    const std::uint8_t *block = p.header.data();
    a.header = gb_decode_header(block);
    const GbHeader &h = a.header;
    if (reads_blank(block, p.header.size()) || (!h.logoOk && !h.headerChecksumOk())) {
        a.outcome = GbAnalysis::NoCartridge;
        return a;
    }
    // What the board shows.
    BankWalk walk(p, a.need);
    a.mapper = h.mapper;
    if (a.mapper == GbMapper::Mbc1 && !probeMulticart(walk, block, a.multicart))
        return stopped(p, a);
    if (a.multicart)
        a.mapper = GbMapper::Mbc1Multicart;
    a.finding = {SizeFinding::Header, a.multicart ? kMulticartSize : h.romSize};
    if (!a.multicart && a.mapper != GbMapper::None && a.mapper != GbMapper::Mmm01 &&
        !probeSize(walk, a.mapper, h.romSizeKnown ? h.romSize : 0, a.finding))
        return stopped(p, a);
    if (a.finding.kind == SizeFinding::Unknown) {
        a.outcome = GbAnalysis::ReadsDisagree;
        return a;
    }
    // The probes leave banks switched: the cartridge is started afresh, as a dump finds it.
    if (!p.restarted) {
        a.need = {GbNeed::Restart};
        return stopped(p, a);
    }
    a.outcome = GbAnalysis::Header;
    decideRomSize(a);
    return a;
}

namespace {

// The lines that say what the probe found against the header's size.
void reportFinding(InfoThread &w, const GbAnalysis &a)
{
    const GbHeader &h = a.header;
    const SizeFinding &size = a.finding;
    switch (size.kind) {
    case SizeFinding::Header: break;
    case SizeFinding::Mirror:
        w.line(w.t("The cartridge shows its first %1 KB again above them: the ROM is %1 KB, not the %2 KB its header "
                   "says.")
                   .arg(size.size / 1024)
                   .arg(h.romSize / 1024));
        break;
    case SizeFinding::Whole:
        w.line(w.t("The cartridge shows its first %1 KB again above them, but its global checksum counts all %2 KB "
                   "the header says: the ROM holds itself twice or more.")
                   .arg(size.size / 1024)
                   .arg(h.romSize / 1024));
        break;
    case SizeFinding::Undecided:
        w.line(w.t("The cartridge shows its first %1 KB again above them, and its global checksum fits neither size: "
                   "the ROM may be %1 KB; the header's %2 KB are read, and the dump decides from what they show.")
                   .arg(size.size / 1024)
                   .arg(h.romSize / 1024));
        break;
    case SizeFinding::NoBanking:
        w.line(w.t("The bank registers switch nothing: only 32 KB answer, not the %1 KB the header says.")
                   .arg(h.romSize / 1024));
        break;
    case SizeFinding::Unknown: break; // said above
    case SizeFinding::Past:
        w.line(w.t("The cartridge holds more than the %1 KB its header says: it repeats, or nothing answers, only "
                   "from %2 KB on. The ROM is %2 KB.")
                   .arg(h.romSizeKnown ? h.romSize / 1024 : 0)
                   .arg(size.size / 1024));
        break;
    case SizeFinding::Controller:
        w.line(w.t("The header says %1 KB, but its controller switches %2 KB at most: %2 KB are read.")
                   .arg(h.romSize / 1024)
                   .arg(size.size / 1024));
        break;
    case SizeFinding::Empty:
        w.line(w.t("Nothing but one byte answers from %1 KB on, inside the %2 KB the header says: the ROM's own "
                   "padding, or an empty bus. The header's %2 KB are read, and the dump decides.")
                   .arg(size.size / 1024)
                   .arg(h.romSize / 1024));
        break;
    }
}

// The ROM size proposed and what supports it.
void reportRomSize(InfoThread &w, const GbAnalysis &a, std::uint8_t sizeCode)
{
    w.preset(RomSizeField, int(a.romSize), a.romSizeSource);
    const QString code = QStringLiteral("0x%1").arg(sizeCode, 2, 16, QLatin1Char('0'));
    switch (a.evidence) {
    case GbAnalysis::MulticartHeader:
        w.evidence("a second game's header at 0x40104: an MBC1 multicart of four 256 KB games");
        break;
    case GbAnalysis::ShowsAgain: w.evidence("probe: the first %1 show again above them", {size_text(a.romSize)}); break;
    case GbAnalysis::SwitchesNothing: w.evidence("probe: the bank registers switch nothing, only 32 KB answer"); break;
    case GbAnalysis::GoesOnPast:
        w.evidence("probe: the ROM goes on past the header's size code %1 up to %2", {code, size_text(a.romSize)});
        break;
    case GbAnalysis::ControllerMost:
        w.evidence("the controller switches %1 at most, less than the header's size code %2", {size_text(a.romSize), code});
        break;
    case GbAnalysis::HeaderCode: w.evidence("the header's ROM size code %1", {code}); break;
    }
    switch (a.doubt) {
    case GbAnalysis::NoDoubt: break;
    case GbAnalysis::ChecksumCountsAll: w.evidence("the global checksum counts the whole of it"); break;
    case GbAnalysis::ChecksumFitsNeither:
        w.evidence("unconfirmed: the ROM repeats and the global checksum fits neither size");
        break;
    case GbAnalysis::OneByteInside:
        w.evidence("unconfirmed: one byte answers from the middle of it on (padding, or an empty bus)");
        break;
    }
}

void report(InfoThread &w, const GbAnalysis &a, const std::uint8_t *block, const DeviceFault &fault)
{
    switch (a.outcome) {
    case GbAnalysis::ReadFailed: return w.readFailed(fault);
    case GbAnalysis::ReadsDisagree: return w.readsDisagree();
    case GbAnalysis::NoCartridge:
        return w.unidentified("No Game Boy cartridge answers: check that it is seated and that GB/GBC is the console "
                              "selected.");
    case GbAnalysis::Header: break;
    }
    const GbHeader &h = a.header;
    if (!h.logoOk) {
        w.say("Can not detect gameboy logo.");
        w.say("Maybe it's not a standard cartridge.");
        w.line(QStringLiteral("\r\n"));
    }
    w.say("--GB/GBC Cartridge information--");
    w.named(h.title, h.color ? QStringLiteral("gbc") : QString());
    w.line(w.t("Title: ") + h.title);
    if (!h.typeKnown)
        w.line(w.t("The cartridge type 0x%1 is none this program knows: it is read as MBC5, which may not be how "
                   "its board switches banks.")
                   .arg(h.cartType, 2, 16, QLatin1Char('0')));
    if (a.mapper == GbMapper::Mmm01)
        w.say("MMM01 multi-game cartridge: its banks can not be read yet, so it can not be dumped.");
    if (a.multicart)
        w.say("A second game's header lies at 0x40104: an MBC1 multicart of four 256 KB games, read with its own "
              "wiring.");
    w.preset(MmcField, int(a.mapper), a.multicart ? SettingSource::Probe : SettingSource::Header);
    w.line(w.t("ROM SIZE: ") + QString::number(h.romSize / 1024) + w.t(" KB"));
    reportFinding(w, a);
    reportRomSize(w, a, block[kRomCodeAt]);
    if (!h.ramKnown) {
        // No size to propose: the setting stays as it was.
        w.line(w.t("RAM SIZE: ") + w.t("unknown code 0x%1").arg(h.ramCode, 2, 16, QLatin1Char('0')));
    } else {
        if (h.ramSize == 0 || h.ramSize == 512)
            w.line(w.t("RAM SIZE: ") + QString::number(h.ramSize) + w.t(" Bytes"));
        else
            w.line(w.t("RAM SIZE: ") + QString::number(h.ramSize / 1024) + w.t(" KBytes"));
        w.preset(RamSizeField, int(h.ramSize));
    }
    if (!h.headerChecksumOk())
        w.line(w.t("The header checksum does not match (the header holds 0x%1, its bytes give 0x%2): a real "
                   "console would not start this cartridge (homebrew often leaves it unset).")
                   .arg(h.headerChecksum, 2, 16, QLatin1Char('0'))
                   .arg(h.headerChecksumComputed, 2, 16, QLatin1Char('0')));
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    GbProbe p;
    p.header.assign(kHeaderRead, 0);
    // Read until two reads agree: a header read once through dirty contacts could name another
    // size or board.
    p.headerRead = selectHandheld(io) && read_agreeing([&](std::uint8_t *dst) { return io.read(0, dst, kHeaderRead); },
                                                       p.header.data(), kHeaderRead, p.headerAgreed);
    GbAnalysis a = gb_analyse(p);
    if (p.headerRead && p.headerAgreed)
        w.identifiedBy(p.header.data(), p.header.size());
    // All reads first: nothing is logged or proposed before the board has shown what it holds.
    while (a.need.kind != GbNeed::Nothing && a.need.kind != GbNeed::Failed) {
        fetch(io, a.need, p);
        a = gb_analyse(p);
    }
    report(w, a, p.header.data(), io.fault());
}

// MMM01 boards are refused: read as another controller they give a wrong image.
bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    if (readerOf(settings.mapper.gb().value_or(GbMapper::Mmm01)) == Reader::Refused) {
        w.say("MMM01 cartridges can not be dumped yet: nothing was read and no file was written.");
        return job.refuse();
    }
    return selectHandheld(job);
}

// Every chunk is one 16 KiB bank. Progress is reported after each chunk, at its end.
ChunkPlan plan(const DumpSettings &settings, std::uint32_t a)
{
    return gb_bank_plan(settings.mapper.gb().value_or(GbMapper::Mmm01), a);
}

} // namespace

std::optional<MapperId> gb_mapper_named(const QString &name)
{
    const std::string typed = name.toStdString();
    for (const Alias &a : kAliases)
        if (same_name(typed, a.name))
            return MapperId(a.type);
    return std::nullopt;
}

const std::vector<GbMapperInfo> &gb_mappers()
{
    static const std::vector<GbMapperInfo> infos = [] {
        std::vector<GbMapperInfo> out;
        for (const MapperRow &row : kMappers)
            out.push_back(row.info);
        return out;
    }();
    return infos;
}

GbHeader gb_decode_header(const std::uint8_t *cart)
{
    GbHeader h;
    h.logoOk = std::equal(std::begin(kLogo), std::end(kLogo), cart + kLogoAt);
    h.headerChecksum = cart[kHeaderChecksumAt];
    h.headerChecksumComputed = headerChecksum(cart);
    // A Game Boy Color cartridge sets bit 7 of 0x0143, the title's last byte: its title is
    // 15 bytes long.
    h.color = (cart[kColorFlagAt] & 0x80) != 0;
    const std::uint8_t *title = cart + kTitleAt;
    const std::uint8_t *end = std::find(title, title + (h.color ? kTitleLength - 1 : kTitleLength), 0);
    h.title = QString::fromUtf8(reinterpret_cast<const char *>(title), int(end - title));
    h.cartType = cart[kTypeAt];
    const TypeRow *type = typeRow(h.cartType);
    h.typeKnown = type != nullptr;
    h.typeName = type ? type->name : nullptr;
    h.mapper = type ? type->mapper : kOtherType;
    const SizeRow *rom = sizeRow(std::begin(kRomSizes), std::end(kRomSizes), cart[kRomCodeAt]);
    h.romSize = rom ? rom->bytes : kOtherRomSize;
    h.romSizeKnown = rom != nullptr;
    const SizeRow *ram = sizeRow(std::begin(kRamSizes), std::end(kRamSizes), cart[kRamCodeAt]);
    h.ramCode = cart[kRamCodeAt];
    h.ramKnown = ram != nullptr;
    h.ramSize = ram ? ram->bytes : 0;
    return h;
}

bool gb_checksum_at(const std::uint8_t *image, std::size_t size)
{
    const std::vector<ImageChecksum> sums = gb_check_image(image, size);
    return sums.size() == 2 && sums[1].agrees();
}

std::vector<ImageChecksum> gb_check_image(const std::uint8_t *image, std::size_t size)
{
    if (size < kGbHeaderEnd)
        return {};
    // Every byte but the two of the sum itself.
    const std::uint16_t global =
        std::uint16_t(byte_sum(image, size) - image[kGlobalChecksumAt] - image[kGlobalChecksumAt + 1]);
    const std::uint16_t stored = std::uint16_t(image[kGlobalChecksumAt] << 8 | image[kGlobalChecksumAt + 1]);
    return {{"header checksum", image[kHeaderChecksumAt], headerChecksum(image)}, {"global checksum", stored, global}};
}

ChunkPlan gb_bank_plan(GbMapper mapper, std::uint32_t a)
{
    const Reader reader = readerOf(mapper);
    const std::uint32_t bank = a >> 14;
    ChunkPlan plan;
    plan.length = kChunk;
    for (const BankRule &rule : kBankRules) {
        if (rule.reader != reader || (bank & rule.mask) != rule.match)
            continue;
        switch (rule.window) {
        case Window::Linear:
            plan.address = a & 0xFFFF;
            break;
        case Window::Fixed:
            plan.address = a & 0x3FFF;
            break;
        case Window::Switchable:
            plan.address = 0x4000 | (a & 0x3FFF);
            break;
        }
        appendWrites(plan.before, rule.before, bank);
        appendWrites(plan.after, rule.after, bank);
        break;
    }
    return plan;
}

ConsoleDescriptor gb_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleGb;
    c.title = "GB/GBC";
    c.icon = ":/images/gb.png";
    c.extension = "gb";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "GB Rom (*.gb);;GBC Rom (*.gbc)");
    c.fields[MmcField] = {caption::kMbc, mapperOptions()};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizeOptions};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizeOptions};
    c.dumpTakesMmcType = true;
    c.mapperNamed = gb_mapper_named;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = plan;
    c.driver.bus = {gbWrite, nullptr};
    c.driver.checkImage = gb_check_image;
    // Past its ROM a board's bank lines wrap: lower banks again (on other boards nothing
    // answers there). ROMs are powers of two, 8 MiB at most. The global checksum counts the
    // whole ROM.
    c.driver.tail = {true, nullptr, nullptr, 0x800000};
    c.driver.checksumAt = gb_checksum_at;
    c.driver.headerSize = [](const std::uint8_t *image, std::size_t size) {
        const GbHeader h = size < kGbHeaderEnd ? GbHeader() : gb_decode_header(image);
        return h.romSizeKnown ? h.romSize : 0u;
    };
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId) {
        if (size < kGbHeaderEnd)
            return HeaderFields{};
        const GbHeader h = gb_decode_header(image);
        QString mapper = QString::number(int(h.mapper));
        for (const GbMapperInfo &m : gb_mappers())
            if (m.type == h.mapper)
                mapper = QString::fromLatin1(m.text);
        return HeaderFields{{"Title", h.title},
                            {"Game Boy Color", h.color ? QStringLiteral("yes") : QStringLiteral("no")},
                            {"Cartridge type", QStringLiteral("0x%1 (%2)").arg(image[kTypeAt], 2, 16, QLatin1Char('0')).arg(mapper)},
                            {"ROM size", QStringLiteral("%1 KB").arg(h.romSize >> 10)},
                            {"RAM size", h.ramKnown ? QStringLiteral("%1 bytes").arg(h.ramSize) : unknownRamCode(h.ramCode)},
                            {"Logo", h.logoOk ? QStringLiteral("as the boot ROM wants it") : QStringLiteral("differs")}};
    };
    c.infoContext = "gbcThreadInfo";
    c.dumpContext = "gbcThreadDump";
    c.makeInfo = make_worker<gbcThreadInfo, InfoThread>;
    c.makeDump = make_worker<gbcThreadDump, DumpThread>;
    return c;
}
