#include "options.h"

#include <QtGlobal>

// Every option table ends with the entry {-1, 0, "END"}; it is never shown.
#define END_OPTIONS {-1, 0, "END"}

const OptionEntry kNotUsedOptions[] = {{0, 0, "NOT USED"}, END_OPTIONS};

namespace {

// --- Mega Drive / Genesis ---
const OptionEntry mdMmc[] = {
    {0, 0, "Normal"},
    {1, 1, "Supter Street Fighter"},
    {2, 2, "Homebrew"},
    END_OPTIONS};
const OptionEntry mdRomSize[] = {
    {0, 0x20000, "128 Kbytes"},   {1, 0x40000, "256 Kbytes"},   {2, 0x60000, "384 Kbytes"},
    {3, 0x80000, "512 Kbytes"},   {4, 0xA0000, "640 Kbytes"},   {5, 0xC0000, "768 Kbytes"},
    {6, 0x100000, "1024 Kbytes"}, {7, 0x140000, "1280 Kbytes"}, {8, 0x180000, "1536 Kbytes"},
    {9, 0x200000, "2048 Kbytes"}, {10, 0x280000, "2560 Kbytes"}, {11, 0x300000, "3072 Kbytes"},
    {12, 0x400000, "4096 Kbytes"}, {13, 0x500000, "5120 Kbytes"},
    END_OPTIONS};
const OptionEntry mdRamType[] = {{0, 0, "SRAM"}, {1, 1, "EEP"}, END_OPTIONS};
const OptionEntry mdRamSize[] = {
    {0, 0x4000, "16 K"}, {1, 0x8000, "32 K"}, {2, 0x10000, "64 K"}, {3, 0x20000, "128 K"},
    END_OPTIONS};

// --- Master System ---
// Ordered by how common the size is, not by size.
const OptionEntry smsRomSize[] = {
    {0, 0x40000, "256 Kbytes"}, {1, 0x20000, "128 Kbytes"}, {2, 0x100000, "1024 Kbytes"},
    {3, 0x80000, "512 Kbytes"}, {4, 0x8000, "32 Kbytes"},   {5, 0x6C000, "432 Kbytes"},
    {6, 0x10000, "64 Kbytes"},  {7, 0xC000, "48 Kbytes"},   {8, 0xC8000, "800 Kbytes"},
    {9, 0x2000, "8 Kbytes"},    {10, 0x4000, "16 Kbytes"},
    END_OPTIONS};

// --- MSX / MSX2 --- (the value picks the mapper's chunk reader)
const OptionEntry msxMmc[] = {
    {0, 0, "standard (no mapper)"},
    {1, 1, "msx-dos 2"},
    {2, 2, "konami5 with SCC"},
    {3, 3, "konami4 without SCC"},
    {4, 4, "Ascii/8kb"},
    {5, 5, "Ascii/16kb"},
    {6, 6, "Game Master 2 with SRAM"},
    {7, 7, "Ascii/8kb with 8kb SRAM "},
    {8, 8, "Ascii/16kb with 2kb SRAM"},
    {9, 9, "R-type"},
    {10, 10, "Konami mah-jong 2"},
    {11, 11, "Panasonic fm-pac"},
    {12, 12, "Super Load Runner"},
    {13, 13, "Konami Synthesizer"},
    {14, 14, "Cross Blaim"},
    {15, 15, "Disk ROM (Philips/Sony)M"},
    {16, 16, "Korean 80-in-1"},
    {17, 17, "Korean 126-in-1"},
    END_OPTIONS};
const OptionEntry msxRomSize[] = {
    {0, 0x2000, "8 Kbytes"},     {1, 0x4000, "16 Kbytes"},   {2, 0x8000, "32 Kbytes"},
    {3, 0x10000, "64 Kbytes"},   {4, 0x20000, "128 Kbytes"}, {5, 0x40000, "256 Kbytes"},
    {6, 0x80000, "512 Kbytes"},  {7, 0x100000, "1024 Kbytes"}, {8, 0x200000, "2048 Kbytes"},
    END_OPTIONS};

// --- Super Famicom / SNES ---
// Both homebrew boards read like value 0; a preset of 0 selects the first of them.
const OptionEntry sfcMmc[] = {
    {0, 1, "LOROM"},
    {1, 2, "HIROM"},
    {2, 3, "EX-HIROM"},
    {3, 4, "96M ROM"},
    {4, 0, "HomebrewSimple"},
    {5, 0, "HomebrewMulti"},
    END_OPTIONS};
const OptionEntry sfcRomSize[] = {
    {0, 0x20000, "1 Mbit"},   {1, 0x40000, "2 Mbit"},   {2, 0x80000, "4 Mbit"},
    {3, 0x100000, "8 Mbit"},  {4, 0x180000, "12 Mbit"}, {5, 0x200000, "16 Mbit"},
    {6, 0x280000, "20 Mbit"}, {7, 0x300000, "24 Mbit"}, {8, 0x400000, "32 Mbit"},
    {9, 0x500000, "40 Mbit"}, {10, 0x600000, "48 Mbit"}, {11, 0xC00000, "96 Mbit"},
    END_OPTIONS};
const OptionEntry sfcRamSize[] = {
    {0, 0, "NONE"},          {1, 0x800, "2 Kbytes"},    {2, 0x1000, "4 Kbytes"},
    {3, 0x2000, "8 Kbytes"}, {4, 0x4000, "16 Kbytes"},  {5, 0x8000, "32 Kbytes"},
    {6, 0x10000, "64 Kbytes"}, {7, 0x20000, "128 Kbytes"},
    END_OPTIONS};

// --- Game Boy / Game Boy Color ---
const OptionEntry gbMbc[] = {
    {0, 0, "NONE"}, {1, 1, "MBC1"}, {2, 2, "MBC2"}, {3, 3, "MBC3"}, {4, 4, "MBC5"},
    END_OPTIONS};
const OptionEntry gbRomSize[] = {
    {0, 0x8000, "32KB"},      {1, 0x10000, "64KB"},     {2, 0x20000, "128KB"},
    {3, 0x40000, "256KB"},    {4, 0x80000, "512KB"},    {5, 0x100000, "1024KB"},
    {6, 0x200000, "2048KB"},  {7, 0x400000, "4096KB"},  {8, 0x800000, "8192KB"},
    END_OPTIONS};
const OptionEntry gbRamSize[] = {
    {0, 0, "NONE"},           {1, 0x200, "512 Bytes"},   {2, 0x2000, "8 Kbytes"},
    {3, 0x8000, "32 Kbytes"}, {4, 0x10000, "64 Kbytes"}, {5, 0x20000, "128 Kbytes"},
    END_OPTIONS};

// --- Game Boy Advance ---
const OptionEntry gbaRomSize[] = {
    {0, 0x100000, "8Mbit"},    {1, 0x200000, "16Mbit"},   {2, 0x400000, "32Mbit"},
    {3, 0x800000, "64Mbit"},   {4, 0x1000000, "128Mbit"}, {5, 0x2000000, "256Mbit"},
    {6, 0x4000000, "512Mbit"},
    END_OPTIONS};
const OptionEntry gbaRamType[] = {
    {0, 0, "NONE"}, {1, 1, "SRAM"}, {2, 2, "FLASH"}, {3, 3, "EEP"},
    END_OPTIONS};
const OptionEntry gbaRamSize[] = {
    {0, 0, "NONE"},           {1, 0x200, "512 bytes"},   {2, 0x2000, "8 Kbytes"},
    {3, 0x8000, "32 Kbytes"}, {4, 0x10000, "64 Kbytes"}, {5, 0x20000, "128 Kbytes"},
    END_OPTIONS};

// Captions are translated where they are shown (context "Settings").
const char *const mmc = QT_TRANSLATE_NOOP("Settings", "MMC TYPE:");
const char *const mbc = QT_TRANSLATE_NOOP("Settings", "MBC TYPE:");
const char *const rom = QT_TRANSLATE_NOOP("Settings", "ROM SIZE:");
const char *const ramType = QT_TRANSLATE_NOOP("Settings", "RAM TYPE:");
const char *const ramSize = QT_TRANSLATE_NOOP("Settings", "RAM SIZE:");
const char *const unused = QT_TRANSLATE_NOOP("Settings", "Not Used:");

const ConsoleFields consoleLayouts[] = {
    {0x13, {{mmc, mdMmc}, {rom, mdRomSize}, {ramType, mdRamType}, {ramSize, mdRamSize}}},
    {0x12, {{unused, nullptr}, {rom, smsRomSize}, {unused, nullptr}, {unused, nullptr}}},
    {0x14, {{mmc, msxMmc}, {rom, msxRomSize}, {unused, nullptr}, {unused, nullptr}}},
    {0x0F, {{mmc, sfcMmc}, {rom, sfcRomSize}, {unused, nullptr}, {ramSize, sfcRamSize}}},
    {0x02, {{mbc, gbMbc}, {rom, gbRomSize}, {unused, nullptr}, {ramSize, gbRamSize}}},
    {0x03, {{unused, nullptr}, {rom, gbaRomSize}, {ramType, gbaRamType}, {ramSize, gbaRamSize}}},
};

} // namespace

const ConsoleFields *consoleFields(int code)
{
    for (const ConsoleFields &layout : consoleLayouts)
        if (layout.code == code)
            return &layout;
    return nullptr;
}

int findOptionByValue(const OptionEntry *table, int value)
{
    for (int i = 0; table && i < kMaxOptions && table[i].index != -1; ++i)
        if (table[i].value == value)
            return i;
    return -1;
}

int optionCount(const OptionEntry *table)
{
    int n = 0;
    while (table && n < kMaxOptions && table[n].index != -1)
        ++n;
    return n;
}
