// SPDX-License-Identifier: GPL-3.0-or-later
#include "udisks.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <functional>

namespace {
// Each D-Bus call below goes to this service or, for the activation list, to the bus itself.
// Reading is synchronous: volumes() fetches the whole object tree in one call and filters it.
// Actions are asynchronous: call() sends them and hands the reply to a lambda, which emits
// finished() or starts the next step.
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
constexpr int kListTimeoutMs = 3000;   // the list is quick; a service that hangs must not hold the window
constexpr int kActionTimeoutMs = 120000; // an action may wait for the user to authorise it

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// The initialiser of a function-local static runs once per process, so creating several UDisks
// objects registers the two map types a single time.
void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(done);
}

// The service writes device names and mount points as NUL-terminated byte arrays.
QString bytesText(const QByteArray &bytes)
{
    // Cuts at the first NUL: the ten bytes of "/dev/sdb1" with its terminator give end = 9 and
    // nine characters. An array without a NUL is taken whole.
    const int end = bytes.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? bytes : bytes.left(end));
}

// Accepts the value still packed as a QDBusArgument or already unpacked to a byte array. A missing
// property is an invalid variant and comes out as "", which volumes() relies on for its fallback.
QString bytesProperty(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>()) {
        QByteArray bytes;
        v.value<QDBusArgument>() >> bytes;
        return bytesText(bytes);
    }
    return bytesText(v.toByteArray());
}

// Unpacks an array of byte arrays, one string for each. Anything that is not a QDBusArgument, such
// as a missing property, gives an empty list, which couldBeReader() takes as not mounted.
QStringList bytesListProperty(const QVariant &v)
{
    QStringList out;
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray bytes;
            arg >> bytes;
            out << bytesText(bytes);
        }
        arg.endArray();
    }
    return out;
}

QString sizeText(quint64 size)
{
    // Units are binary: 1610612736 bytes show as "1.5 GB", and 33554432 >> 20 as "32 MB". The
    // shift drops the remainder, so less than 1 MiB shows as "0 MB".
    if (size >= (quint64(1) << 30))
        return QStringLiteral("%1 GB").arg(double(size) / (1 << 30), 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(size >> 20);
}
} // namespace

QString DiskVolume::description() const
{
    QStringList parts;
    if (!label.isEmpty())
        parts << label;
    if (size)
        parts << sizeText(size);
    // The outer trim removes the joining space when vendor or model is empty, and leaves nothing
    // when both are.
    const QString maker = (vendor.trimmed() + QLatin1Char(' ') + model.trimmed()).trimmed();
    if (!maker.isEmpty())
        parts << maker;
    if (parts.isEmpty())
        parts << device;
    return parts.join(QStringLiteral(", "));
}

UDisks::UDisks(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus(bus)
{
    registerTypes();
    // Signal is connected to signal, and the arguments are dropped. The service sends these for
    // objects of other kinds too, so a receiver of changed() has to call volumes() to learn what
    // is there now.
    for (const char *signal : {"InterfacesAdded", "InterfacesRemoved"})
        this->bus.connect(kService, kRoot, kObjectManager, QLatin1String(signal), this, SIGNAL(changed()));
}

bool UDisks::available() const
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kService))
        return true;
    // A service the bus starts on its first call.
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    // Blocks the caller for up to three seconds. Asking for the names does not start the service.
    const QDBusMessage reply = bus.call(list, QDBus::Block, kListTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toStringList().contains(kService);
}

