// SPDX-License-Identifier: GPL-3.0-or-later
// Game Boy: cartridge space 0x0000..0x7FFF, bank 0 at 0x0000 and the switchable bank at
// 0x4000; above 0x7FFF nothing answers in the window. The battery-backed RAM at 0xA000..0xBFFF
// takes writes once its enable register (0x0000..0x1FFF) holds 0x0A in its low four bits. Each memory bank
// controller is one row of kChips: which addresses reach which of its registers, how many
// bits each keeps, and how the registers make the bank numbers.
//
//   MBC1: 5-bit bank register at 0x2000..0x3FFF whose 0 reads as 1 (so banks 0x20, 0x40 and
//     0x60 never show at 0x4000), 2-bit register at 0x4000..0x5FFF for bank bits 5..6, mode
//     register at 0x6000..0x7FFF: in mode 1 the 2-bit register also drives 0x0000..0x3FFF.
//   MBC2: only 0x0000..0x3FFF decode, and address bit 8 picks the register: clear for RAM
//     enable, set for the 4-bit ROM bank (0 reads as 1).
//   MBC3: 7-bit bank at 0x2000..0x3FFF, 0 reads as 1.
//   MBC5: bank bits 0..7 at 0x2000..0x2FFF, bit 8 at 0x3000..0x3FFF; 0 stays 0.
//   MBC1 multicart: an MBC1 whose bank lines are wired one place lower on a 1 MiB board: only
//     bits 0..3 of the 5-bit register reach the ROM (its 0-reads-as-1 test still looks at all
//     five), and the 2-bit register gives bank bits 4..5, so each 256 KiB game has its own bank 0.
//   MMM01: a multi-game controller. Until its menu maps a game it shows the last 32 KiB of the
//     ROM at 0x0000..0x7FFF (where the menu and its header lie). Only that power-on state is
//     modelled: writes change nothing here.
#include "sim/bus.h"

#include <array>

namespace sim {
namespace {

constexpr std::uint32_t kBankSize = 0x4000;
constexpr std::uint32_t kRomEnd = 0x8000;

enum Reg : std::uint8_t { kRamEnable, kLow, kHigh, kMode, kRamBank, kRegCount };

struct Register {
    std::uint16_t mask;
    std::uint16_t match; // (address & mask) == match
    Reg reg;
    std::uint8_t bits;   // value & bits is kept
};

struct ChipRow {
    Board board;
    std::array<Register, 5> registers;
    std::uint8_t registerCount;
    std::uint8_t highShift; // where the high register's bits go in the bank number (0: not a bank register)
    bool zeroMeansOne;      // a low register of 0 selects bank 1
    bool modeMapsBank0;     // banking mode 1 puts the high bits on 0x0000..0x3FFF too
    std::uint8_t lowAtPowerOn;
    std::uint32_t ramSize;  // save RAM bytes (the MBC2's 512 are four bits wide)
    std::uint8_t lowWired = 0xFF; // the bits of the low register that reach the ROM
};

const ChipRow kChips[] = {
    {Board::GbMbc1,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xE000, 0x2000, kLow, 0x1F}, {0xE000, 0x4000, kHigh, 0x03},
       {0xE000, 0x6000, kMode, 0x01}}},
     4, 5, true, true, 0, 0x8000},
    {Board::GbMbc2, {{{0xC100, 0x0000, kRamEnable, 0x0F}, {0xC100, 0x0100, kLow, 0x0F}}}, 2, 0, true, false, 0, 0x200},
    {Board::GbMbc3,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xE000, 0x2000, kLow, 0x7F}, {0xE000, 0x4000, kRamBank, 0x0F}}},
     3, 0, true, false, 0, 0x8000},
    {Board::GbMbc5,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xF000, 0x2000, kLow, 0xFF}, {0xF000, 0x3000, kHigh, 0x01},
       {0xE000, 0x4000, kRamBank, 0x0F}}},
     4, 8, false, false, 1, 0x20000},
    {Board::GbMbc1Multicart,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xE000, 0x2000, kLow, 0x1F}, {0xE000, 0x4000, kHigh, 0x03},
       {0xE000, 0x6000, kMode, 0x01}}},
     4, 4, true, true, 0, 0, 0x0F},
};
constexpr std::uint8_t kRamEnableValue = 0x0A;
constexpr std::uint32_t kRamStart = 0xA000, kRamEnd = 0xC000, kRamBankSize = 0x2000;

