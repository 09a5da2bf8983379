// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's part of the user's DAT files: `carvex-cli dats` lists what is found (and
// what had to be skipped, and why), `carvex-cli verify FILE` checks an image already on disk the
// way a dump checks the image it read, and a dump's --name-from-dat saves under the DAT's name.

#include "drivers/datmatch.h"
#include "drivers/report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// Lists the DATs of the user's folder and `extra`: their names, versions, consoles and rows,
// and each file skipped with its reason. 0 when every file could be read, 1 otherwise.
int listDats(const QStringList &extra, std::FILE *out, std::FILE *err);

// Checks the image at `path` (`shown`: its name as printed) against the built-in reference list
// and the DATs (the user's and `extra`) of console `code`: the hashes, what the list and each DAT
// say, and the verdict. 0 verified, 1 not (or the file could not be read).
int verifyImageFile(int code, const QByteArray &path, const QString &shown, const QStringList &extra,
                    std::FILE *out, std::FILE *err);

// After a dump saved to `image` (its report in `format`): with `rename`, gives the image and its
// report the name the DAT's row has, in the same folder; without, says how. `line` prints a line
// on standard output, `complain` one on standard error.
void nameFromDat(const DatMatch &match, const QByteArray &image, ReportFormat format, bool rename,
                 const std::function<void(const QString &)> &line, const std::function<void(const QString &)> &complain);
