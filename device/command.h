#pragma once
// A command sector as the host builds it: 512 bytes, zero except the command word in bytes
// 1..2 and the parameters. DeviceLink::sendCommands() stamps 'Z' and the CRC-16 before it goes out.

#include <array>
#include <cstddef>
#include <cstdint>

// Console codes: byte 1 of most command words, and the one name of each console family
// throughout the program (console descriptors, command-line words, the simulated reader).
enum ConsoleCode : std::uint8_t {
    kConsoleGb = 0x02,
    kConsoleGba = 0x03,
    kConsoleSfc = 0x0F,
    kConsoleSms = 0x12,
    kConsoleMd = 0x13,
    kConsoleMsx = 0x14,
};

// The short name of each console family, as the command lines take it and file names carry it.
struct ConsoleName {
    ConsoleCode code;
    const char *name;
};
inline constexpr ConsoleName kConsoleNames[] = {
    {kConsoleMd, "md"}, {kConsoleSms, "sms"}, {kConsoleMsx, "msx"},
    {kConsoleSfc, "sfc"}, {kConsoleGb, "gb"}, {kConsoleGba, "gba"},
};
// nullptr for a byte that names no family.
constexpr const char *console_short_name(int code)
{
    for (const ConsoleName &row : kConsoleNames)
        if (row.code == code)
            return row.name;
    return nullptr;
}

struct CommandSector {
    std::array<std::uint8_t, 512> bytes{};

    CommandSector() = default;
    // Bytes 1..2 hold `word` little-endian: 0x0113 is 13 01.
    explicit CommandSector(std::uint16_t word)
    {
        bytes[1] = std::uint8_t(word & 0xFF);
        bytes[2] = std::uint8_t(word >> 8);
    }
    std::uint16_t word() const { return std::uint16_t(bytes[1] | (bytes[2] << 8)); }

    CommandSector &u8(std::size_t at, std::uint32_t v)
    {
        bytes[at] = std::uint8_t(v);
        return *this;
    }
    CommandSector &le(std::size_t at, std::uint32_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + i] = std::uint8_t(v >> (8 * i));
        return *this;
    }
    std::uint32_t getLe(std::size_t at, int width) const
    {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint32_t(bytes[at + i]) << (8 * i);
        return v;
    }
    std::uint8_t *data() { return bytes.data(); }
    const std::uint8_t *data() const { return bytes.data(); }
};

// The command words the reader understands.
namespace cmd {
constexpr std::uint16_t start(std::uint8_t console) { return std::uint16_t(0x0100 | console); }
constexpr std::uint16_t handheldSelect(std::uint8_t console) { return std::uint16_t((console << 8) | 0xF0); }
constexpr std::uint16_t kMsxWrite = 0x0314;   // bytes 4..5 address, byte 12 value
constexpr std::uint16_t kSmsWrite = 0x0312;   // bytes 4..7 address, bytes 8..9 = 1, byte 12 value
constexpr std::uint16_t kSfcWrite = 0x030F;   // bytes 3..5 bus address, byte 7 value
constexpr std::uint16_t kSfcBusHalf = 0x040F; // byte 3: bit 23 of the next bus address
constexpr std::uint16_t kGbWrite = 0x0D02;    // bytes 3..4 address, byte 5 value
constexpr std::uint16_t kGbaSetAddress = 0x0603; // bytes 4..7 ROM byte offset
} // namespace cmd
