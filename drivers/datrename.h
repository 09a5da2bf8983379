// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name a DAT gives a dump: the row's file name ("Tetris (World) (Rev 1).gb"), made safe as a
// file name, and the rename of a saved image and its report to it, which never replaces a file.

#include "datmatch.h"
#include "report.h"

#include <QByteArray>
#include <QString>

// The longest name given, in bytes of UTF-8: with a report's ".json" and a temporary's prefix it
// stays within the 255 bytes every file system takes.
constexpr int kDatNameBytes = 200;

// `name` as a file name: no folder separators (nor the characters Windows refuses), no control
// characters, line separators or direction marks, no leading or trailing blanks and dots, at most
// kDatNameBytes (shortened before its extension). Empty when nothing is left.
QString safe_file_name(const QString &name);

// The name the match gives an image: the row's file name, or the game's name with the image's
// own extension (`imageName`'s) where the row has none; made safe. Empty: no name to offer.
QString dat_file_name(const DatMatch &match, const QString &imageName);

struct DumpRename {
    bool ok = false;
    QByteArray image, report; // the new paths (report empty: there was none to rename)
    QString why;              // why nothing was renamed
};

// Renames the image at `image` and its report (in `format`, where it exists) to `newName` in the
// image's folder. Never replaces a file: where the image's or the report's new name is taken,
// neither is renamed, and `why` says so.
DumpRename rename_dump(const QByteArray &image, ReportFormat format, const QString &newName);
