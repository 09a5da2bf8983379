// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/recording.h"

#include <cstdio>
#include <sstream>

namespace sim {

// Turns events into single lines of text and back. A command becomes "C " followed by two hex
// digits per sector byte, and a read becomes "R " with decimal offset and length, such as "R 512
// 16". parse_event() accepts both forms and uses hexValue() for the digits, which may be in either
// case.
std::string format_event(const Event &event)
{
    if (event.kind == Event::Read)
        return "R " + std::to_string(event.offset) + " " + std::to_string(event.length);
    static const char digits[] = "0123456789abcdef";
    std::string line = "C ";
    line.reserve(2 + 2 * event.sector.bytes.size());
    for (std::uint8_t b : event.sector.bytes) {
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool parse_event(const std::string &line, Event &out)
{
    if (line.size() < 2 || line[1] != ' ')
        return false;
    if (line[0] == 'C') {
        const std::size_t bytes = out.sector.bytes.size();
        if (line.size() != 2 + 2 * bytes)
            return false;
        Event e;
        e.kind = Event::Command;
        for (std::size_t i = 0; i < bytes; ++i) {
            // Byte i sits at characters 2 + 2i and 3 + 2i; "5a" gives 5 * 16 + 10 = 90.
            const int hi = hexValue(line[2 + 2 * i]), lo = hexValue(line[3 + 2 * i]);
            if (hi < 0 || lo < 0)
                return false;
            e.sector.bytes[i] = std::uint8_t(hi * 16 + lo);
        }
        // Assigned only once the whole line has parsed, so a bad line leaves `out` unchanged.
        out = e;
        return true;
    }
    if (line[0] == 'R') {
        std::istringstream in(line.substr(2));
        unsigned long long offset = 0, length = 0;
        std::string rest;
        // Anything after the two numbers rejects the line, as do values too large for the event's
        // 32-bit fields.
        if (!(in >> offset >> length) || (in >> rest) || offset > 0xFFFFFFFFull || length > 0xFFFFFFFFull)
            return false;
        Event e;
        e.kind = Event::Read;
        e.offset = std::uint32_t(offset);
        e.length = std::uint32_t(length);
        out = e;
        return true;
    }
    return false;
}

} // namespace sim
