// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What can be said about a saved image beyond its CRC: whether a reference list knows it
// (whole-image CRC-32 and SHA-1), and whether it repeats itself because the ROM size chosen
// was larger than the cartridge.

#include "drivers/db/records.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

enum class Verdict {
    Verified,     // CRC-32 and SHA-1 match a reference entry
    VerifiedCrc,  // CRC-32 matches an entry whose SHA-1 is not known (a ROM split into parts)
    ShaMismatch,  // CRC-32 and size match an entry, the SHA-1 does not
    Unknown,      // no entry of this console matches
};

struct Verification {
    Verdict verdict = Verdict::Unknown;
    const ReferenceRecord *entry = nullptr;
};

// `sha1` is the image's SHA-1 in hexadecimal.
Verification verify_image(const Table<ReferenceRecord> &table, int consoleCode, std::size_t size,
                          std::uint32_t crc, const QByteArray &sha1);

// The smallest size the image shrinks to while its second half equals its first half, not
// below `smallest`; `size` itself when it does not repeat.
std::size_t repeat_period(const std::uint8_t *image, std::size_t size, std::size_t smallest);
