// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Super Famicom cartridge's internal header, as the identify worker reads it from the 8 KiB
// at bus 0x00E000..0x00FFFF (the header proper sits at bus 0x00FFC0). Pure functions: bytes in,
// a struct out; the device is never touched here.

#include "drivers/consoles.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// Bus addresses of the header fields the worker uses (bank 0x00, half 0).
namespace sfc_bus {
constexpr std::uint32_t kBlock = 0x00E000;         // the identification block
constexpr std::uint32_t kTitle = 0x00FFC0;         // 21 bytes of JIS X 0201 text
constexpr std::uint32_t kTitleTenth = 0x00FFC9;    // sizes the 0xF3 boards
constexpr std::uint32_t kMapMode = 0x00FFD5;
constexpr std::uint32_t kCartType = 0x00FFD6;
constexpr std::uint32_t kRomSizeCode = 0x00FFD7;
constexpr std::uint32_t kRamSizeCode = 0x00FFD8;
constexpr std::uint32_t kExtendedMarker = 0x007FDA;  // 0x33 when the extended header is present
constexpr std::uint32_t kExtendedRamCode = 0x007FBD; // expansion RAM size code of that header
} // namespace sfc_bus

constexpr std::size_t kSfcTitleLength = 21;
constexpr std::uint8_t kSfcExtendedMarker = 0x33;

struct SfcHeader {
    QString title;           // up to the first zero byte, at most 21 characters
    std::uint8_t romSizeCode = 0;
    std::uint16_t checksum = 0, complement = 0;
    QString gameCode;        // the extended header's four characters, where it has them
    std::uint8_t mapMode = 0;
    std::uint8_t cartType = 0;
    int mapKind = 0;         // 0 LoROM, 1 HiROM, 4 extended HiROM (map modes 0x25, 0x35)
    bool hiRom = false;      // preset MMC type 2 rather than 1
    std::uint32_t romSize = 0; // bytes; 0 when the header gives no usable size
    bool exactSize = false;    // a board whose size the header gives exactly (not a power of two from the code)
    // Coprocessor boards (types 0x13, 0x14, 0x15, 0x1A) keep their RAM size code in the extended
    // header: read the marker at 0x007FDA, and the code at 0x007FBD when it reads 0x33.
    bool extendedRam = false;
    // The code such a board gets when the marker is absent: 5 (32 KiB), 6 (64 KiB) for "STARFOX2".
    std::uint8_t ramCodeWithoutMarker = 0;
};

// The header's own consistency, as far as the identification block shows it.
struct SfcHeaderCheck {
    bool pairPresent = false; // checksum and complement are not both zero
    bool pairOk = false;      // they add up to 0xFFFF
    bool mapModeOk = false;   // a map mode byte of 0x20..0x3F
    bool sizeOk = false;      // a ROM size code a cartridge has (1 Mbit .. 64 Mbit, or the small 32/64 KiB)
    // Every check that applies fails: no cartridge of the console answers.
    bool garbage() const { return !(pairPresent && pairOk) && !mapModeOk && !sizeOk; }
};
SfcHeaderCheck sfc_check_header(const std::uint8_t *block);

// A ROM smaller than the smallest size the settings offer (ROM size codes 5 and 6: 32 and
// 64 KiB): its size in bytes, 0 for every other code.
std::uint32_t sfc_small_rom_size(std::uint8_t code);

// The game code of a software list's serial field ("SHVC-A7MJ-JPN" gives "A7MJ"): the
// four-character codes a cartridge's extended header can carry.
QStringList sfc_list_serial_codes(const QString &serials);

// The internal header's checksum and complement over a whole image, the header found where
// its board puts it (LoROM 0x7FC0, HiROM 0xFFC0, extended HiROM 0x40FFC0). The sum is the
// 16-bit byte sum of the image, where an image that is no power of two in size counts as the
// largest power of two below its size followed by its rest, repeated to fill as much again.
// Empty when no header with a checksum pair is found.
// `mapper` names the map the dump was read with (its header is the one checked); no Super
// Famicom map: the header that looks best.
std::vector<ImageChecksum> sfc_check_image(const std::uint8_t *image, std::size_t size, MapperId mapper = MapperId());
// Whether the header's checksum proves that the ROM is the first `size` bytes of `image`. A
// power-of-two size whose upper half is a smaller chip repeated proves nothing: the sum counts
// the two-chip ROM below it exactly so, and that ROM is the cartridge's size.
bool sfc_checksum_at(const std::uint8_t *image, std::size_t size);

// Decodes the header from the identification block (kIdentificationBlockSize bytes from bus
// 0x00E000). The RAM size needs further reads (see extendedRam); use sfc_ram_size() on the code.
SfcHeader sfc_decode_header(const std::uint8_t *block);

// The size codes a real cartridge can carry.
constexpr std::uint8_t kSfcSmallestRomCode = 0x07; // 128 KiB
constexpr std::uint8_t kSfcLargestRomCode = 0x0E;  // 16 MiB
constexpr std::uint8_t kSfcLargestRamCode = 0x08;  // 256 KiB

// RAM size in bytes for a RAM size code: 1 KiB << code for codes 1..8; 0 (no RAM, or a code no
// cartridge carries) for every other code.
std::uint32_t sfc_ram_size(std::uint8_t code);

// ROM size in bytes for a ROM size code: 1 KiB << code for codes 7..14, 0 (unknown) for every
// other code.
std::uint32_t sfc_rom_size(std::uint8_t code);

// The title field as JIS X 0201: ASCII and half-width katakana, U+FFFD for anything else.
// Ends after `length` bytes or at the first zero byte.
QString sfc_decode_title(const std::uint8_t *text, std::size_t length);
