// SPDX-License-Identifier: GPL-3.0-or-later
// Super Famicom internal header. The header sits at bus 0x00FFC0 on every board (a LoROM board
// shows ROM 0x7FC0 there, a HiROM board ROM 0xFFC0). The map mode byte says LoROM or HiROM; the
// ROM size code is log2 of the size in KiB, except on a few boards whose extra data ROM it does
// not count; the RAM size code is log2 of the save RAM in KiB. Coprocessor boards of types
// 0x13..0x15 and 0x1A keep their RAM size in the extended header at 0x007FB0 instead, which is
// present when the old maker code byte at 0x007FDA reads 0x33.

#include "sfc_header.h"

#include "drivers/frame.h"
#include "mappers.h"
#include "drivers/sizes.h"

#include <algorithm>

#include <QRegularExpression>

#include <cstring>

namespace {

std::uint8_t at(const std::uint8_t *block, std::uint32_t busAddress) { return block[busAddress - sfc_bus::kBlock]; }

// Map modes that do not follow the "bit 0 is HiROM" rule of the 0x20..0x3F modes.
struct MapModeRow {
    std::uint8_t mode;
    int mapKind;
    bool hiRom;
};
const MapModeRow kMapModes[] = {
    {0x25, 4, true}, // extended HiROM
    {0x35, 4, true}, // extended HiROM, fast ROM
    {0x3A, 1, true}, // HiROM with a data ROM behind a decompression chip
};

// Boards whose ROM size the size code does not give, first match wins. `nibble` matches the low
// nibble of the tenth title byte, `mapKind` the map kind; -1 matches anything.
struct SpecialSizeRow {
    std::uint8_t cartType;
    int nibble;
    int mapKind;
    std::uint32_t mbit;
    bool hiRom;
};
const SpecialSizeRow kSpecialSizes[] = {
    // The LoROM decompression chip board: 48 Mbit, its upper megabytes paged in through 0x004804
    // (the banked LoROM reader); its size code counts only what the console sees at once.
    {0x45, -1, 0, 48, false},
    {0xF3, 2, -1, 12, false},  // the title's tenth character is the sequel number
    {0xF3, 3, -1, 16, false},
    {0xF5, -1, 1, 24, false},  // data ROM not counted by the size code
    {0xF9, -1, 1, 40, false},
};

// The checksum pair and the extended header of the header at bus 0x00FFC0.
constexpr std::uint32_t kComplement = 0x00FFDC, kChecksum = 0x00FFDE;
constexpr std::uint32_t kMarker = 0x00FFDA;  // 0x33: the extended header at 0x00FFB0 is there
constexpr std::uint32_t kGameCode = 0x00FFB2;

// Boards whose RAM size code lives in the extended header.
const std::uint8_t kExtendedRamTypes[] = {0x13, 0x14, 0x15, 0x1A};
constexpr std::uint8_t kRamCodeNoMarker = 5;    // 32 KiB
constexpr std::uint8_t kRamCodeStarfox2 = 6;    // 64 KiB
const char kStarfox2[] = "STARFOX2";

// JIS X 0201 as it appears in titles: ASCII, and half-width katakana at 0xA1..0xDF.
struct TitleRange {
    std::uint8_t first, last;
    char16_t base;
};
const TitleRange kJisX0201[] = {
    {0x20, 0x7E, u'\u0020'},
    {0xA1, 0xDF, u'\uFF61'},
};

} // namespace

// A single-byte table, not the Shift-JIS codec: that codec takes 0x81..0x9F and 0xE0..0xFC as
// the first half of a two-byte character and would swallow the title byte after it; and the
// host's own 8-bit encoding would show the same title differently on different machines.
QString sfc_decode_title(const std::uint8_t *text, std::size_t length)
{
    QString title;
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        QChar c(0xFFFD);
        for (const TitleRange &r : kJisX0201)
            if (text[i] >= r.first && text[i] <= r.last)
                c = QChar(ushort(r.base + (text[i] - r.first)));
        title += c;
    }
    return title;
}

std::uint32_t sfc_rom_size(std::uint8_t code)
{
    // 1 KiB << code. No cartridge holds more than 16 MiB (code 0x0E, which a 96 Mbit cartridge
    // rounds up to): a larger code is no size at all, not a size to believe.
    return code >= kSfcSmallestRomCode && code <= kSfcLargestRomCode ? std::uint32_t(0x400) << code : 0;
}

std::uint32_t sfc_ram_size(std::uint8_t code)
{
    // 1 KiB << code; no cartridge carries more than 256 KiB of save RAM (code 0x08).
    return code >= 0x01 && code <= kSfcLargestRamCode ? std::uint32_t(0x400) << code : 0;
}

