// SPDX-License-Identifier: GPL-3.0-or-later
#include "rate.h"

TransferRate transfer_rate(qint64 done, qint64 total, qint64 elapsedMs)
{
    TransferRate r;
    if (elapsedMs < 1000 || done <= 0)
        return r;
    r.bytesPerSecond = done * 1000 / elapsedMs;
    // Fewer bytes than seconds round down to a speed of 0, which the division below could not
    // take.
    if (r.bytesPerSecond <= 0)
        return r;
    r.known = true;
    // With `total` below `done` this gives 0; 1000 bytes left at 300 a second give 3.
    r.secondsLeft = qMax<qint64>(total - done, 0) / r.bytesPerSecond;
    return r;
}

QString clock_text(qint64 seconds)
{
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QChar zero(QLatin1Char('0'));
    if (h)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, zero).arg(s, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, zero);
}
