// SPDX-License-Identifier: GPL-3.0-or-later
// Super Famicom: the 24-bit cartridge bus. The window shows one 8 MiB half of it (window
// offset = bus address & 0x7FFFFF), the half being chosen by the bus-half select command.
// The reader drives the bus itself, so the cartridge answers everywhere its board decodes,
// also where a console would keep its own RAM and registers.
//
//   LoROM: A15 is not connected; bank b holds 32 KiB chunk b & 0x7F at 0x0000 and again at
//     0x8000. Boards of more than 2 MiB have a register at 0x007F52: while it holds 0
//     (power-on) banks 0x40..0x7F repeat banks 0x00..0x3F; a 1 in bit 0 opens the upper 2 MiB.
//   HiROM: 64 KiB per bank, bank & 0x3F; banks 0x40..0x7F and 0xC0..0xFF whole, the others
//     from 0x8000 only.
//   Extended HiROM: as HiROM, with A23 inverted onto ROM A22: the first 4 MiB at 0x80..0xFF,
//     the rest at 0x00..0x7F (so the header the console boots from lies at ROM 0x40FFC0).
//   48 Mbit banked LoROM: LoROM below bank 0xC0; banks 0xC0..0xFF are a 1 MiB view (bank & 0x0F)
//     of the megabyte chosen by the register at 0x004804.
// A ROM whose size is no power of two (10, 12, 20, 24, 40, 48 Mbit) is two chips: one of the
// largest power of two below the size, and a smaller one above it that on most boards does not
// decode the address lines between its own size and the first chip's, so it answers again and
// again up to the next power of two (PastEnd::TopRepeat; other boards answer 0xFF there).
#include "sim/bus.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t kHalfSize = 0x800000;
constexpr std::uint32_t kLargeLoRomRegister = 0x007F52;
constexpr std::uint32_t kMegabyteRegister = 0x004804;

class SfcBus : public CartBus {
public:
    SfcBus(const Cartridge &cart) : CartBus(cart), board_(cart.board) { powerOn(); }

    void powerOn() override
    {
        upperHalf_ = false;
        largeLoRom_ = 0;
        megabyte_ = 0;
    }

    void write(std::uint32_t address, std::uint8_t value) override
    {
        if (address == kLargeLoRomRegister && (board_ == Board::SfcLoRom || board_ == Board::SfcLoRom48Banked))
            largeLoRom_ = value;
        else if (address == kMegabyteRegister && board_ == Board::SfcLoRom48Banked)
            megabyte_ = value & 0x07;
    }

    void moveWindow(std::uint32_t half) override { upperHalf_ = half & 1; }

protected:
    Run map(std::uint64_t offset) const override
    {
        if (offset >= kHalfSize)
            return nothing(~std::uint64_t(0) - offset);
        const std::uint32_t bus = std::uint32_t(offset) | (upperHalf_ ? kHalfSize : 0);
        const std::uint32_t bank = bus >> 16;
        const std::uint32_t addr = bus & 0xFFFF;
        switch (board_) {
        case Board::SfcHiRom:
        case Board::SfcExHiRom: {
            if (!(bank & 0x40) && addr < 0x8000)
                return nothing(0x8000 - addr);
            std::uint64_t at = (std::uint64_t(bank & 0x3F) << 16) | addr;
            if (board_ == Board::SfcExHiRom && !(bank & 0x80))
                at |= 0x400000;
            return rom(at, 0x10000 - addr);
        }
        case Board::SfcLoRom48Banked:
            if (bank >= 0xC0)
                return rom((std::uint64_t(megabyte_) << 20) | (std::uint64_t(bank & 0x0F) << 16) | addr, 0x10000 - addr);
            return loRom(bank, addr);
        default:
            return loRom(bank, addr);
        }
    }

private:
    Run loRom(std::uint32_t bank, std::uint32_t addr) const
    {
        const std::uint32_t chunk = bank & ((largeLoRom_ & 1) ? 0x7F : 0x3F);
        const std::uint32_t within = addr & 0x7FFF;
        return rom((std::uint64_t(chunk) << 15) | within, 0x8000 - within);
    }

    Board board_;
    bool upperHalf_ = false;
    std::uint8_t largeLoRom_ = 0;
    std::uint8_t megabyte_ = 0;
};

} // namespace

std::unique_ptr<CartBus> make_sfc_bus(const Cartridge &cart) { return std::make_unique<SfcBus>(cart); }

} // namespace sim
