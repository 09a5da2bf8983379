// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences.h"

#include <QDir>
#include <QSettings>

namespace {
// Keeps the window's settings under fixed keys in one per-user store. Each getter and setter opens
// that store anew through store(), so nothing is cached here and a getter reads what the last
// setter wrote. A key that was never written yields the default given in its getter.
const QString kFolder = QStringLiteral("dump/folder");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kReadTwice = QStringLiteral("dump/readTwice");
const QString kSingleRead = QStringLiteral("dump/singleRead");
const QString kReport = QStringLiteral("dump/report");

// Named here, not through the application object, so that every front end that shows the
// window finds the same file.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("carvex"),
                     QStringLiteral("carvex"));
}
} // namespace

namespace preferences {

QString lastFolder()
{
    // The folder is checked at each call and its key is left alone, so a folder on an unplugged
    // drive is proposed again once it is back.
    const QString folder = store().value(kFolder).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void setLastFolder(const QString &folder) { store().setValue(kFolder, folder); }

bool readTwice() { return store().value(kReadTwice, false).toBool(); }
void setReadTwice(bool on) { store().setValue(kReadTwice, on); }
bool singleRead() { return store().value(kSingleRead, false).toBool(); }
void setSingleRead(bool on) { store().setValue(kSingleRead, on); }
// Unlike the two options above, this one is on until it is turned off.
bool saveReport() { return store().value(kReport, true).toBool(); }
void setSaveReport(bool on) { store().setValue(kReport, on); }

QByteArray windowGeometry() { return store().value(kGeometry).toByteArray(); }

void setWindowGeometry(const QByteArray &geometry) { store().setValue(kGeometry, geometry); }

} // namespace preferences
