// SPDX-License-Identifier: GPL-3.0-or-later
// Master System: the standard Sega mapper. The CPU sees the cartridge at 0x0000..0xBFFF in
// three 16 KiB slots; writes to 0xFFFC..0xFFFF (the top of console RAM, which the mapper
// watches) set the control register and the bank of each slot. As on the real chip, the first
// 1 KiB of slot 0 always shows bank 0 (the interrupt vectors must stay put), and control bit 3
// puts the cartridge's own RAM into slot 2 (bit 2 picks which 16 KiB of it).
#include "sim/bus.h"

#include <array>

namespace sim {
namespace {

constexpr std::uint32_t kSlotSize = 0x4000;
constexpr std::uint32_t kFixedStart = 0x400;
constexpr std::uint32_t kCartridgeEnd = 0xC000;
constexpr std::uint32_t kRegisterBase = 0xFFFC; // control, slot 0, slot 1, slot 2
constexpr std::uint8_t kRamInSlot2 = 0x08;
constexpr std::uint8_t kRamBank = 0x04;

class SmsBus : public CartBus {
public:
    explicit SmsBus(const Cartridge &cart) : CartBus(cart), ram_(2 * kSlotSize, 0) {}

    void powerOn() override { regs_ = {0, 0, 1, 2}; }

    std::vector<std::uint8_t> *saveRam() override { return &ram_; }

    void write(std::uint32_t address, std::uint8_t value) override
    {
        if (address >= kRegisterBase && address <= 0xFFFF) {
            regs_[address - kRegisterBase] = value;
            if (address == kRegisterBase && ramShown())
                countSaveRamEnable();
        } else if (ramShown() && address >= 2 * kSlotSize && address < kCartridgeEnd) {
            ram_[ramBase() + (address - 2 * kSlotSize)] = value;
        }
    }

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kCartridgeEnd)
            return nothing(~std::uint64_t(0) - offset);
        if (offset < kFixedStart)
            return rom(offset, kFixedStart - offset);
        const std::uint32_t slot = std::uint32_t(offset / kSlotSize);
        const std::uint32_t within = std::uint32_t(offset % kSlotSize);
        if (slot == 2 && ramShown())
            return {ram_.data() + ramBase() + within, kSlotSize - within};
        return rom(std::uint64_t(regs_[1 + slot]) * kSlotSize + within, kSlotSize - within);
    }

private:
    bool ramShown() const { return regs_[0] & kRamInSlot2; }
    std::size_t ramBase() const { return (regs_[0] & kRamBank) ? kSlotSize : 0; }

    std::array<std::uint8_t, 4> regs_{0, 0, 1, 2};
    std::vector<std::uint8_t> ram_;
};

} // namespace

std::unique_ptr<CartBus> make_sms_bus(const Cartridge &cart) { return std::make_unique<SmsBus>(cart); }

} // namespace sim
