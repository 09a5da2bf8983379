// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's own services on the session bus: the file manager shows a saved image in its
// folder, and the notification service tells of a long dump that ended while the window was in
// the background.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class Desktop : public QObject {
    Q_OBJECT
public:
    explicit Desktop(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Opens the folder of `path` with the file selected (the file manager's
    // org.freedesktop.FileManager1), else the folder with the system's handler; where neither
    // answers, says why in a message.
    void showInFolder(const QString &path);
    // A desktop notification (org.freedesktop.Notifications); nothing without the service.
    // `body` is plain text: markup characters in it (a file name's "<" or "&") are shown as
    // they are, whether or not the service reads markup.
    void notify(const QString &summary, const QString &body);

    // Opens a folder when no file manager answers; replaceable by tests.
    std::function<bool(const QUrl &)> openUrl;

signals:
    // The file manager (true) or the system's handler (false) was asked to show `path`.
    void shown(const QString &path, bool fileManager);
    // A line for the log: why `path` could not be shown.
    void message(const QString &text);

private:
    QDBusConnection bus;
};
