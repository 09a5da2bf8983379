// SPDX-License-Identifier: GPL-3.0-or-later
// MSX: the cartridge slot, CPU addresses 0x0000..0xFFFF. Every mapper is one row of kBoards:
// the pages it shows (8 or 16 KiB each, with the bank each holds at power-on), the addresses
// it decodes as bank registers, and how it turns a written value into a bank. A write that
// lands anywhere else changes nothing. Plain ROMs have no registers; where they sit is read
// from their 'AB' header, as the BIOS finds them.
#include "sim/bus.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr std::uint32_t kSlotEnd = 0x10000;
constexpr int kUnmapped = -1;

struct Page {
    std::uint16_t base;
    int bank; // at power-on; kUnmapped where the board puts nothing
};
// A register answers a write whose address satisfies (address & mask) == match.
struct Register {
    std::uint16_t mask;
    std::uint16_t match;
    std::uint8_t page; // index into the row's pages
};
// The battery-backed SRAM of the boards that have one, and how each lets it into view:
//   Ascii8: 8 KiB. A value with the bit just above the ROM's bank lines (0x10 for 128 KiB,
//     0x20 for 256 KiB, ...) puts it in the page of the register written, but only the
//     registers of the pages at 0x8000 and 0xA000 have that select line; there it is also
//     written. The registers of 0x4000 and 0x6000 take only ROM banks.
//   Ascii16: 2 KiB, repeated through its 16 KiB page. The value 0x10 puts it in the page of
//     the register written: read only at 0x4000, read and written at 0x8000.
//   GameMaster2: 8 KiB. Bit 4 of a value puts a 4 KiB half of it (bit 5 picks which) in both
//     halves of the register's 8 KiB page; it takes writes at 0xB000..0xBFFF while the
//     register of 0xA000 has it selected.
//   FmPac: 8 KiB at 0x4000..0x5FFD, read and written once 0x4D is at 0x5FFE and 0x69 at 0x5FFF.
enum class Sram : std::uint8_t { None, Ascii8, Ascii16, GameMaster2, FmPac };

struct BoardRow {
    Board board;
    std::uint32_t pageSize;
    std::array<Page, 4> pages;
    std::uint8_t pageCount;
    std::array<Register, 4> registers;
    std::uint8_t registerCount;
    int (*bankOf)(std::uint8_t value); // nullptr: the value is the bank
    Sram sram;
};

int lowTwoBits(std::uint8_t v) { return v & 0x03; }
int lowFourBits(std::uint8_t v) { return v & 0x0F; }
// R-Type: seven bank lines, but bit 3 only counts when bit 4 is clear (banks 0x00..0x0F, 0x10..0x17).
int rTypeBank(std::uint8_t v) { return (v & 0x10) ? (v & 0x17) : (v & 0x0F); }
// Cross Blaim: two bits; banks 1..3 for the upper page, and 0 selects bank 1 as well.
int crossBlaimBank(std::uint8_t v) { return (v & 0x03) ? (v & 0x03) : 1; }

constexpr std::uint16_t kExact = 0xFFFF;

