// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pure helpers the identify runs share: what an empty slot reads like, header texts, and the
// names the software lists give to a serial. The device is never touched here.

#include "drivers/db/records.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

// True when every byte is 0xFF or every byte is 0x00: what a slot reads with no cartridge of the
// console answering (an undriven bus reads 0xFF on most readers, 0x00 on some).
bool reads_blank(const std::uint8_t *data, std::size_t length);

// True when every byte is 0xFF: a range where no chip answers.
bool reads_open_bus(const std::uint8_t *data, std::size_t length);

// A fixed-width text field of a cartridge header: printable ASCII as it stands, any other byte
// as U+FFFD, the field ending at its first zero byte; runs of blanks made one, ends trimmed.
QString header_text(const std::uint8_t *field, std::size_t length);

// Every row of `table` whose code is `code` (compared without case), in table order.
std::vector<const SerialRecord *> serial_matches(const Table<SerialRecord> &table, const QString &code);

// "Title (year, publisher)" of a row, as the identify runs show a probable name.
QString serial_name(const SerialRecord &row);

// A probe's read, made twice: false when a read fails; `same` false when the two reads differ
// (dirty contacts: what was read proves nothing). `read(dst)` reads `length` bytes into dst.
template <typename Read>
bool read_twice(Read read, std::uint8_t *dst, std::size_t length, bool &same)
{
    std::vector<std::uint8_t> again(length);
    if (!read(dst) || !read(again.data()))
        return false;
    same = std::equal(again.begin(), again.end(), dst);
    return true;
}

// A probe's read, made until two readings agree, `most` readings at most (as a dump confirms a
// chunk): false when a read fails; `same` false when no two of them agreed. Dirty contacts that
// flip a bit now and then then cost a read more, not the answer.
template <typename Read>
bool read_agreeing(Read read, std::uint8_t *dst, std::size_t length, bool &same, int most = 6)
{
    std::vector<std::vector<std::uint8_t>> readings;
    std::vector<std::uint8_t> next(length);
    for (int n = 0; n < most; ++n) {
        if (!read(next.data()))
            return false;
        for (const std::vector<std::uint8_t> &earlier : readings)
            if (earlier == next) {
                std::copy(next.begin(), next.end(), dst);
                same = true;
                return true;
            }
        readings.push_back(next);
    }
    same = false;
    return true;
}

// The smallest power of two that is at least `n` (n > 0).
std::uint32_t power_of_two_at_least(std::uint32_t n);
