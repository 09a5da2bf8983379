// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program: the program keeps its collection of dumps (and anything else
// of the user's data folder) in a folder of its own, made when it starts and removed when it
// ends. No test writes the user's ~/.local/share, and no run finds the dumps of an earlier one.
// The programs a test starts inherit the folder.

#include "freshdata.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
struct FreshDataHome {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/carvex-test-data-XXXXXX")};
    int made = 0;
    FreshDataHome() { qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path())); }
};
FreshDataHome &home()
{
    static FreshDataHome one;
    return one;
}
// Made before main(), so that the first test finds it in place.
const FreshDataHome &atStart = home();
} // namespace

void fresh_data_home()
{
    const QString next = home().dir.filePath(QString::number(++home().made));
    QDir().mkpath(next);
    qputenv("XDG_DATA_HOME", QFile::encodeName(next));
}
