// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cartridge images made from nothing, for tests and the demo: a pattern in which every bank
// differs from every other, and the headers that consoles and drivers look at (Game Boy,
// Super Famicom, Game Boy Advance, MSX), with valid logos and checksums.

#include "sim/reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::testrom {

// The boot logos that the Game Boy (0x0104..0x0133) and the Game Boy Advance (0x04..0x9F)
// check before they start a cartridge.
extern const std::array<std::uint8_t, 48> kGbLogo;
extern const std::array<std::uint8_t, 156> kGbaLogo;

// `size` bytes that depend on their offset and `seed`, so that no two banks of any size are
// alike and a block read from the wrong place shows. Every 1 KiB block begins with its own
// offset (32-bit little-endian); a test that finds a block where it does not belong can say
// where it came from.
std::vector<std::uint8_t> patterned(std::size_t size, std::uint32_t seed = 0);
// The offset that the block at `p` was made for (its first four bytes).
std::uint32_t block_origin(const std::uint8_t *p);

// --- Game Boy ---
// Entry point, logo, title (at most 16 bytes), cartridge type, ROM size code (from the image
// size), RAM size code, header checksum and global checksum.
void put_gb_header(std::vector<std::uint8_t> &rom, const std::string &title, std::uint8_t cartType,
                   std::uint8_t ramSizeCode = 0);
// The cartridge type byte of a board: ROM only 0x00, MBC1 0x01, MBC2 0x05, MBC3 0x11, MBC5 0x19.
std::uint8_t gb_cart_type(Board board);
// A patterned image with a valid header for `board`.
std::vector<std::uint8_t> gb_image(Board board, std::size_t size, const std::string &title = "CARVEX TEST");

// --- Super Famicom ---
// The header where `board` maps bus 0x00FFC0 (LoROM 0x7FC0, HiROM 0xFFC0, extended HiROM
// 0x40FFC0): title (21 bytes), map mode, cartridge type, ROM size code (from the image size),
// RAM size code, checksum and its complement (over an image that is no power of two in size, the
// rest past the largest power of two counts as repeated to fill as much again).
void put_sfc_header(std::vector<std::uint8_t> &rom, Board board, const std::string &title,
                    std::uint8_t cartType = 0x00, std::uint8_t ramSizeCode = 0x00);
std::size_t sfc_header_offset(Board board);
std::vector<std::uint8_t> sfc_image(Board board, std::size_t size, const std::string &title = "CARVEX TEST");

// --- Game Boy Advance ---
// Branch, logo, title (12 bytes), game code (4), maker (2), fixed byte 0x96, complement check.
void put_gba_header(std::vector<std::uint8_t> &rom, const std::string &title, const std::string &gameCode,
                    const std::string &maker = "01");

// --- MSX ---
// The 'AB' header at image offset `at`: init address, statement, device and BASIC text.
void put_msx_header(std::vector<std::uint8_t> &rom, std::size_t at, std::uint16_t init, std::uint16_t text = 0);

// --- Mega Drive ---
// The header at 0x100: system text ("SEGA MEGA DRIVE"), names, serial ("GM MK-1401 -00"), the ROM
// range 0..romEnd (the image's last byte when 0), region "JUE", and the checksum over
// 0x200..romEnd (or the image's end).
void put_md_header(std::vector<std::uint8_t> &rom, const std::string &name, const std::string &serial,
                   std::uint32_t romEnd = 0, const std::string &system = "SEGA MEGA DRIVE");

// --- Master System ---
// The "TMR SEGA" header at `at` (0x7FF0, 0x3FF0 or 0x1FF0): product code (BCD, up to five
// digits), version, region (high nibble of the last byte) and size code (low nibble), and the
// checksum over the range the size code names.
void put_sms_header(std::vector<std::uint8_t> &rom, std::size_t at, std::uint32_t productCode,
                    std::uint8_t sizeCode, std::uint8_t region = 0x4, std::uint8_t version = 0);

// --- the demo cartridge ---
// A 512 KiB Game Boy MBC1 image of our own ("CARVEX DEMO") that boots into a halt loop.
std::vector<std::uint8_t> demo_cartridge();

} // namespace sim::testrom
