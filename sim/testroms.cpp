// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/testroms.h"

#include <algorithm>
#include <cstring>

namespace sim::testrom {

const std::array<std::uint8_t, 48> kGbLogo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

const std::array<std::uint8_t, 156> kGbaLogo = {
    0x24, 0xFF, 0xAE, 0x51, 0x69, 0x9A, 0xA2, 0x21, 0x3D, 0x84, 0x82, 0x0A, 0x84, 0xE4, 0x09, 0xAD,
    0x11, 0x24, 0x8B, 0x98, 0xC0, 0x81, 0x7F, 0x21, 0xA3, 0x52, 0xBE, 0x19, 0x93, 0x09, 0xCE, 0x20,
    0x10, 0x46, 0x4A, 0x4A, 0xF8, 0x27, 0x31, 0xEC, 0x58, 0xC7, 0xE8, 0x33, 0x82, 0xE3, 0xCE, 0xBF,
    0x85, 0xF4, 0xDF, 0x94, 0xCE, 0x4B, 0x09, 0xC1, 0x94, 0x56, 0x8A, 0xC0, 0x13, 0x72, 0xA7, 0xFC,
    0x9F, 0x84, 0x4D, 0x73, 0xA3, 0xCA, 0x9A, 0x61, 0x58, 0x97, 0xA3, 0x27, 0xFC, 0x03, 0x98, 0x76,
    0x23, 0x1D, 0xC7, 0x61, 0x03, 0x04, 0xAE, 0x56, 0xBF, 0x38, 0x84, 0x00, 0x40, 0xA7, 0x0E, 0xFD,
    0xFF, 0x52, 0xFE, 0x03, 0x6F, 0x95, 0x30, 0xF1, 0x97, 0xFB, 0xC0, 0x85, 0x60, 0xD6, 0x80, 0x25,
    0xA9, 0x63, 0xBE, 0x03, 0x01, 0x4E, 0x38, 0xE2, 0xF9, 0xA2, 0x34, 0xFF, 0xBB, 0x3E, 0x03, 0x44,
    0x78, 0x00, 0x90, 0xCB, 0x88, 0x11, 0x3A, 0x94, 0x65, 0xC0, 0x7C, 0x63, 0x87, 0xF0, 0x3C, 0xAF,
    0xD6, 0x25, 0xE4, 0x8B, 0x38, 0x0A, 0xAC, 0x72, 0x21, 0xD4, 0xF8, 0x07,
};

namespace {
constexpr std::size_t kBlock = 0x400;

std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

void putText(std::vector<std::uint8_t> &rom, std::size_t at, const std::string &text, std::size_t field, std::uint8_t pad)
{
    for (std::size_t i = 0; i < field; ++i)
        rom[at + i] = i < text.size() ? std::uint8_t(text[i]) : pad;
}

unsigned sizeCode(std::size_t size, std::size_t unit)
{
    unsigned code = 0;
    while ((unit << code) < size)
        ++code;
    return code;
}
} // namespace

std::vector<std::uint8_t> patterned(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> rom(size);
    for (std::size_t block = 0; block * kBlock < size; ++block) {
        const std::size_t start = block * kBlock;
        const std::size_t end = std::min(size, start + kBlock);
        std::uint32_t state = mix(std::uint32_t(block) * 0x9E3779B9u ^ mix(seed + 1));
        for (std::size_t i = start; i < end; ++i) {
            state = state * 1664525u + 1013904223u;
            rom[i] = std::uint8_t(state >> 24);
        }
        for (std::size_t i = 0; i < 4 && start + i < end; ++i)
            rom[start + i] = std::uint8_t(start >> (8 * i));
    }
    return rom;
}

std::uint32_t block_origin(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// --- Game Boy ---

void put_gb_header(std::vector<std::uint8_t> &rom, const std::string &title, std::uint8_t cartType, std::uint8_t ramSizeCode)
{
    if (rom.size() < 0x8000)
        rom.resize(0x8000, 0xFF);
    const std::uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01}; // nop; jp 0x0150
    std::memcpy(&rom[0x100], entry, sizeof entry);
    std::copy(kGbLogo.begin(), kGbLogo.end(), rom.begin() + 0x104);
    putText(rom, 0x134, title, 16, 0x00);
    rom[0x144] = rom[0x145] = '0';
    rom[0x146] = 0x00;
    rom[0x147] = cartType;
    rom[0x148] = std::uint8_t(sizeCode(rom.size(), 0x8000));
    rom[0x149] = ramSizeCode;
    rom[0x14A] = 0x01; // not Japan
    rom[0x14B] = 0x33; // licensee in 0x0144..0x0145
    rom[0x14C] = 0x00;
    std::uint8_t check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        check = std::uint8_t(check - rom[i] - 1);
    rom[0x14D] = check;
    std::uint16_t global = 0;
    for (std::size_t i = 0; i < rom.size(); ++i)
        if (i != 0x14E && i != 0x14F)
            global = std::uint16_t(global + rom[i]);
    rom[0x14E] = std::uint8_t(global >> 8);
    rom[0x14F] = std::uint8_t(global);
}

std::uint8_t gb_cart_type(Board board)
{
    switch (board) {
    case Board::GbMbc1: return 0x01;
    case Board::GbMbc2: return 0x05;
    case Board::GbMbc3: return 0x11;
    case Board::GbMbc5: return 0x19;
    default: return 0x00;
    }
}

std::vector<std::uint8_t> gb_image(Board board, std::size_t size, const std::string &title)
{
    std::vector<std::uint8_t> rom = patterned(size);
    put_gb_header(rom, title, gb_cart_type(board));
    return rom;
}

// --- Super Famicom ---

std::size_t sfc_header_offset(Board board)
{
    switch (board) {
    case Board::SfcHiRom: return 0xFFC0;
    case Board::SfcExHiRom: return 0x40FFC0;
    default: return 0x7FC0;
    }
}

void put_sfc_header(std::vector<std::uint8_t> &rom, Board board, const std::string &title, std::uint8_t cartType,
                    std::uint8_t ramSizeCode)
{
    const std::size_t at = sfc_header_offset(board);
    if (rom.size() < at + 0x40)
        rom.resize(at + 0x40, 0xFF);
    putText(rom, at, title, 21, ' ');
    rom[at + 0x15] = board == Board::SfcHiRom ? 0x21 : board == Board::SfcExHiRom ? 0x25 : 0x20;
    rom[at + 0x16] = cartType;
    rom[at + 0x17] = std::uint8_t(sizeCode(rom.size(), 0x400));
    rom[at + 0x18] = ramSizeCode;
    rom[at + 0x19] = 0x01; // North America
    rom[at + 0x1A] = 0x00;
    rom[at + 0x1B] = 0x00;
    rom[at + 0x1C] = 0xFF;
    rom[at + 0x1D] = 0xFF;
    rom[at + 0x1E] = 0x00;
    rom[at + 0x1F] = 0x00;
    // The byte sum, an image that is no power of two counting as its largest power of two
    // followed by the rest repeated to fill as much again (as the cartridges' own sums are made).
    std::size_t whole = 1;
    while (whole * 2 <= rom.size())
        whole *= 2;
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < whole; ++i)
        sum = std::uint16_t(sum + rom[i]);
    for (std::size_t i = 0; rom.size() > whole && i < whole; ++i)
        sum = std::uint16_t(sum + rom[whole + i % (rom.size() - whole)]);
    const std::uint16_t complement = std::uint16_t(~sum);
    rom[at + 0x1C] = std::uint8_t(complement);
    rom[at + 0x1D] = std::uint8_t(complement >> 8);
    rom[at + 0x1E] = std::uint8_t(sum);
    rom[at + 0x1F] = std::uint8_t(sum >> 8);
}

