// SPDX-License-Identifier: GPL-3.0-or-later
#include "readerstatus.h"

#include "udisks.h"

#include "device/link.h"
#include "device/mountwatch.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QStorageInfo>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

// Follows the reader and shows it on one line, with buttons to mount or eject its drive. The mount
// watch calls Relay::changed(), which looks for the reader and queues the result to showState() on
// the widget's thread; updateOffers() then rebuilds buttons and text from that state and the disk
// service's volumes. The relay is shared by both sides under its mutex, and while the window is
// busy it only notes that a look is due. Mount and eject requests block each other until
// actionFinished().
std::function<ReaderState()> ReaderStatus::look;

namespace {
constexpr int kHeldLookMs = 2000; // how often a reader another program holds is looked at again

// True while `root` is itself a mount point: the drive is there, whatever is in it.
bool mounted(const QString &root)
{
    // For a folder that is no longer a mount point, QStorageInfo gives the file system that
    // contains it, such as "/", and the comparison fails. The empty root is excluded by itself
    // because QDir takes it as the current folder.
    const QStorageInfo disk(root);
    return !root.isEmpty() && disk.isValid() && QDir(disk.rootPath()) == QDir(root);
}

ReaderState lookWithTheDeviceLink(const QString &lastRoot)
{
    DeviceLink link; // the platform's removable volumes, as the workers look
    ReaderState state;
    // lastRoot matters only when the link finds nothing: it tells a reader whose files vanished
    // from one that was unplugged or never there.
    if (!link.find()) {
        // Found there before and its drive still mounted: the reader's files vanished.
        if (mounted(lastRoot)) {
            state.gone = true;
            state.root = lastRoot;
        }
        return state;
    }
    const DeviceInfo info = link.info();
    state.found = true;
    state.root = QString::fromStdString(info.root);
    state.label = QString::fromStdString(info.label);
    state.firmware = QString::fromStdString(info.identityText());
    // Busy is derived from the lock on the identity file alone: a holder's name means busy, an
    // empty string means free.
    state.holder = ReaderStatus::holderOf(QString::fromStdString(device_path(info.root, kIdentityFile)));
    state.busy = !state.holder.isEmpty();
    return state;
}
} // namespace

QString ReaderStatus::holderOf(const QString &file)
{
#ifdef Q_OS_LINUX
    // The system's list of locks names each by device and inode, with its owner's process.
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return QString();
    // Builds the sixth column of the lock list: major and minor in hex with at least two digits,
    // the inode in decimal. Device 0:45 with inode 56 gives "00:2d:56".
    const QString key = QStringLiteral("%1:%2:%3")
                            .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &row : locks.readAll().split('\n')) {
        // simplified() folds the padding between columns into single spaces, so the fixed
        // positions hold: 4 is the process, 5 the file.
        const QList<QByteArray> f = row.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE 1234 00:2d:56 0 EOF"; a waiting lock has "->" after the number.
        if (f.size() < 6 || f.at(1) == "->" || QString::fromLatin1(f.at(5)) != key)
            continue;
        const qint64 pid = f.at(4).toLongLong();
        // Compared by process number before any name is read, so that this process is not taken
        // for another Carvex window.
        if (pid == qint64(::getpid()))
            return tr("this window");
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // The process may have ended since the list was read; the name is then empty and the
        // holder is told as "another program".
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (name == QLatin1String("carvex"))
            return tr("another Carvex window");
        return name.isEmpty() ? tr("another program") : name;
    }
#else
    Q_UNUSED(file)
#endif
    return QString();
}

// What the watch's thread shares with the line: whether to look now, and where the answer goes.
// The line may go while a look still runs; the answer is then dropped.
struct ReaderStatus::Relay {
    // Guards the fields below, which the widget's thread and the watch's thread both use.
    std::mutex mutex;
    QPointer<ReaderStatus> target;
    bool busy = false;
    bool deferred = false; // a change came while busy: look when idle
    QString lastRoot;      // where the reader was found last (a reader gone leaves its mount)

    void changed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!target)
                return;
            // Tested under the same lock that setBusy() takes, so a change that finds the window
            // busy is noted here and picked up when the operation ends.
            if (busy) {
                deferred = true;
                return;
            }
        }
        QString root;
        {
            std::lock_guard<std::mutex> lock(mutex);
            root = lastRoot;
        }
        // Runs without the lock: a slow reader would otherwise hold up setBusy() and the
        // destructor on the widget's thread.
        const ReaderState state = look ? look() : lookWithTheDeviceLink(root);
        std::lock_guard<std::mutex> lock(mutex);
        // A reader that is gone keeps its old root, so later looks go on saying so while the drive
        // stays mounted. Once it is plainly absent, the root is forgotten.
        if (state.found)
            lastRoot = state.root;
        else if (!state.gone)
            lastRoot.clear();
        // Queued, so that showState() runs on the widget's thread. The state is copied into the
        // call, and the guarded pointer is tested again when the call is delivered.
        if (target)
            QMetaObject::invokeMethod(target.data(), [t = target, state] { if (t) t->showState(state); },
                                      Qt::QueuedConnection);
    }
};

