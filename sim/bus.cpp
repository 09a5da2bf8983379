// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/bus.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// Gives the smallest power of two not below the size, minus one: 0x140000 bytes make a span of
// 0x200000 and the mask 0x1FFFFF. Sizes 0 and 1 both give 0.
std::uint64_t mirrorMaskFor(std::size_t size)
{
    std::uint64_t span = 1;
    while (span < size)
        span <<= 1;
    return span - 1;
}
} // namespace

PastEnd board_past_end(Board board)
{
    switch (board) {
    case Board::Linear: return PastEnd::OpenFF; // on the Game Boy Advance: the address pattern (below)
    case Board::SfcLoRom:
    case Board::SfcHiRom:
    case Board::SfcExHiRom:
    case Board::SfcLoRom48Banked: return PastEnd::TopRepeat;
    default: return PastEnd::Mirror;
    }
}

// The bus holds a reference to cart.rom, not a copy, so the cartridge must outlive it. The
// past-end rule is settled once here: an explicit kind in the cartridge wins, and PastEnd::Board
// is turned into a concrete kind.
CartBus::CartBus(const Cartridge &cart)
    : rom_(cart.rom), mirrorMask_(mirrorMaskFor(cart.rom.size())),
      past_(cart.pastEnd != PastEnd::Board                                          ? cart.pastEnd
            : cart.console == Console::GameBoyAdvance && cart.board == Board::Linear ? PastEnd::AddressPattern
                                                                                     : board_past_end(cart.board))
{
}

CartBus::Run CartBus::rom(std::uint64_t linear, std::uint64_t limit) const
{
    const std::uint64_t size = rom_.size();
    if (linear < size)
        return {rom_.data() + linear, std::min<std::uint64_t>(limit, size - linear)};
    // This has to come before the arithmetic below: with an empty ROM, rest would be 0 and k %
    // rest a division by zero.
    if (size == 0)
        return nothing(limit);
    const std::uint64_t span = mirrorMask_ + 1, in = linear & mirrorMask_;
    switch (past_) {
    case PastEnd::Board:
    case PastEnd::TopRepeat: {
        if (in < size)
            return {rom_.data() + in, std::min(limit, size - in)};
        // A size that is no power of two is chips of powers of two, the largest first; each
        // chip above the first does not decode the lines between its own size and the next
        // power of two, so it answers again and again up to there.
        std::uint64_t base = 0, rest = size, k = in;
        // For size 0x140000 and in 0x180000 the first chip is 0x100000, so k becomes 0x80000 and
        // rest 0x40000. That is a power of two, the loop ends, k % rest is 0, and the byte comes
        // from 0x100000.
        bool placed = false;
        while (!placed && (rest & (rest - 1))) {
            std::uint64_t lower = 1;
            while (lower * 2 <= rest)
                lower <<= 1;
            k %= 2 * lower;
            if (k < lower) {
                placed = true;
            } else {
                base += lower;
                k -= lower;
                rest -= lower;
            }
        }
        const std::uint64_t at = base + (placed ? k : k % rest);
        // The mapping runs straight within a block of the smallest chip.
        const std::uint64_t block = size & (~size + 1);
        return {rom_.data() + at, std::min({limit, span - in, block - in % block, size - at})};
    }
    case PastEnd::Mirror:
        // Copies start at multiples of the span, so a ROM that does not fill it leaves a gap up to
        // the next copy, which reads 0xFF.
        if (in >= size)
            return {nullptr, std::min(limit, span - in), 0xFF};
        return {rom_.data() + in, std::min(limit, size - in)};
    case PastEnd::OpenFF: return {nullptr, limit, 0xFF};
    case PastEnd::Open00: return {nullptr, limit, 0x00};
    case PastEnd::AddressPattern: return nothing(limit);
    }
    return nothing(limit);
}

// Default for runs with null data and a fill of -1; a subclass overrides it where its console's
// idle bus reads otherwise.
void CartBus::openBus(std::uint64_t, std::uint8_t *out, std::size_t length) const
{
    std::memset(out, 0xFF, length);
}

void CartBus::read(std::uint64_t offset, std::uint8_t *out, std::size_t length) const
{
    while (length > 0) {
        const Run run = map(offset);
        // A run of length 0 still counts as one byte, or the loop would never advance.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(std::max<std::uint64_t>(run.length, 1), length));
        if (run.data)
            std::memcpy(out, run.data, n);
        else if (run.fill >= 0)
            std::memset(out, run.fill, n);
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
