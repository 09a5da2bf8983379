// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The have-list: what a collector owns, as a Logiqx XML datafile that ROM managers read. One
// <game> per cartridge (per image: several dumps of the same cartridge are one game), with its
// <rom>'s name, size, CRC-32, MD5, SHA-1 and SHA-256.

#include "collection.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// The datafile of every verified dump among `dumps`; `games` (if given) is set to how many
// games it holds. `made` dates the list.
QByteArray have_list(const QVector<CollectionEntry> &dumps, const QDateTime &made, int *games = nullptr);

// The same, saved to `path` whole or not at all (an existing file is replaced only by a
// complete list). On failure `why` says why in the system's words.
bool save_have_list(const QVector<CollectionEntry> &dumps, const QString &path, QString &why, int *games = nullptr);
