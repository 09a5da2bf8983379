// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads that bypass the host cache must start at a multiple of the drive's sector size, cover whole
// sectors and land in aligned memory. A request that is not shaped that way goes through a bounce
// buffer: whole sectors in, the wanted bytes out. Both backends share this loop; each brings its own
// aligned read.

#include "platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::size_t round_up(std::size_t v, std::size_t unit) { return (v + unit - 1) / unit * unit; }

// Fills `dst` with `length` bytes that start `skip` bytes into the sector-aligned position `start`,
// reading at most `capacity` bytes (a multiple of `unit`) at a time into `bounce`. `readAligned(into,
// want, pos)` returns a platform::IoResult: the count it read (short at the end of the file) or its
// failure. Returns the count delivered, or the first read's failure when nothing came.
template <class ReadAligned>
platform::IoResult read_through_bounce(std::uint8_t *dst, std::size_t length, std::uint64_t start, std::size_t skip,
                                       std::size_t unit, std::uint8_t *bounce, std::size_t capacity,
                                       ReadAligned readAligned)
{
    std::size_t delivered = 0;
    std::uint64_t pos = start;
    while (delivered < length) {
        const std::size_t want = std::min(round_up(skip + (length - delivered), unit), capacity);
        const platform::IoResult got = readAligned(bounce, want, pos);
        if (!got.ok()) {
            if (delivered == 0)
                return got;
            break;
        }
        std::size_t usable = got.bytes > skip ? got.bytes - skip : 0;
        usable = std::min(usable, length - delivered);
        std::memcpy(dst + delivered, bounce + skip, usable);
        delivered += usable;
        if (got.bytes < want)
            break; // end of file
        pos += want;
        skip = 0;
    }
    return platform::IoResult::done(delivered);
}
