// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speed and time left of a running dump, as the window and the command line show them.

#include <QString>
#include <QtGlobal>

struct TransferRate {
    bool known = false;        // false during the first second, or before any byte
    qint64 bytesPerSecond = 0;
    qint64 secondsLeft = 0;
};

// From the bytes done of `total` after `elapsedMs`; known once a second of the dump has passed.
TransferRate transfer_rate(qint64 done, qint64 total, qint64 elapsedMs);

// "1:05", or "1:02:03" past an hour.
QString clock_text(qint64 seconds);
