// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's words as text, and back as the very bytes they were. A file or folder
// name on Linux is any bytes, not always UTF-8; Qt reads the words as UTF-8 and turns each byte
// that is not into U+FFFD, so a name read that way names another file. Here such a byte becomes
// one of the code points U+DC80..U+DCFF instead (lone low surrogates, which no UTF-8 text
// holds) and turns back into the same byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

// One word as text; every byte that is not part of well-formed UTF-8 escaped.
QString argumentText(const QByteArray &bytes);
// The bytes of a word read by argumentText().
QByteArray argumentBytes(const QString &text);
// A word as it is shown: each escaped byte as U+FFFD.
QString shownText(const QString &text);
// All of argv as text.
QStringList argumentList(int argc, char **argv);
