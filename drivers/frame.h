// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers every driver shares: the CRC-32, the database lookup, number formatting.

#include <QString>

#include <cstddef>
#include <cstdint>

// The CRC-32 of zlib and PNG: the database key of an identification block and the checksum
// reported for a saved image.
std::uint32_t crc32(const std::uint8_t *data, std::size_t length);

// A constant table of records, passed to lookups so that tests can bring their own rows.
template <typename Record>
struct Table {
    const Record *rows = nullptr;
    std::size_t count = 0;
};

// Linear search in table order: the first record whose key equals `key` wins.
template <typename Record>
const Record *lookup(const Table<Record> &table, std::uint32_t key)
{
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].key == key)
            return &table.rows[i];
    return nullptr;
}

// Text that came from a cartridge or the reader (a title, a label, an identity record), made
// safe to show on one line: line breaks and other control characters become the visible
// control pictures (U+2400..U+2421), line separators and bidirectional controls their code in
// brackets ("[U+202E]"), so that no such text can start a line of its own or turn the line round.
QString visible_text(const QString &text);

// Lower-case hexadecimal without leading zeros: 0x0000ABCD gives "abcd".
inline QString hex(std::uint32_t v) { return QString::number(v, 16); }

// The identification block whose CRC-32 keys the Mega Drive, Master System, MSX and Super
// Famicom databases.
constexpr std::size_t kIdentificationBlockSize = 0x2000;
