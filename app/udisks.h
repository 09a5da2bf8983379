// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's disk service (UDisks2 on the system bus): which USB drives are attached and
// whether their file systems are mounted, and mounting, unmounting and powering off a drive as
// the logged-in user, with no root and no mount command. Without the service on the bus every
// list is empty and every action does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One file system on a drive, as the service describes it.
struct DiskVolume {
    QString block;  // the service's object for the file system
    QString drive;  // the service's object for the drive that holds it
    QString device; // "/dev/sdb1"
    QString label;
    quint64 size = 0;
    QString vendor, model;
    QStringList mountPoints;
    bool removable = false; // the drive is removable or hangs off a USB bus
    bool system = false;    // the service calls it a system disk, or asks that it be ignored
    bool canPowerOff = false;

    // A drive the reader could be: removable or on USB, not a system disk, a file system that is
    // not mounted. The reader names itself in no other way (see the README).
    bool couldBeReader() const { return removable && !system && mountPoints.isEmpty(); }
    // "CARVEX, 32 MB, Generic Flash Disk"
    QString description() const;
};

class UDisks : public QObject {
    Q_OBJECT
public:
    // `bus`: where the service is; the system bus on a desktop.
    explicit UDisks(const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    // Whether the service runs, or can be started, on the bus.
    bool available() const;
    // Every file system on a removable or USB drive, in the service's order of objects.
    QVector<DiskVolume> volumes() const;
    // The file system mounted at `mountPoint`; false when none the service knows.
    bool volumeAt(const QString &mountPoint, DiskVolume &out) const;

    // Mounts the file system `block` where the service chooses; finished() says how it went.
    void mount(const QString &block);
    // Unmounts the file system `block`, then powers off its drive where the drive can be, so
    // that it can be pulled out.
    void eject(const QString &block);

signals:
    // A drive came or went.
    void changed();
    // An action ended: `ok`, and on failure the service's reason. `where`: the mount point of a
    // mount. An eject ends as "eject" (unmounted and powered off), or as "unmount" with `ok`
    // where the drive can not be powered off (unmounted only).
    void finished(const QString &action, bool ok, const QString &where, const QString &reason);

private:
    void call(const QString &path, const QString &interface, const QString &method,
              std::function<void(const QDBusMessage &reply)> then);
    void powerOff(const QString &drive);

    QDBusConnection bus;
};

Q_DECLARE_METATYPE(DiskVolume)
