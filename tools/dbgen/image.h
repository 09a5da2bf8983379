// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole cartridge image an entry describes, as a dump of the cartridge would hold it:
// its size and CRC-32, and its SHA-1 when it is one file.

#include "softlist.h"

#include <cstdint>

namespace dbgen {

struct WholeImage {
    bool known = false;
    std::uint32_t crc = 0;
    QString sha1;          // empty when the image is made of several files
    std::uint64_t size = 0;
    QString why;           // why the image can't be known, when it can't
};

// The files of the "rom" area, in offset order, must follow each other from offset 0.
// Rows that only mirror what is already loaded ("reload") add nothing. Files loaded
// interleaved or byte-swapped, gaps, overlaps, bad or missing dumps leave the image unknown.
WholeImage whole_image(const Software &entry);

} // namespace dbgen