std::vector<std::uint8_t> sfc_image(Board board, std::size_t size, const std::string &title)
{
    std::vector<std::uint8_t> rom = patterned(size);
    put_sfc_header(rom, board, title);
    return rom;
}

// --- Game Boy Advance ---

void put_gba_header(std::vector<std::uint8_t> &rom, const std::string &title, const std::string &gameCode,
                    const std::string &maker)
{
    if (rom.size() < 0xC0)
        rom.resize(0xC0, 0xFF);
    const std::uint8_t branch[] = {0x2E, 0x00, 0x00, 0xEA}; // b 0x080000C0
    std::memcpy(&rom[0], branch, sizeof branch);
    std::copy(kGbaLogo.begin(), kGbaLogo.end(), rom.begin() + 0x04);
    putText(rom, 0xA0, title, 12, 0x00);
    putText(rom, 0xAC, gameCode, 4, 0x00);
    putText(rom, 0xB0, maker, 2, 0x00);
    rom[0xB2] = 0x96;
    for (std::size_t i = 0xB3; i <= 0xBC; ++i)
        rom[i] = 0x00;
    std::uint8_t check = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        check = std::uint8_t(check - rom[i]);
    rom[0xBD] = std::uint8_t(check - 0x19);
    rom[0xBE] = rom[0xBF] = 0x00;
}

// --- MSX ---

