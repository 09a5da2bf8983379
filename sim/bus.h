// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cartridge port of one console as the reader drives it: what a cartridge shows at each
// window offset in that console's mode, and what a byte written into its address space does.
// One subclass per console family (sms.cpp, msx.cpp, sfc.cpp, gb.cpp, linear.cpp); each keeps
// the state of the cartridge's mapper chip and nothing else.

#include "sim/reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class CartBus {
public:
    explicit CartBus(const Cartridge &cart);
    virtual ~CartBus() = default;

    // Registers as they stand after the cartridge is powered up.
    virtual void powerOn() = 0;
    // A write-byte command: one byte into the cartridge's address space.
    virtual void write(std::uint32_t address, std::uint8_t value)
    {
        (void)address;
        (void)value;
    }
    // The command that moves the window: bus half (Super Famicom), ROM address (Game Boy Advance).
    virtual void moveWindow(std::uint32_t value) { (void)value; }

    // Copies `length` bytes of the window from `offset` on.
    void read(std::uint64_t offset, std::uint8_t *out, std::size_t length) const;

    // The cartridge's battery-backed save RAM, nullptr on a board without any. It keeps its
    // contents across power-ups, as the battery does.
    virtual std::vector<std::uint8_t> *saveRam() { return nullptr; }
    // How many writes have put the save RAM into view (mapped it for reading or writing, or
    // enabled it) since the cartridge was made.
    std::size_t saveRamEnables() const { return saveRamEnables_; }

protected:
    void countSaveRamEnable() { ++saveRamEnables_; }

protected:
    // A stretch of the window that lies in one place: `data` is null where nothing drives the
    // bus for `length` bytes; it then reads `fill`, or the console's open bus where that is -1.
    struct Run {
        const std::uint8_t *data;
        std::uint64_t length;
        int fill = -1;
    };
    // What lies at window offset `offset`, for as far as it runs on unchanged.
    virtual Run map(std::uint64_t offset) const = 0;
    // What the console's bus returns where no chip answers.
    virtual void openBus(std::uint64_t offset, std::uint8_t *out, std::size_t length) const;

    // ROM byte `linear` as the board's address lines reach it: within the ROM the ROM, past it
    // what the cartridge's PastEnd says. At most `limit` bytes.
    Run rom(std::uint64_t linear, std::uint64_t limit) const;
    static Run nothing(std::uint64_t limit) { return {nullptr, limit}; }
    std::size_t romSize() const { return rom_.size(); }

private:
    std::size_t saveRamEnables_ = 0;
    const std::vector<std::uint8_t> &rom_;
    std::uint64_t mirrorMask_;
    PastEnd past_;
};

std::unique_ptr<CartBus> make_md_bus(const Cartridge &cart);
std::unique_ptr<CartBus> make_gba_bus(const Cartridge &cart);
std::unique_ptr<CartBus> make_sms_bus(const Cartridge &cart);
std::unique_ptr<CartBus> make_msx_bus(const Cartridge &cart);
std::unique_ptr<CartBus> make_sfc_bus(const Cartridge &cart);
std::unique_ptr<CartBus> make_gb_bus(const Cartridge &cart);

// The bus for a cartridge's console and board.
std::unique_ptr<CartBus> make_bus(const Cartridge &cart);

} // namespace sim
