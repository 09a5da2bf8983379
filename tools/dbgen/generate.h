// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the generator: read the lists, find and key the images, write every table.

#include "report.h"

#include <QStringList>

namespace dbgen {

struct Options {
    QString listDir;     // folder with megadriv.xml, sms.xml, ... (mame-data's hash folder)
    QString outDir;      // where the tables go (drivers/db)
    QStringList romDirs; // folders searched for images of the keyed consoles
    QString source;      // where the lists came from, for the headers
};

// Writes every table or none: nothing is written when a list cannot be read whole. Files
// whose content does not change are left untouched. False on errors (see the report).
bool generate(const Options &options, Report &report);

} // namespace dbgen
