// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {
// Asks the desktop over D-Bus to show a file or a notification. showInFolder() prefers a file
// manager that can select the file and otherwise opens the folder through openUrl. It ends in the
// signal shown, whose flag tells which way worked, or in message. notify() sends its request and
// forgets it.
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
constexpr int kNotificationMs = -1; // as long as the desktop keeps notifications
} // namespace

Desktop::Desktop(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus(bus)
{
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void Desktop::showInFolder(const QString &path)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    // Captures copies, because it may run long after showInFolder() has returned, when the call
    // fails. A folder that does not open gives message alone, without shown.
    auto fallBack = [this, folder, path] {
        if (!openUrl(folder))
            return emit message(tr("The folder %1 could not be opened: no file manager answers, and the system "
                                   "has no program for folders (or the folder is gone).")
                                    .arg(QDir::toNativeSeparators(folder.toLocalFile())));
        emit shown(path, false);
    };
    // A file manager that is not running still counts if the bus can start it. interface() is null
    // without a connection, hence the order of the tests.
    if (!bus.isConnected() || !bus.interface() ||
        (!bus.interface()->isServiceRegistered(kFileManager) &&
         !bus.interface()->activatableServiceNames().value().contains(kFileManager)))
        return fallBack();
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                          kFileManager, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    // As a child of this object the watcher goes with it, so no answer reaches a Desktop that is
    // gone.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, fallBack, path] {
        watcher->deleteLater();
        // Running out of time is an error too, and the folder is opened instead.
        if (watcher->isError())
            return fallBack();
        emit shown(path, true);
    });
}

void Desktop::notify(const QString &summary, const QString &body)
{
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kNotifications, QStringLiteral("/org/freedesktop/Notifications"),
                                                          kNotifications, QStringLiteral("Notify"));
    QVariantMap hints;
    const QString entry = QGuiApplication::desktopFileName(); // also the icon's name
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // The types make up the call's signature, hence uint and int. Id 0 replaces no earlier
    // notification. The body is escaped because servers may read it as markup.
    message << QStringLiteral("Carvex") << uint(0) << entry << summary << body.toHtmlEscaped() << QStringList() << hints
            << int(kNotificationMs);
    bus.asyncCall(message, kCallTimeoutMs); // nobody waits for the answer
}
