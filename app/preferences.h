// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window keeps between runs: the folder the last dump was saved in and the window's
// size and position. They live in the user's configuration folder (carvex/carvex.conf).

#include <QByteArray>
#include <QString>

namespace preferences {

// The folder of the last dump's file; empty when none was kept, or it is gone.
QString lastFolder();
void setLastFolder(const QString &folder);

// Dump options: read every chunk twice; read once even where nothing confirms the image (off
// unless turned on); save a report beside each image (on unless turned off).
bool readTwice();
void setReadTwice(bool on);
bool singleRead();
void setSingleRead(bool on);
bool saveReport();
void setSaveReport(bool on);

QByteArray windowGeometry();
void setWindowGeometry(const QByteArray &geometry);

} // namespace preferences