QVector<DiskVolume> UDisks::volumes() const
{
    QVector<DiskVolume> out;
    // Stricter than available(): a service that could be started but is not running gives an empty
    // list here.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return out;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kListTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const ManagedObjects objects = qdbus_cast<ManagedObjects>(reply.arguments().first());
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const Interfaces &interfaces = it.value();
        // A block device without a file system, such as a disk that only holds partitions, has
        // nothing to mount and is skipped.
        if (!interfaces.contains(kBlock) || !interfaces.contains(kFilesystem))
            continue;
        const QVariantMap block = interfaces.value(kBlock);
        DiskVolume v;
        v.block = it.key().path();
        v.drive = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
        v.device = bytesProperty(block.value(QStringLiteral("PreferredDevice")));
        if (v.device.isEmpty())
            v.device = bytesProperty(block.value(QStringLiteral("Device")));
        v.label = block.value(QStringLiteral("IdLabel")).toString();
        v.size = block.value(QStringLiteral("Size")).toULongLong();
        v.system = block.value(QStringLiteral("HintSystem")).toBool() || block.value(QStringLiteral("HintIgnore")).toBool();
        v.mountPoints = bytesListProperty(interfaces.value(kFilesystem).value(QStringLiteral("MountPoints")));
        // The drive is another object of the same reply, so no second call is needed. An unknown
        // drive path gives an empty map, which leaves removable false and the volume out of the
        // list.
        const QVariantMap drive = objects.value(QDBusObjectPath(v.drive)).value(kDrive);
        v.vendor = drive.value(QStringLiteral("Vendor")).toString();
        v.model = drive.value(QStringLiteral("Model")).toString();
        // The bus is checked as well, so that a USB disk that reports itself as fixed still
        // counts.
        v.removable = drive.value(QStringLiteral("Removable")).toBool() ||
                      drive.value(QStringLiteral("MediaRemovable")).toBool() ||
                      drive.value(QStringLiteral("ConnectionBus")).toString() == QLatin1String("usb");
        v.canPowerOff = drive.value(QStringLiteral("CanPowerOff")).toBool();
        // System volumes stay in the list, marked by their flag; couldBeReader() is what rejects
        // them.
        if (v.removable)
            out << v;
    }
    return out;
}

bool UDisks::volumeAt(const QString &mountPoint, DiskVolume &out) const
{
    // Fetches a fresh list on each call and compares paths as exact strings, so a trailing slash
    // prevents a match. `out` is written only on success.
    for (const DiskVolume &v : volumes())
        if (v.mountPoints.contains(mountPoint)) {
            out = v;
            return true;
        }
    return false;
}

void UDisks::call(const QString &path, const QString &interface, const QString &method,
                  std::function<void(const QDBusMessage &)> then)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message << QVariantMap(); // no options: the service's defaults, and it may ask the user
    // Returns at once; a timeout reaches `then` as an error reply. The watcher is a child of this
    // object, so destroying UDisks drops the pending answer and `then` is not run.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kActionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then] {
        // Deletion is deferred because the watcher is still emitting its signal, and its reply is
        // read on the next line.
        watcher->deleteLater();
        then(watcher->reply());
    });
}

void UDisks::mount(const QString &block)
{
    // Returning here emits no finished(), so a caller must not wait for one.
    if (block.isEmpty() || !available())
        return;
    call(block, kFilesystem, QStringLiteral("Mount"), [this](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            return emit finished(QStringLiteral("mount"), false, QString(), reply.errorMessage());
        const QString where = reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
        emit finished(QStringLiteral("mount"), true, where, QString());
    });
}

void UDisks::eject(const QString &block)
{
    if (block.isEmpty() || !available())
        return;
    // Only a drive whose CanPowerOff says so is powered off: the service refuses the others, and
    // they are safe to pull once unmounted.
    QString drive;
    // Looked up before the unmount, so the reply handler needs no further blocking call. The path
    // stays empty when the block is not listed or its drive can not be powered off, and the eject
    // then ends after the unmount.
    for (const DiskVolume &v : volumes())
        if (v.block == block)
            drive = v.canPowerOff ? v.drive : QString();
    // Power-off starts only from a successful unmount reply. Each path through the chain emits
    // finished() once.
    call(block, kFilesystem, QStringLiteral("Unmount"), [this, drive](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            return emit finished(QStringLiteral("unmount"), false, QString(), reply.errorMessage());
        if (drive.isEmpty())
            return emit finished(QStringLiteral("unmount"), true, QString(), QString());
        powerOff(drive);
    });
}

// The second half of eject(). A failure is reported as "power off", and by then the file system is
// already unmounted.
void UDisks::powerOff(const QString &drive)
{
    call(drive, kDrive, QStringLiteral("PowerOff"), [this](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            return emit finished(QStringLiteral("power off"), false, QString(), reply.errorMessage());
        emit finished(QStringLiteral("eject"), true, QString(), QString());
    });
}