SfcHeader sfc_decode_header(const std::uint8_t *block)
{
    SfcHeader h;
    const std::uint8_t *title = block + (sfc_bus::kTitle - sfc_bus::kBlock);
    h.title = sfc_decode_title(title, kSfcTitleLength);
    h.mapMode = at(block, sfc_bus::kMapMode);
    h.cartType = at(block, sfc_bus::kCartType);
    h.romSizeCode = at(block, sfc_bus::kRomSizeCode);
    h.complement = std::uint16_t(at(block, kComplement) | at(block, kComplement + 1) << 8);
    h.checksum = std::uint16_t(at(block, kChecksum) | at(block, kChecksum + 1) << 8);
    if (at(block, kMarker) == kSfcExtendedMarker) {
        QString code;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint8_t c = at(block, kGameCode + i);
            code += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar(0xFFFD);
        }
        code = code.trimmed();
        if (code.size() == 4 && !code.contains(QChar(0xFFFD)))
            h.gameCode = code;
    }

    if ((h.mapMode & 0xE0) == 0x20) {
        h.mapKind = h.mapMode & 1;
        h.hiRom = h.mapKind == 1;
        for (const MapModeRow &r : kMapModes)
            if (r.mode == h.mapMode) {
                h.mapKind = r.mapKind;
                h.hiRom = r.hiRom;
            }
    }

    h.romSize = sfc_rom_size(at(block, sfc_bus::kRomSizeCode));
    const int nibble = at(block, sfc_bus::kTitleTenth) & 0x0F;
    for (const SpecialSizeRow &r : kSpecialSizes) {
        if (r.cartType != h.cartType || (r.nibble >= 0 && r.nibble != nibble) ||
            (r.mapKind >= 0 && r.mapKind != h.mapKind))
            continue;
        h.romSize = r.mbit << 17;
        h.hiRom = h.hiRom || r.hiRom;
        h.exactSize = true;
        break;
    }

    for (std::uint8_t type : kExtendedRamTypes)
        if (type == h.cartType)
            h.extendedRam = true;
    if (h.extendedRam)
        h.ramCodeWithoutMarker =
            std::memcmp(title, kStarfox2, sizeof kStarfox2 - 1) == 0 ? kRamCodeStarfox2 : kRamCodeNoMarker;
    return h;
}

std::uint32_t sfc_small_rom_size(std::uint8_t code) { return code == 5 || code == 6 ? std::uint32_t(0x400) << code : 0; }

SfcHeaderCheck sfc_check_header(const std::uint8_t *block)
{
    const SfcHeader h = sfc_decode_header(block);
    SfcHeaderCheck c;
    c.pairPresent = h.checksum != 0 || h.complement != 0;
    c.pairOk = (h.checksum ^ h.complement) == 0xFFFF;
    c.mapModeOk = (h.mapMode & 0xE0) == 0x20;
    c.sizeOk = (h.romSizeCode >= 7 && h.romSizeCode <= 13) || sfc_small_rom_size(h.romSizeCode) != 0;
    return c;
}

QStringList sfc_list_serial_codes(const QString &serials)
{
    QStringList codes;
    for (const QString &serial : serials.split(QLatin1Char(','))) {
        const QStringList parts = serial.trimmed().section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
        for (int i = 1; i < parts.size(); ++i) {
            const QString code = parts[i].toUpper();
            static const QRegularExpression four(QStringLiteral("^[0-9A-Z]{4}$"));
            if (four.match(code).hasMatch() && !codes.contains(code))
                codes << code;
        }
    }
    return codes;
}

namespace {
struct HeaderPlace {
    std::size_t at;
    std::uint8_t mapMode; // with the speed bit (0x10) cleared
    SfcMapper map;        // the settings' map whose header lies there
};
const HeaderPlace kHeaderPlaces[] = {
    {0x7FC0, 0x20, SfcMapper::LoRom},
    {0xFFC0, 0x21, SfcMapper::HiRom},
    {0x40FFC0, 0x25, SfcMapper::ExHiRom},
};
} // namespace

bool sfc_checksum_at(const std::uint8_t *image, std::size_t size)
{
    if (size >= 0x200000 && (size & (size - 1)) == 0) {
        const std::size_t lower = size / 2;
        const bool blank = std::all_of(image + lower, image + lower + 0x8000, [&](std::uint8_t b) { return b == image[lower]; });
        if (!blank && std::memcmp(image, image + lower, 0x8000) != 0)
            for (std::size_t rom : {lower + lower / 4, lower + lower / 2})
                if (mirrors_at(image, size, rom))
                    return false;
    }
    const std::vector<ImageChecksum> sums = sfc_check_image(image, size);
    return !sums.empty() && sums[0].agrees();
}

std::vector<ImageChecksum> sfc_check_image(const std::uint8_t *image, std::size_t size, MapperId mapper)
{
    const std::uint8_t *best = nullptr;
    int bestScore = 0;
    for (const HeaderPlace &place : kHeaderPlaces) {
        if (place.at + 0x40 > size)
            continue;
        const std::uint8_t *h = image + place.at;
        const unsigned complement = h[0x1C] | h[0x1D] << 8, checksum = h[0x1E] | h[0x1F] << 8;
        if (checksum == 0 && complement == 0)
            continue;
        int score = (checksum ^ complement) == 0xFFFF ? 4 : 0;
        score += (h[0x15] & 0xEF) == place.mapMode ? 2 : 0;
        score += h[0x17] >= 7 && h[0x17] <= 13 ? 1 : 0;
        // The map the dump was read with decides whose header the cartridge boots from: that
        // header is checked, where it looks like one.
        if (mapper.sfc() == place.map) {
            best = score >= 3 ? h : nullptr;
            bestScore = score;
            break;
        }
        if (score > bestScore) {
            bestScore = score;
            best = h;
        }
    }
    if (!best || bestScore < 3)
        return {};
    std::size_t whole = 1;
    while (whole * 2 <= size)
        whole *= 2;
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < whole; ++i)
        sum = std::uint16_t(sum + image[i]);
    const std::size_t rest = size - whole;
    for (std::size_t i = 0; rest && i < whole; ++i)
        sum = std::uint16_t(sum + image[whole + i % rest]);
    const std::uint16_t complement = std::uint16_t(best[0x1C] | best[0x1D] << 8);
    const std::uint16_t checksum = std::uint16_t(best[0x1E] | best[0x1F] << 8);
    return {{"header checksum", checksum, sum}, {"checksum complement", complement, std::uint16_t(~sum)}};
}