class GbBus : public CartBus {
public:
    GbBus(const Cartridge &cart, const ChipRow *chip)
        : CartBus(cart), chip_(chip), mmm01_(cart.board == Board::GbMmm01 && cart.rom.size() >= kRomEnd)
    {
        if (chip_)
            ram_.assign(chip_->ramSize, 0x00);
        powerOn();
    }

    std::vector<std::uint8_t> *saveRam() override { return chip_ && !ram_.empty() ? &ram_ : nullptr; }

    void powerOn() override
    {
        regs_.fill(0);
        if (chip_)
            regs_[kLow] = chip_->lowAtPowerOn;
    }

    void write(std::uint32_t address, std::uint8_t value) override
    {
        if (!chip_)
            return;
        if (address >= kRamStart && address < kRamEnd) {
            if (regs_[kRamEnable] == kRamEnableValue)
                writeRam(address - kRamStart, value);
            return;
        }
        if (address >= kRomEnd)
            return;
        for (std::size_t i = 0; i < chip_->registerCount; ++i) {
            const Register &r = chip_->registers[i];
            if ((address & r.mask) == r.match) {
                regs_[r.reg] = value & r.bits;
                if (r.reg == kRamEnable && regs_[kRamEnable] == kRamEnableValue)
                    countSaveRamEnable();
                return;
            }
        }
    }

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kRomEnd)
            return nothing(~std::uint64_t(0) - offset);
        if (mmm01_)
            return rom(romSize() - kRomEnd + offset, kRomEnd - offset);
        const std::uint32_t within = std::uint32_t(offset % kBankSize);
        const std::uint32_t bank = offset < kBankSize ? lowerBank() : upperBank();
        return rom(std::uint64_t(bank) * kBankSize + within, kBankSize - within);
    }

private:
    std::uint32_t high() const { return chip_->highShift ? std::uint32_t(regs_[kHigh]) << chip_->highShift : 0; }

    std::uint32_t lowerBank() const
    {
        if (chip_ && chip_->modeMapsBank0 && regs_[kMode])
            return high();
        return 0;
    }

    std::uint32_t upperBank() const
    {
        if (!chip_)
            return 1; // ROM only: 32 KiB straight through
        std::uint32_t low = regs_[kLow];
        if (low == 0 && chip_->zeroMeansOne)
            low = 1;
        return high() | (low & chip_->lowWired);
    }

    // The MBC2 keeps 512 four-bit cells, repeated through the range; the others bank their
    // RAM in 8 KiB (the MBC1 by its upper register in banking mode 1).
    void writeRam(std::uint32_t within, std::uint8_t value)
    {
        if (ram_.empty())
            return;
        if (chip_->board == Board::GbMbc2) {
            ram_[within % chip_->ramSize] = value & 0x0F;
            return;
        }
        const std::uint32_t bank = chip_->modeMapsBank0 ? (regs_[kMode] ? regs_[kHigh] : 0) : regs_[kRamBank];
        ram_[(bank * kRamBankSize + within) % chip_->ramSize] = value;
    }

    const ChipRow *chip_;
    const bool mmm01_;
    std::array<std::uint8_t, kRegCount> regs_{};
    std::vector<std::uint8_t> ram_;
};

} // namespace

std::unique_ptr<CartBus> make_gb_bus(const Cartridge &cart)
{
    for (const ChipRow &chip : kChips)
        if (chip.board == cart.board)
            return std::make_unique<GbBus>(cart, &chip);
    return std::make_unique<GbBus>(cart, nullptr);
}

} // namespace sim
