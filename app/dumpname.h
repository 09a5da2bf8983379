// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the save dialog of a dump proposes: a file name for every cartridge, and the console's
// usual file types.

#include <QDate>
#include <QString>

// The proposed file name for a dump of console `code`: the name the identify run gave the
// cartridge (its header's title or code, else the list's probable name), made safe as
// TabGui::proposedFileName makes it; when there is none, or only a code of zeros, the console's
// short name and `day` ("MSX 2026-12-15.rom"). `extension`: the run's, else the console's.
QString dumpFileName(int code, const QString &cartridgeName, const QString &extension, const QDate &day);

// `name` when neither it nor its report (`name` with ".txt" or ".json" added) is in `folder`,
// else the first of "name (2).ext", "name (3).ext", ... of which none is.
QString free_file_name(const QString &folder, const QString &name);

// The save dialog's file types for console `code`: its usual extensions, then all files.
QString dumpFilters(int code);
