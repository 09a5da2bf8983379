// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Super Famicom cartridge maps, by the number the settings and the database carry. The table
// says what each means to everyone who asks: the settings' text, the board the simulated reader
// models, the software lists' board names, and how the dump places each 32 KiB chunk on the bus.

#include "drivers/dumpjob.h"
#include "drivers/options.h"

#include <cstdint>
#include <vector>

enum class SfcMapper : std::uint32_t {
    Homebrew = 0, // boards this client has no reader for
    LoRom = 1,
    HiRom = 2,
    ExHiRom = 3,
    Rom96M = 4,
};

struct SfcMapperInfo {
    SfcMapper type;
    const char *text;     // the settings' entry
    const char *board;    // the simulated reader's board, or nullptr when it models none
    std::uint32_t romSize; // the row applies to this ROM size only; 0: to any size
    PlanFunction plan;    // nullptr: the board can not be read
};

// Every row in the order of the settings' list.
const std::vector<SfcMapperInfo> &sfc_mappers();
// The row that reads `romSize` bytes of a type; nullptr when there is none.
const SfcMapperInfo *sfc_mapper(int type, std::uint32_t romSize);
OptionList sfc_mapper_options();

// Board names of the software lists (the "slot" feature, or its family prefix before '_').
// Homebrew: a board with no type of its own (no database row).
struct SfcAlias {
    const char *prefix;
    SfcMapper type;
};
const std::vector<SfcAlias> &sfc_aliases();
