// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of what a reader was asked, one event per line, in order:
//
//   # comment lines and blank lines are skipped
//   C <1024 hex digits>     an accepted command sector, all 512 bytes, 'Z' and CRC included
//   R <offset> <length>     a data-window read, both decimal
//
// carvex-sim --record FILE writes it; a benchmark can replay it against a mount.

#include "sim/reader.h"

#include <string>

namespace sim {

constexpr const char *kRecordingHeader = "# carvex-sim recording 1: C <sector hex> | R <offset> <length>";

std::string format_event(const Event &event); // one line, without the line end
// False for comments, blank lines and anything that is not a well-formed event line.
bool parse_event(const std::string &line, Event &out);

} // namespace sim
