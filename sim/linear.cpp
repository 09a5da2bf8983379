// SPDX-License-Identifier: GPL-3.0-or-later
// The two consoles whose cartridges have no mapper in front of the ROM.
//
// Mega Drive: the window shows the cartridge ROM byte for byte from offset 0. Past the ROM,
// boards differ: most leave the address lines above their ROM unconnected, so a smaller ROM
// repeats (every power of two, the part past a size that is not one reading nothing); others
// decode them, and nothing answers past the ROM's end (the cartridge's PastEnd).
// Game Boy Advance: the reader latches a ROM address (set-address command) and the window
// streams the ROM from there on; the cartridge's address counter just keeps counting.
#include "sim/bus.h"

namespace sim {
namespace {

class MdBus : public CartBus {
public:
    explicit MdBus(const Cartridge &cart) : CartBus(cart) {}
    void powerOn() override {}

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kCartridgeSpace)
            return nothing(~std::uint64_t(0) - offset);
        return rom(offset, kCartridgeSpace - offset);
    }

private:
    // The cartridge's share of the console's address space: 0x000000..0x7FFFFF (the part
    // above 4 MiB serves the few boards that bank or hold more).
    static constexpr std::uint64_t kCartridgeSpace = 0x800000;
};

class GbaBus : public CartBus {
public:
    explicit GbaBus(const Cartridge &cart) : CartBus(cart) {}
    void powerOn() override { base_ = 0; }
    void moveWindow(std::uint32_t romAddress) override { base_ = romAddress; }

protected:
    Run map(std::uint64_t offset) const override { return rom(base_ + offset, ~std::uint64_t(0) - (base_ + offset)); }
    // Where no ROM answers, a GBA cartridge bus still holds the low 16 bits of the halfword
    // address that was last put on it: byte `at` reads as that value's low or high byte.
    void openBus(std::uint64_t offset, std::uint8_t *out, std::size_t length) const override
    {
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t at = base_ + offset + i;
            const std::uint32_t halfword = std::uint32_t(at >> 1) & 0xFFFF;
            out[i] = std::uint8_t((at & 1) ? halfword >> 8 : halfword);
        }
    }

private:
    std::uint64_t base_ = 0;
};

} // namespace

std::unique_ptr<CartBus> make_md_bus(const Cartridge &cart) { return std::make_unique<MdBus>(cart); }
std::unique_ptr<CartBus> make_gba_bus(const Cartridge &cart) { return std::make_unique<GbaBus>(cart); }

} // namespace sim
