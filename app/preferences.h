#pragma once
// What the window keeps between runs: the folder the last dump was saved in and the window's
// size and position. They live in the user's configuration folder (carvex/carvex.conf).

#include <QByteArray>
#include <QString>

namespace preferences {

// The folder of the last dump's file; empty when none was kept, or it is gone.
QString lastFolder();
void setLastFolder(const QString &folder);

QByteArray windowGeometry();
void setWindowGeometry(const QByteArray &geometry);

} // namespace preferences