const BoardRow kBoards[] = {
    // MSX-DOS 2 cartridge: one 16 KiB page at 0x4000; its register answers 0x6000 only.
    {Board::MsxDos2, 0x4000, {{{0x4000, 0}}}, 1, {{{kExact, 0x6000, 0}}}, 1, lowTwoBits, Sram::None},
    // Konami with SCC: four 8 KiB pages, each switched by writes to 0x?000..0x?7FF inside it.
    {Board::MsxKonamiScc, 0x2000, {{{0x4000, 0}, {0x6000, 1}, {0x8000, 2}, {0xA000, 3}}}, 4,
     {{{0xF800, 0x5000, 0}, {0xF800, 0x7000, 1}, {0xF800, 0x9000, 2}, {0xF800, 0xB000, 3}}}, 4, nullptr, Sram::None},
    // Konami without SCC: 0x4000 fixed to bank 0; a write anywhere in a switchable 8 KiB page
    // (the board decodes A13..A15 only) switches that page.
    {Board::MsxKonami, 0x2000, {{{0x4000, 0}, {0x6000, 1}, {0x8000, 2}, {0xA000, 3}}}, 4,
     {{{0xE000, 0x6000, 1}, {0xE000, 0x8000, 2}, {0xE000, 0xA000, 3}}}, 3, nullptr, Sram::None},
    // ASCII 8 KiB: four 8 KiB pages at 0x4000..0xBFFF, registers 0x6000/0x6800/0x7000/0x7800.
    {Board::MsxAscii8, 0x2000, {{{0x4000, 0}, {0x6000, 0}, {0x8000, 0}, {0xA000, 0}}}, 4,
     {{{0xF800, 0x6000, 0}, {0xF800, 0x6800, 1}, {0xF800, 0x7000, 2}, {0xF800, 0x7800, 3}}}, 4, nullptr, Sram::None},
    // ASCII 16 KiB: two 16 KiB pages, registers 0x6000..0x67FF and 0x7000..0x77FF.
    {Board::MsxAscii16, 0x4000, {{{0x4000, 0}, {0x8000, 0}}}, 2,
     {{{0xF800, 0x6000, 0}, {0xF800, 0x7000, 1}}}, 2, nullptr, Sram::None},
    // Game Master 2: 0x4000 fixed; registers at 0x6000/0x8000/0xA000 (A12 clear); bit 4 of
    // the value selects the SRAM, bits 0..3 the ROM bank.
    {Board::MsxGameMaster2, 0x2000, {{{0x4000, 0}, {0x6000, 1}, {0x8000, 2}, {0xA000, 3}}}, 4,
     {{{0xF000, 0x6000, 1}, {0xF000, 0x8000, 2}, {0xF000, 0xA000, 3}}}, 3, lowFourBits, Sram::GameMaster2},
    // ASCII 8 KiB with 8 KiB SRAM: the bit just above the ROM's bank lines selects the SRAM.
    {Board::MsxAscii8Sram, 0x2000, {{{0x4000, 0}, {0x6000, 0}, {0x8000, 0}, {0xA000, 0}}}, 4,
     {{{0xF800, 0x6000, 0}, {0xF800, 0x6800, 1}, {0xF800, 0x7000, 2}, {0xF800, 0x7800, 3}}}, 4, nullptr, Sram::Ascii8},
    // ASCII 16 KiB with 2 KiB SRAM: the value 0x10 selects the SRAM (those boards hold 128 KiB).
    {Board::MsxAscii16Sram, 0x4000, {{{0x4000, 0}, {0x8000, 0}}}, 2,
     {{{0xF800, 0x6000, 0}, {0xF800, 0x7000, 1}}}, 2, nullptr, Sram::Ascii16},
    // R-Type: 0x4000 fixed to bank 0x17 (the last 16 KiB of its 384 KiB); 0x7000..0x7FFF
    // switches 0x8000.
    {Board::MsxRType, 0x4000, {{{0x4000, 0x17}, {0x8000, 0}}}, 2, {{{0xF000, 0x7000, 1}}}, 1, rTypeBank, Sram::None},
    // Konami's mah-jong cartridge: the Konami 8 KiB mapper; its sound DAC sits at 0x5000 and
    // switches nothing.
    {Board::MsxKonamiMahjong2, 0x2000, {{{0x4000, 0}, {0x6000, 1}, {0x8000, 2}, {0xA000, 3}}}, 4,
     {{{0xE000, 0x6000, 1}, {0xE000, 0x8000, 2}, {0xE000, 0xA000, 3}}}, 3, nullptr, Sram::None},
    // FM-PAC: 64 KiB in one 16 KiB page at 0x4000, bank register at 0x7FF7, and 8 KiB of SRAM.
    {Board::MsxFmPac, 0x4000, {{{0x4000, 0}}}, 1, {{{kExact, 0x7FF7, 0}}}, 1, lowTwoBits, Sram::FmPac},
    // Super Load Runner: one page at 0x8000, switched by any write to 0x0000..0x3FFF (the
    // board watches the bus, whichever slot the CPU writes to).
    {Board::MsxSuperLoadRunner, 0x4000, {{{0x8000, 0}}}, 1, {{{0xC000, 0x0000, 0}}}, 1, nullptr, Sram::None},
    // Synthesizer: 32 KiB at 0x4000..0xBFFF, no mapper (its DAC writes switch nothing).
    {Board::MsxSynthesizer, 0x4000, {{{0x4000, 0}, {0x8000, 1}}}, 2, {}, 0, nullptr, Sram::None},
    // Cross Blaim: 0x4000 fixed to bank 0; 0x4045 picks bank 1..3 for 0x8000.
    {Board::MsxCrossBlaim, 0x4000, {{{0x4000, 0}, {0x8000, 1}}}, 2, {{{kExact, 0x4045, 1}}}, 1, crossBlaimBank, Sram::None},
    // Disk interface ROM: 16 KiB that the interface decodes on A0..A13 only, so it shows in
    // every page of the slot (the controller registers at 0x7FF8.. are not modelled).
    {Board::MsxDiskRom, 0x4000, {{{0x0000, 0}, {0x4000, 1}, {0x8000, 2}, {0xC000, 3}}}, 4, {}, 0, nullptr, Sram::None},
    // Korean 80-in-1: four 8 KiB pages, registers 0x4000..0x4003.
    {Board::MsxKorean80in1, 0x2000, {{{0x4000, 0}, {0x6000, 1}, {0x8000, 2}, {0xA000, 3}}}, 4,
     {{{kExact, 0x4000, 0}, {kExact, 0x4001, 1}, {kExact, 0x4002, 2}, {kExact, 0x4003, 3}}}, 4, nullptr, Sram::None},
    // Korean 126-in-1: two 16 KiB pages, registers 0x4000 and 0x4001.
    {Board::MsxKorean126in1, 0x4000, {{{0x4000, 0}, {0x8000, 1}}}, 2,
     {{{kExact, 0x4000, 0}, {kExact, 0x4001, 1}}}, 2, nullptr, Sram::None},
};