ReaderStatus::ReaderStatus(UDisks *disks, QWidget *parent, const QString &mountTable)
    : QWidget(parent), disks(disks), relay(std::make_shared<Relay>())
{
    setObjectName(QStringLiteral("readerStatus"));
    line = new QLabel(tr("Looking for the reader..."), this);
    line->setObjectName(QStringLiteral("readerStatusLine"));
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse); // the commands in it can be copied
    line->setWordWrap(true); // a long line takes two, never widens the window
    mountButton = new QPushButton(tr("M&ount the Reader"), this);
    mountButton->setObjectName(QStringLiteral("mountButton"));
    mountButton->setToolTip(tr("Mounts the USB drive that could be the reader, as the desktop does."));
    ejectButton = new QPushButton(tr("E&ject"), this);
    ejectButton->setObjectName(QStringLiteral("ejectButton"));
    ejectButton->setToolTip(tr("Unmounts the reader's drive and powers it off, so that it can be pulled out."));
    mountMenu = new QMenu(this);
    for (QPushButton *b : {mountButton, ejectButton}) {
        // In a dialog, Enter would otherwise press such a button and start a mount or an eject.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->hide();
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(line, 1);
    row->addWidget(mountButton);
    row->addWidget(ejectButton);

    heldTimer = new QTimer(this);
    heldTimer->setSingleShot(true);
    heldTimer->setInterval(kHeldLookMs);
    connect(heldTimer, &QTimer::timeout, this, &ReaderStatus::refresh);
    connect(mountButton, &QPushButton::clicked, this, &ReaderStatus::mountPressed);
    connect(ejectButton, &QPushButton::clicked, this, &ReaderStatus::ejectPressed);
    if (disks) {
        connect(disks, &UDisks::changed, this, &ReaderStatus::updateOffers);
        connect(disks, &UDisks::finished, this, &ReaderStatus::actionFinished);
    }

    relay->target = this;
    // The callback holds its own share of the relay, not the widget, so the relay lives as long as
    // the watch can call it. The watch is made last, when the target and the widgets it reports to
    // exist.
    std::shared_ptr<Relay> r = relay;
    watch = std::make_unique<MountWatch>([r] { r->changed(); }, mountTable.toStdString());
}

ReaderStatus::~ReaderStatus()
{
    {
        std::lock_guard<std::mutex> lock(relay->mutex);
        // Cleared before the watch is taken down: a look that ends from now on finds no target and
        // drops its answer.
        relay->target = nullptr;
    }
    watch.reset();
}

QString ReaderStatus::text() const { return line->text(); }

bool ReaderStatus::following() const { return watch->watching(); }

// The order of the tests decides the line: a found reader first, then one that is gone, then
// drives to mount, then the general advice with or without the disk service. With two candidate
// drives the line gives their number, with one its description.
QString ReaderStatus::describe(const ReaderState &state, bool disks, const QString &offerMount, int drives)
{
    if (state.found) {
        const QString label = state.label.isEmpty() ? tr("(no label)") : state.label;
        const QString firmware = state.firmware.isEmpty() ? tr("unknown") : state.firmware;
        const QString reader = tr("Reader %1, firmware %2, mounted at %3").arg(label, firmware, state.root);
        if (state.busy)
            return tr("%1: busy, %2 is using it").arg(reader, state.holder.isEmpty() ? tr("another program") : state.holder);
        return reader;
    }
    if (state.gone)
        return tr("The reader's files are gone from %1, though its drive is still mounted: unmount it, pull the "
                  "reader out and plug it in again.")
            .arg(state.root);
    if (!offerMount.isEmpty() && drives > 1)
        return tr("No reader mounted. %1 USB drives could be the reader: mount the one that is.").arg(drives);
    if (!offerMount.isEmpty())
        return tr("No reader mounted. The USB drive %1 could be the reader: mount it.").arg(offerMount);
    if (disks)
        return tr("No reader: connect the Carvex reader by USB; its drive is offered for mounting when it appears.");
    return tr("No reader: connect the Carvex reader and mount its drive by hand (as root: "
              "mount /dev/sdX1 /mnt), or name its folder with CARVEX_DEVICE=/path/to/mount.");
}

void ReaderStatus::showState(const ReaderState &state)
{
    ++lookCount;
    looked = true;
    current = state;
    // Held by another program: nothing wakes this line when it lets go, so it looks again.
    if (current.busy && !busy)
        heldTimer->start();
    updateOffers();
}

