// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names of the consoles and boards the simulated reader knows, for the command line and logs.

#include "sim/reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

std::uint8_t console_code(Console console);  // byte 1 of the console's command words
const char *console_name(Console console);   // "md", "sms", "msx", "sfc", "gb", "gba"
bool parse_console(const std::string &name, Console &out);

Console board_console(Board board);
const char *board_name(Board board);         // e.g. "mbc1", "konami-scc", "lorom"
bool parse_board(const std::string &name, Board &out);

const char *past_end_name(PastEnd past);     // "board", "top-repeat", "mirror", "ff", "00", "pattern"
bool parse_past_end(const std::string &name, PastEnd &out);

} // namespace sim