// Where a ROM without mapper sits: the 16 KiB page that holds its 'AB' header is the one its
// start address (init, else statement, else BASIC text) points into. 8 KiB ROMs repeat in
// their 16 KiB page, as the boards leave A13 unconnected. Without a header: 0x4000, and a
// ROM of more than 32 KiB starts at 0x0000.
std::uint32_t plainBase(const std::vector<std::uint8_t> &rom)
{
    auto word = [&](std::size_t at) { return std::uint32_t(rom[at] | (rom[at + 1] << 8)); };
    for (std::size_t header = 0; header + 0x10 <= rom.size() && header < 0x8000; header += 0x4000) {
        if (rom[header] != 'A' || rom[header + 1] != 'B')
            continue;
        std::uint32_t start = 0;
        for (std::size_t field : {2, 4, 8})
            if ((start = word(header + field)) != 0)
                break;
        const std::uint32_t page = start ? (start & 0xC000) : 0x4000;
        if (page >= header)
            return page - std::uint32_t(header);
    }
    return rom.size() > 0x8000 ? 0x0000 : 0x4000;
}

BoardRow plainRow(const std::vector<std::uint8_t> &rom)
{
    BoardRow row{Board::MsxPlain, 0x4000, {}, 0, {}, 0, nullptr, Sram::None};
    const std::uint32_t base = plainBase(rom);
    for (std::uint32_t at = 0; at < rom.size() && base + at < kSlotEnd && row.pageCount < 4; at += 0x4000)
        row.pages[row.pageCount++] = {std::uint16_t(base + at), int(at / 0x4000)};
    return row;
}

class MsxBus : public CartBus {
public:
    MsxBus(const Cartridge &cart, const BoardRow &row) : CartBus(cart), row_(row)
    {
        std::uint32_t banks = 1;
        while (std::uint64_t(banks) * row_.pageSize < cart.rom.size())
            banks <<= 1;
        ascii8SramBit_ = banks;
        if (row_.sram != Sram::None)
            sram_.assign(row_.sram == Sram::Ascii16 ? 0x800 : 0x2000, 0x00);
        powerOn();
    }

    void powerOn() override
    {
        for (std::size_t i = 0; i < row_.pages.size(); ++i) {
            bank_[i] = row_.pages[i].bank;
            sramShown_[i] = false;
        }
        sramHalf_ = 0;
        gm2Writes_ = false;
        fmPacKey_ = {0, 0};
    }

    std::vector<std::uint8_t> *saveRam() override { return sram_.empty() ? nullptr : &sram_; }

