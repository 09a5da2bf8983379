// SPDX-License-Identifier: GPL-3.0-or-later
#include "identify.h"

#include <algorithm>

// Independent, stateless helpers over bytes already read and table rows; serial_matches returns
// pointers into the caller's table, which must outlive them.
bool reads_blank(const std::uint8_t *data, std::size_t length)
{
    // Zero bytes count as blank, and data[0] is not touched.
    if (length == 0)
        return true;
    const std::uint8_t first = data[0];
    return (first == 0xFF || first == 0x00) &&
           std::all_of(data, data + length, [first](std::uint8_t b) { return b == first; });
}

bool reads_open_bus(const std::uint8_t *data, std::size_t length)
{
    // all_of is true on an empty range, so zero length passes.
    return std::all_of(data, data + length, [](std::uint8_t b) { return b == 0xFF; });
}

QString header_text(const std::uint8_t *field, std::size_t length)
{
    QString text;
    // The length is tested first, so a full field without a zero is not overrun.
    for (std::size_t i = 0; i < length && field[i] != 0; ++i)
        text += (field[i] >= 0x20 && field[i] < 0x7F) ? QChar(field[i]) : QChar(0xFFFD);
    return text.simplified();
}

std::vector<const SerialRecord *> serial_matches(const Table<SerialRecord> &table, const QString &code)
{
    std::vector<const SerialRecord *> found;
    // An empty code would match rows with an empty code.
    if (code.isEmpty())
        return found;
    for (std::size_t i = 0; i < table.count; ++i)
        if (code.compare(QString::fromUtf8(table.rows[i].code), Qt::CaseInsensitive) == 0)
            found.push_back(&table.rows[i]);
    return found;
}

QString serial_name(const SerialRecord &row)
{
    return QString::fromUtf8(row.title) + QStringLiteral(" (") + QString::fromUtf8(row.year) + QStringLiteral(", ") +
           QString::fromUtf8(row.publisher) + QLatin1Char(')');
}

std::uint32_t power_of_two_at_least(std::uint32_t n)
{
    std::uint32_t p = 1;
    // Stops at 0x80000000, since one more shift gives 0 and loops forever; 0x300 gives 0x400.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}
