#pragma once
// The Super Famicom cartridge's internal header, as the identify worker reads it from the 8 KiB
// at bus 0x00E000..0x00FFFF (the header proper sits at bus 0x00FFC0). Pure functions: bytes in,
// a struct out; the device is never touched here.

#include <QString>

#include <cstddef>
#include <cstdint>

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
    std::uint8_t mapMode = 0;
    std::uint8_t cartType = 0;
    int mapKind = 0;         // 0 LoROM, 1 HiROM, 4 extended HiROM (map mode 0x35)
    bool hiRom = false;      // preset MMC type 2 rather than 1
    std::uint32_t romSize = 0; // bytes; 0 when the header gives no usable size
    // Coprocessor boards (types 0x13, 0x14, 0x15, 0x1A) keep their RAM size code in the extended
    // header: read the marker at 0x007FDA, and the code at 0x007FBD when it reads 0x33.
    bool extendedRam = false;
    // The code such a board gets when the marker is absent: 5 (32 KiB), 6 (64 KiB) for "STARFOX2".
    std::uint8_t ramCodeWithoutMarker = 0;
};

// Decodes the header from the identification block (kIdentificationBlockSize bytes from bus
// 0x00E000). The RAM size needs further reads (see extendedRam); use sfc_ram_size() on the code.
SfcHeader sfc_decode_header(const std::uint8_t *block);

// RAM size in bytes for a RAM size code: 1 KiB << code; 0x00 and 0xFF mean no RAM, and codes
// of 22 and more give 0 (the size no longer fits 32 bits).
std::uint32_t sfc_ram_size(std::uint8_t code);

// ROM size in bytes for a ROM size code: 1 KiB << code for codes 7..21, 0 for every other code.
std::uint32_t sfc_rom_size(std::uint8_t code);

// The title field as JIS X 0201: ASCII and half-width katakana, U+FFFD for anything else.
// Ends after `length` bytes or at the first zero byte.
QString sfc_decode_title(const std::uint8_t *text, std::size_t length);
