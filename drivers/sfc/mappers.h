// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Super Famicom cartridge maps, by the number the settings and the database carry. The table
// says what each means to everyone who asks: the settings' text, the software lists' board
// names, and how the dump places each 32 KiB chunk on the bus.

#include "drivers/dumpjob.h"
#include "drivers/mapper.h"
#include "drivers/options.h"

#include <cstdint>
#include <optional>
#include <vector>

enum class SfcMapper : std::uint32_t {
    Homebrew = 0, // boards this client has no reader for
    LoRom = 1,
    HiRom = 2,
    ExHiRom = 3,
    Rom96M = 4, // the last: the table checks at compile time that each has its row
};
constexpr std::size_t kSfcMapperCount = std::size_t(SfcMapper::Rom96M) + 1;

struct SfcMapperInfo {
    SfcMapper type;
    const char *text;      // the settings' entry
    bool offered;          // in the settings' list (the homebrew boards are not: nothing reads them)
    std::uint32_t romSize; // the row applies to this ROM size only; 0: to any size
    PlanFunction plan;     // nullptr: the board can not be read
};

// Every row, row n for type n.
const std::vector<SfcMapperInfo> &sfc_mappers();
// The row that reads `romSize` bytes of a type; nullptr when there is none.
const SfcMapperInfo *sfc_mapper(SfcMapper type, std::uint32_t romSize);
// The offered rows, in the order of the settings' list.
OptionList sfc_mapper_options();
// The map a name stands for, without regard to case: a board name of the alias table below.
std::optional<MapperId> sfc_mapper_named(std::string_view name);

// The one alias table: board names of the software lists (the "slot" feature, or its family
// prefix before '_') and the names people type. Homebrew: a board with no type of its own (no
// database row, and nothing a dump can read).
struct SfcAlias {
    const char *prefix;
    SfcMapper type;
};
const std::vector<SfcAlias> &sfc_aliases();
