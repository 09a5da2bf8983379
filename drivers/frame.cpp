// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame.h"

#include <zlib.h>

// Wraps zlib's CRC-32 and makes control characters in text visible, keeping no state between
// calls.
std::uint32_t crc32(const std::uint8_t *data, std::size_t length)
{
    return std::uint32_t(crc32_z(0L, data, length));
}

QString visible_text(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Goes by UTF-16 unit: surrogate halves match no range below, so pairs pass through whole.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // A line feed, 0x0A, becomes U+240A.
        if (u < 0x20)
            out += QChar(ushort(0x2400 + u));
        else if (u == 0x7F)
            out += QChar(ushort(0x2421));
        else if ((u >= 0x80 && u < 0xA0) || u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x2028 && u <= 0x202E) ||
                 (u >= 0x2066 && u <= 0x2069))
            out += QStringLiteral("[U+%1]").arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += c;
    }
    return out;
}
