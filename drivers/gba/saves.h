// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Game Boy Advance save memory, by kind. The board names of the software lists carry it as a
// tag ("gba_flash_1m_rtc" is a 1 Mbit flash with a clock); the settings show it as a RAM type
// and size.

#include <cstdint>
#include <vector>

// Flash is the last: the table checks at compile time that each type has its row.
enum class GbaSaveType : std::uint8_t { None, Sram, Eeprom4k, Eeprom64k, Eeprom, Flash512, Flash1m, Flash };

struct GbaSaveInfo {
    GbaSaveType type;
    const char *tag;           // the board-name tag, "" for none
    int ramType;               // the settings' RAM type: 0 NONE, 1 SRAM, 2 FLASH, 3 EEP
    std::uint32_t ramSize;     // bytes
};

// Every kind, searched in this order as substrings of a board name: the longer EEPROM and flash
// tags first, since "gba_eeprom" and "gba_flash" are part of them.
const std::vector<GbaSaveInfo> &gba_saves();
const GbaSaveInfo &gba_save(GbaSaveType type);
