// Game Boy: cartridge space 0x0000..0x7FFF, bank 0 at 0x0000 and the switchable bank at
// 0x4000; above 0x7FFF nothing answers (cartridge RAM stays disabled). Each memory bank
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
};

const ChipRow kChips[] = {
    {Board::GbMbc1,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xE000, 0x2000, kLow, 0x1F}, {0xE000, 0x4000, kHigh, 0x03},
       {0xE000, 0x6000, kMode, 0x01}}},
     4, 5, true, true, 0},
    {Board::GbMbc2, {{{0xC100, 0x0000, kRamEnable, 0x0F}, {0xC100, 0x0100, kLow, 0x0F}}}, 2, 0, true, false, 0},
    {Board::GbMbc3,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xE000, 0x2000, kLow, 0x7F}, {0xE000, 0x4000, kRamBank, 0x0F}}},
     3, 0, true, false, 0},
    {Board::GbMbc5,
     {{{0xE000, 0x0000, kRamEnable, 0x0F}, {0xF000, 0x2000, kLow, 0xFF}, {0xF000, 0x3000, kHigh, 0x01},
       {0xE000, 0x4000, kRamBank, 0x0F}}},
     4, 8, false, false, 1},
};

class GbBus : public CartBus {
public:
    GbBus(const Cartridge &cart, const ChipRow *chip) : CartBus(cart.rom), chip_(chip) { powerOn(); }

    void powerOn() override
    {
        regs_.fill(0);
        if (chip_)
            regs_[kLow] = chip_->lowAtPowerOn;
    }

    void write(std::uint32_t address, std::uint8_t value) override
    {
        if (!chip_ || address >= kRomEnd)
            return;
        for (std::size_t i = 0; i < chip_->registerCount; ++i) {
            const Register &r = chip_->registers[i];
            if ((address & r.mask) == r.match) {
                regs_[r.reg] = value & r.bits;
                return;
            }
        }
    }

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kRomEnd)
            return nothing(~std::uint64_t(0) - offset);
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
        return high() | low;
    }

    const ChipRow *chip_;
    std::array<std::uint8_t, kRegCount> regs_{};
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
