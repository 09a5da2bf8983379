// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workers' log lines as plain text for a terminal or a file, and the progress line drawn on
// a terminal while a dump runs.

#include <QString>

// The log's horizontal rule ("<hr><br>") as it prints here.
extern const char kRule[];

// One log line as it prints: the rule as dashes, a line holding only "\r\n" as an empty line,
// "\r\n" inside a line as a line break. Nothing else is read as markup: a title such as "<b>X"
// keeps its brackets. Control characters (a cartridge header can hold any byte) print as '?',
// so that no text from a cartridge can steer the terminal.
QString plainLogLine(const QString &line);

// "[#######.............]  35%  812 KiB/s  0:03 left": `done` of `total` bytes after
// `elapsedMs` milliseconds. Speed and time left appear once half a second has passed.
QString progressLine(qint64 done, qint64 total, qint64 elapsedMs);