void ReaderStatus::updateOffers()
{
    // Until the first look has ended, the line keeps its "Looking for the reader..." and no button
    // appears.
    if (!looked)
        return;
    // Without the service both the candidates and the eject block stay empty, which hides both
    // buttons.
    const bool service = disks && disks->available();
    QVector<DiskVolume> candidates;
    ejectBlock.clear();
    if (service) {
        const QVector<DiskVolume> volumes = disks->volumes();
        for (const DiskVolume &v : volumes) {
            // Drives are offered only while no reader is found; with one found, the volume mounted
            // at its root is the one to eject.
            if (!current.found && v.couldBeReader())
                candidates << v;
            if (current.found && v.mountPoints.contains(current.root))
                ejectBlock = v.block;
        }
    }
    mountMenu->clear();
    for (const DiskVolume &v : candidates) {
        // A drive's label is the drive's own text: an "&" in it is shown, never a mnemonic.
        QString text = v.description() + QStringLiteral(" (") + v.device + QLatin1Char(')');
        QAction *a = mountMenu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        const QString block = v.block;
        connect(a, &QAction::triggered, this, [this, block] {
            acting = true;
            updateOffers();
            disks->mount(block);
        });
    }
    // One candidate is mounted by the button itself through its "block" property; two or more open
    // the menu, and the property is then empty.
    mountButton->setMenu(candidates.size() > 1 ? mountMenu : nullptr);
    mountButton->setProperty("block", candidates.size() == 1 ? candidates.first().block : QString());
    mountButton->setVisible(!candidates.isEmpty());
    mountButton->setEnabled(!busy && !acting);
    ejectButton->setVisible(!ejectBlock.isEmpty());
    ejectButton->setEnabled(!busy && !acting);

    const QString offer = candidates.isEmpty() ? QString() : candidates.first().description();
    // A copy, so that the busy mark for this window's own operation never enters the result of the
    // last look.
    ReaderState shown = current;
    if (busy && shown.found) { // this window's own operation holds it
        shown.busy = true;
        shown.holder = tr("this window");
    }
    const QString text = describe(shown, service, offer, candidates.size());
    // Many calls change only the buttons; changed() is sent just when the text differs.
    if (text != line->text()) {
        line->setText(text);
        emit changed(text);
    }
}

void ReaderStatus::setBusy(bool on)
{
    busy = on;
    bool lookNow = false;
    {
        std::lock_guard<std::mutex> lock(relay->mutex);
        // Set under the relay's lock together with the test of the deferred mark. However many
        // changes came during the operation, one look makes up for them.
        relay->busy = on;
        if (!on && relay->deferred) {
            relay->deferred = false;
            lookNow = true;
        }
    }
    // Called after the lock is released, since the look it asks for takes the same lock in
    // Relay::changed().
    if (lookNow)
        watch->wake();
    if (looked)
        updateOffers();
}

void ReaderStatus::refresh() { watch->wake(); }

void ReaderStatus::mountPressed()
{
    const QString block = mountButton->property("block").toString();
    if (block.isEmpty() || !disks || busy || acting)
        return; // several drives: the menu chooses
    // Set before the request goes out, so that both buttons are disabled until actionFinished()
    // clears it.
    acting = true;
    updateOffers();
    disks->mount(block);
}

void ReaderStatus::ejectPressed()
{
    // ejectBlock is the volume matched by the last updateOffers(); empty means that the reader's
    // volume is not known to the service.
    if (ejectBlock.isEmpty() || !disks || busy || acting)
        return;
    acting = true;
    updateOffers();
    disks->eject(ejectBlock);
}

// `action` names the step that the report is about, so an eject can end in several ways: a failed
// "unmount" leaves the drive mounted, a successful "unmount" means it could not be powered off,
// and the remaining cases are about the power-off.
void ReaderStatus::actionFinished(const QString &action, bool ok, const QString &where, const QString &reason)
{
    acting = false;
    if (ok && action == QLatin1String("mount"))
        emit message(tr("The drive is mounted at %1.").arg(where));
    else if (ok && action == QLatin1String("unmount"))
        emit message(tr("The reader's drive is unmounted; it can not be powered off, but it can be pulled out now."));
    else if (ok)
        emit message(tr("The reader's drive is unmounted and powered off: it can be pulled out now."));
    else if (action == QLatin1String("mount"))
        emit message(tr("The drive could not be mounted: %1").arg(reason));
    else if (action == QLatin1String("unmount"))
        emit message(tr("The reader's drive could not be unmounted: %1").arg(reason));
    else
        emit message(tr("The reader's drive is unmounted but could not be powered off: %1").arg(reason));
    // Enables the buttons again at once, from the last known state; the look asked for next brings
    // the new one.
    updateOffers();
    refresh(); // the mount table says the same; a table that cannot be followed needs this
}