void put_msx_header(std::vector<std::uint8_t> &rom, std::size_t at, std::uint16_t init, std::uint16_t text)
{
    if (rom.size() < at + 0x10)
        rom.resize(at + 0x10, 0xFF);
    rom[at] = 'A';
    rom[at + 1] = 'B';
    const std::uint16_t words[] = {init, 0, 0, text};
    for (std::size_t i = 0; i < 4; ++i) {
        rom[at + 2 + 2 * i] = std::uint8_t(words[i]);
        rom[at + 3 + 2 * i] = std::uint8_t(words[i] >> 8);
    }
    std::fill(rom.begin() + at + 10, rom.begin() + at + 16, 0x00);
}

// --- Mega Drive ---

void put_md_header(std::vector<std::uint8_t> &rom, const std::string &name, const std::string &serial,
                   std::uint32_t romEnd, const std::string &system)
{
    if (rom.size() < 0x200)
        rom.resize(0x200, 0xFF);
    if (romEnd == 0)
        romEnd = std::uint32_t(rom.size() - 1);
    putText(rom, 0x100, system, 16, ' ');
    putText(rom, 0x110, "(C)CRVX 2024.JAN", 16, ' ');
    putText(rom, 0x120, name, 48, ' ');
    putText(rom, 0x150, name, 48, ' ');
    putText(rom, 0x180, serial, 14, ' ');
    putText(rom, 0x190, "J", 16, ' ');
    const std::uint32_t words[] = {0, romEnd, 0xFF0000, 0xFFFFFF};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t i = 0; i < 4; ++i)
            rom[0x1A0 + 4 * w + i] = std::uint8_t(words[w] >> (24 - 8 * i));
    putText(rom, 0x1B0, "", 12, ' ');
    putText(rom, 0x1BC, "", 52, ' ');
    putText(rom, 0x1F0, "JUE", 16, ' ');
    std::uint16_t sum = 0;
    const std::size_t end = std::min<std::size_t>(rom.size(), std::size_t(romEnd) + 1);
    for (std::size_t i = 0x200; i < end; i += 2)
        sum = std::uint16_t(sum + (rom[i] << 8 | (i + 1 < end ? rom[i + 1] : 0)));
    rom[0x18E] = std::uint8_t(sum >> 8);
    rom[0x18F] = std::uint8_t(sum);
}

// --- Master System ---

namespace {
std::uint32_t smsChecksumEnd(std::uint8_t sizeCode)
{
    switch (sizeCode) {
    case 0xA: return 0x2000;
    case 0xB: return 0x4000;
    case 0xC: return 0x8000;
    case 0xD: return 0xC000;
    case 0xE: return 0x10000;
    case 0xF: return 0x20000;
    case 0x0: return 0x40000;
    case 0x1: return 0x80000;
    case 0x2: return 0x100000;
    default: return 0;
    }
}
std::uint8_t bcd(std::uint32_t v) { return std::uint8_t((v / 10 % 10) << 4 | v % 10); }
} // namespace

void put_sms_header(std::vector<std::uint8_t> &rom, std::size_t at, std::uint32_t productCode, std::uint8_t sizeCode,
                    std::uint8_t region, std::uint8_t version)
{
    if (rom.size() < at + 0x10)
        rom.resize(at + 0x10, 0xFF);
    std::memcpy(&rom[at], "TMR SEGA", 8);
    rom[at + 8] = rom[at + 9] = 0x00;
    rom[at + 0xC] = bcd(productCode);
    rom[at + 0xD] = bcd(productCode / 100);
    rom[at + 0xE] = std::uint8_t((productCode / 10000 % 10) << 4 | (version & 0xF));
    rom[at + 0xF] = std::uint8_t(region << 4 | (sizeCode & 0xF));
    std::uint16_t sum = 0;
    const std::size_t end = std::min<std::size_t>(rom.size(), smsChecksumEnd(sizeCode));
    for (std::size_t i = 0; i < end; ++i)
        if (i < at || i >= at + 0x10)
            sum = std::uint16_t(sum + rom[i]);
    rom[at + 0xA] = std::uint8_t(sum);
    rom[at + 0xB] = std::uint8_t(sum >> 8);
}

// --- the demo cartridge ---

std::vector<std::uint8_t> demo_cartridge()
{
    std::vector<std::uint8_t> rom = patterned(0x80000, 0xCA7);
    const std::uint8_t haltLoop[] = {0xF3, 0x76, 0x18, 0xFD}; // di; halt; jr -3
    std::memcpy(&rom[0x150], haltLoop, sizeof haltLoop);
    put_gb_header(rom, "CARVEX DEMO", gb_cart_type(Board::GbMbc1), 0x00);
    return rom;
}

} // namespace sim::testrom