    void write(std::uint32_t address, std::uint8_t value) override
    {
        if (writeSram(address, value))
            return;
        for (std::size_t i = 0; i < row_.registerCount; ++i) {
            const Register &r = row_.registers[i];
            if ((address & r.mask) != r.match)
                continue;
            sramShown_[r.page] = selectsSram(r.page, value);
            if (sramShown_[r.page])
                countSaveRamEnable();
            if (row_.sram == Sram::GameMaster2 && row_.pages[r.page].base == 0xA000)
                gm2Writes_ = sramShown_[r.page];
            if (sramShown_[r.page] && row_.sram == Sram::GameMaster2)
                sramHalf_ = (value & 0x20) ? 0x1000 : 0;
            bank_[r.page] = row_.bankOf ? row_.bankOf(value) : value;
            return;
        }
    }

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kSlotEnd)
            return nothing(~std::uint64_t(0) - offset);
        if (fmPacOpen() && offset >= kFmPacSramStart && offset < kFmPacSramEnd)
            return {sram_.data() + (offset - kFmPacSramStart), kFmPacSramEnd - offset};
        for (std::size_t i = 0; i < row_.pageCount; ++i) {
            const Page &p = row_.pages[i];
            if (offset < p.base || offset >= p.base + row_.pageSize)
                continue;
            const std::uint32_t within = std::uint32_t(offset - p.base);
            const std::uint32_t left = row_.pageSize - within;
            if (sramShown_[i])
                return sramRun(within, left);
            if (bank_[i] == kUnmapped)
                return nothing(left);
            return rom(std::uint64_t(bank_[i]) * row_.pageSize + within, left);
        }
        // Nothing here: up to the next page that starts above.
        std::uint64_t next = kSlotEnd;
        for (std::size_t i = 0; i < row_.pageCount; ++i)
            if (row_.pages[i].base > offset && row_.pages[i].base < next)
                next = row_.pages[i].base;
        return nothing(next - offset);
    }

private:
    static constexpr std::uint32_t kFmPacSramStart = 0x4000, kFmPacSramEnd = 0x5FFE;

    bool selectsSram(std::size_t page, std::uint8_t value) const
    {
        switch (row_.sram) {
        case Sram::None:
        case Sram::FmPac: return false;
        case Sram::Ascii8: return row_.pages[page].base >= 0x8000 && (value & ascii8SramBit_);
        case Sram::Ascii16: return value == 0x10;
        case Sram::GameMaster2: return value & 0x10;
        }
        return false;
    }

    // A write that lands in the SRAM (or the FM-PAC's key to it); false when it does not.
    bool writeSram(std::uint32_t address, std::uint8_t value)
    {
        switch (row_.sram) {
        case Sram::None: return false;
        case Sram::FmPac:
            if (address == 0x5FFE || address == 0x5FFF) {
                const bool was = fmPacOpen();
                fmPacKey_[address - 0x5FFE] = value;
                if (!was && fmPacOpen())
                    countSaveRamEnable();
                return true;
            }
            if (fmPacOpen() && address >= kFmPacSramStart && address < kFmPacSramEnd) {
                sram_[address - kFmPacSramStart] = value;
                return true;
            }
            return false;
        case Sram::GameMaster2:
            if (address >= 0xB000 && address < 0xC000) {
                if (gm2Writes_)
                    sram_[sramHalf_ | (address & 0x0FFF)] = value;
                return true;
            }
            return false;
        case Sram::Ascii8:
        case Sram::Ascii16:
            if (address < 0x8000 || address >= 0xC000)
                return false;
            for (std::size_t i = 0; i < row_.pageCount; ++i) {
                const Page &p = row_.pages[i];
                if (sramShown_[i] && address >= p.base && address < p.base + row_.pageSize) {
                    sram_[(address - p.base) % sram_.size()] = value;
                    return true;
                }
            }
            return false;
        }
        return false;
    }

    Run sramRun(std::uint32_t within, std::uint32_t left) const
    {
        const std::uint32_t size = row_.sram == Sram::GameMaster2 ? 0x1000 : std::uint32_t(sram_.size());
        const std::uint32_t at = within % size;
        return {sram_.data() + (row_.sram == Sram::GameMaster2 ? sramHalf_ : 0) + at, std::min(left, size - at)};
    }

    bool fmPacOpen() const { return row_.sram == Sram::FmPac && fmPacKey_[0] == 0x4D && fmPacKey_[1] == 0x69; }

    BoardRow row_;
    std::array<int, 4> bank_{};
    std::array<bool, 4> sramShown_{};
    std::uint32_t ascii8SramBit_ = 0;
    std::uint32_t sramHalf_ = 0;
    bool gm2Writes_ = false;
    std::array<std::uint8_t, 2> fmPacKey_{};
    std::vector<std::uint8_t> sram_;
};

} // namespace

std::unique_ptr<CartBus> make_msx_bus(const Cartridge &cart)
{
    for (const BoardRow &row : kBoards)
        if (row.board == cart.board)
            return std::make_unique<MsxBus>(cart, row);
    return std::make_unique<MsxBus>(cart, plainRow(cart.rom));
}

} // namespace sim
