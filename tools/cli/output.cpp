// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include "drivers/rate.h"

// Builds the strings a terminal shows from worker log text and byte counts; both functions keep no
// state and leave writing and redrawing to the caller.
const char kRule[] = "----------------------------------------";

namespace {
const QString separator = QStringLiteral("<hr><br>");
constexpr int kBarWidth = 30;
} // namespace

QString plainLogLine(const QString &line)
{
    if (line == separator)
        return QString::fromLatin1(kRule);
    // Tested before the replacement below: the caller ends each line itself, so "\n" here would
    // print two line breaks.
    if (line == QLatin1String("\r\n"))
        return QString();
    QString text = line;
    // Must precede the loop, which turns any '\r' still left into '?'.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char('?');
    }
    return text;
}

QString progressLine(qint64 done, qint64 total, qint64 elapsedMs)
{
    // Keeps the divisions below from dividing by zero.
    if (total <= 0)
        total = 1;
    done = qBound<qint64>(0, done, total);
    // Rounds down, so 50 of 99 fills 15 of 30 cells and only done == total fills all.
    const int filled = int(done * kBarWidth / total);
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(kBarWidth - filled, QLatin1Char('.')) + QLatin1Char(']');
    line += QStringLiteral(" %1%").arg(done * 100 / total, 3);
    const TransferRate rate = transfer_rate(done, total, elapsedMs);
    if (rate.known && done > 1)
        line += QStringLiteral("  %1 KiB/s  %2 left").arg(rate.bytesPerSecond / 1024).arg(clock_text(rate.secondsLeft));
    return line;
}
