// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// carvex-cli collection: the dumps on record in the user's collection, newest first, as text or
// as JSON, and the have-list of the verified ones as a Logiqx XML datafile.

#include "drivers/collection.h"

#include <QString>

#include <cstdio>

// Prints the catalog; 0, or 1 when it can not be read (the reason on `err`).
int list_collection(std::FILE *out, std::FILE *err, bool json, const Collection &catalog = Collection());
// Saves the have-list to `file` (replaced only by a complete list); 0, or 1 with the reason on `err`.
int export_have_list(std::FILE *out, std::FILE *err, const QString &file, const Collection &catalog = Collection());
