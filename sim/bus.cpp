// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/bus.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
std::uint64_t mirrorMaskFor(std::size_t size)
{
    std::uint64_t span = 1;
    while (span < size)
        span <<= 1;
    return span - 1;
}
} // namespace

CartBus::CartBus(const std::vector<std::uint8_t> &rom) : rom_(rom), mirrorMask_(mirrorMaskFor(rom.size())) {}

CartBus::Run CartBus::rom(std::uint64_t linear, std::uint64_t limit) const
{
    const std::uint64_t at = linear & mirrorMask_;
    if (at >= rom_.size())
        return nothing(limit);
    return {rom_.data() + at, std::min<std::uint64_t>(limit, rom_.size() - at)};
}

void CartBus::openBus(std::uint64_t, std::uint8_t *out, std::size_t length) const
{
    std::memset(out, 0xFF, length);
}

void CartBus::read(std::uint64_t offset, std::uint8_t *out, std::size_t length) const
{
    while (length > 0) {
        const Run run = map(offset);
        const std::size_t n = std::size_t(std::min<std::uint64_t>(std::max<std::uint64_t>(run.length, 1), length));
        if (run.data)
            std::memcpy(out, run.data, n);
        else
            openBus(offset, out, n);
        offset += n;
        out += n;
        length -= n;
    }
}

std::unique_ptr<CartBus> make_bus(const Cartridge &cart)
{
    switch (cart.console) {
    case Console::MegaDrive: return make_md_bus(cart);
    case Console::MasterSystem: return make_sms_bus(cart);
    case Console::Msx: return make_msx_bus(cart);
    case Console::SuperFamicom: return make_sfc_bus(cart);
    case Console::GameBoy: return make_gb_bus(cart);
    case Console::GameBoyAdvance: return make_gba_bus(cart);
    }
    return make_md_bus(cart);
}

} // namespace sim
