// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The C++ source of the tables: plain aggregate arrays in the record layouts of
// drivers/db/records.h, pure ASCII, the same bytes for the same input.

#include "tables.h"

#include <QByteArray>
#include <QMap>

namespace dbgen {

// A UTF-8 `const char*` literal: bytes outside printable ASCII as three-digit octal escapes
// (an octal escape ends after three digits, where a hex escape would swallow the digits after it).
QByteArray utf8_literal(const QString &text);
// A UTF-16 `u"..."` literal: characters outside ASCII as \uXXXX or \UXXXXXXXX.
QByteArray utf16_literal(const QString &text);

// Every generated file by name ("md_table.cpp", ...). `source` names where the lists came
// from, e.g. "Debian mame-data 0.251+dfsg.1-1".
QMap<QString, QByteArray> render(const Tables &tables, const QString &source);

} // namespace dbgen
