// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MSX cartridge mappers. An MSX cartridge has no header that names its mapper: the settings, the
// database and the generator name it by the number below, and this table says what each number
// means to everyone who asks: the settings' text, the board the simulated reader models, the
// software lists' board names, and how the dump brings each 16 KiB chunk into view.

#include "drivers/mapper.h"
#include "drivers/options.h"

#include <cstdint>
#include <optional>
#include <vector>

enum class MsxMapper : std::int32_t {
    Plain = 0,       // no mapper: the ROM lies in the slot as its size places it
    MsxDos2 = 1,
    KonamiScc = 2,
    Konami = 3,
    Ascii8 = 4,
    Ascii16 = 5,
    GameMaster2 = 6,
    Ascii8Sram = 7,
    Ascii16Sram = 8,
    RType = 9,
    KonamiMahjong2 = 10,
    FmPac = 11,
    SuperLoadRunner = 12,
    Synthesizer = 13,
    CrossBlaim = 14,
    DiskRom = 15,
    Korean80in1 = 16,
    Korean126in1 = 17, // the last: the table checks at compile time that each has its row
};
constexpr std::size_t kMsxMapperCount = std::size_t(MsxMapper::Korean126in1) + 1;

// A bank register written before each chunk: for the chunk at image offset a, a Bank16 register
// gets a >> 14 and a Bank8 register (a >> 13) + plus; values go out as their low 8 bits.
enum class MsxUnit : std::uint8_t { Bank16, Bank8 };
struct MsxBankWrite {
    std::uint16_t address;
    MsxUnit unit;
    std::uint8_t plus;
};
// Where the chunk is read once its banks are in view.
enum class MsxWindow : std::uint8_t {
    Fixed,  // at `offset`
    Linear, // at a + offset: the ROM lies flat in the slot
    OrPage, // at a | offset
};

struct MsxMapperInfo {
    MsxMapper type;
    const char *text;  // the settings' entry, shown as it stands
    int writeCount;
    MsxBankWrite writes[2];
    MsxWindow window;
    std::uint16_t offset;
    // Non-zero where the cartridge fixes bank 0 at this address and no register can bring it
    // back elsewhere: the chunk at a = 0 is read there, without a write.
    std::uint16_t bank0At;
};

// Every mapper, in the order of the settings' list, row n for type n.
const std::vector<MsxMapperInfo> &msx_mappers();
const MsxMapperInfo *msx_mapper(MsxMapper type);
// nullptr for a mapper of another console, or none.
const MsxMapperInfo *msx_mapper(MapperId mapper);
// The settings' MMC type list, made from the table.
OptionList msx_mapper_options();

// The one alias table: board names of the software lists (their "slot" feature) that a mapper
// type reads, and the names people type for them. An empty name is a plain ROM. Names compare
// without case.
struct MsxAlias {
    const char *slot;
    MsxMapper type;
};
const std::vector<MsxAlias> &msx_aliases();
// nullptr for a board name that no mapper type reads.
const MsxAlias *msx_alias(std::string_view slot);
// The mapper a typed name stands for (an alias; the settings' texts are matched by the caller).
std::optional<MapperId> msx_mapper_named(std::string_view name);
