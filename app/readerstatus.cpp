// SPDX-License-Identifier: GPL-3.0-or-later
#include "readerstatus.h"

#include "udisks.h"

#include "device/link.h"
#include "device/mountwatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <mutex>

std::function<ReaderState()> ReaderStatus::look;

namespace {
ReaderState lookWithTheDeviceLink()
{
    DeviceLink link; // the platform's removable volumes, as the workers look
    ReaderState state;
    if (!link.find())
        return state;
    const DeviceInfo info = link.info();
    state.found = true;
    state.root = QString::fromStdString(info.root);
    state.label = QString::fromStdString(info.label);
    state.firmware = QString::fromStdString(info.identityText());
    return state;
}
} // namespace

// What the watch's thread shares with the line: whether to look now, and where the answer goes.
// The line may go while a look still runs; the answer is then dropped.
struct ReaderStatus::Relay {
    std::mutex mutex;
    QPointer<ReaderStatus> target;
    bool busy = false;
    bool deferred = false; // a change came while busy: look when idle

    void changed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!target)
                return;
            if (busy) {
                deferred = true;
                return;
            }
        }
        const ReaderState state = look ? look() : lookWithTheDeviceLink();
        std::lock_guard<std::mutex> lock(mutex);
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
        b->setAutoDefault(false);
        b->setDefault(false);
        b->hide();
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(line, 1);
    row->addWidget(mountButton);
    row->addWidget(ejectButton);

    connect(mountButton, &QPushButton::clicked, this, &ReaderStatus::mountPressed);
    connect(ejectButton, &QPushButton::clicked, this, &ReaderStatus::ejectPressed);
    if (disks) {
        connect(disks, &UDisks::changed, this, &ReaderStatus::updateOffers);
        connect(disks, &UDisks::finished, this, &ReaderStatus::actionFinished);
    }

    relay->target = this;
    std::shared_ptr<Relay> r = relay;
    watch = std::make_unique<MountWatch>([r] { r->changed(); }, mountTable.toStdString());
}

ReaderStatus::~ReaderStatus()
{
    {
        std::lock_guard<std::mutex> lock(relay->mutex);
        relay->target = nullptr;
    }
    watch.reset();
}

QString ReaderStatus::text() const { return line->text(); }

bool ReaderStatus::following() const { return watch->watching(); }

QString ReaderStatus::describe(const ReaderState &state, bool disks, const QString &offerMount, int drives)
{
    if (state.found) {
        const QString label = state.label.isEmpty() ? tr("(no label)") : state.label;
        const QString firmware = state.firmware.isEmpty() ? tr("unknown") : state.firmware;
        return tr("Reader %1, firmware %2, mounted at %3").arg(label, firmware, state.root);
    }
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
    updateOffers();
}

void ReaderStatus::updateOffers()
{
    if (!looked)
        return;
    const bool service = disks && disks->available();
    QVector<DiskVolume> candidates;
    ejectBlock.clear();
    if (service) {
        const QVector<DiskVolume> volumes = disks->volumes();
        for (const DiskVolume &v : volumes) {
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
    mountButton->setMenu(candidates.size() > 1 ? mountMenu : nullptr);
    mountButton->setProperty("block", candidates.size() == 1 ? candidates.first().block : QString());
    mountButton->setVisible(!candidates.isEmpty());
    mountButton->setEnabled(!busy && !acting);
    ejectButton->setVisible(!ejectBlock.isEmpty());
    ejectButton->setEnabled(!busy && !acting);

    const QString offer = candidates.isEmpty() ? QString() : candidates.first().description();
    const QString text = describe(current, service, offer, candidates.size());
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
        relay->busy = on;
        if (!on && relay->deferred) {
            relay->deferred = false;
            lookNow = true;
        }
    }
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
    acting = true;
    updateOffers();
    disks->mount(block);
}

void ReaderStatus::ejectPressed()
{
    if (ejectBlock.isEmpty() || !disks || busy || acting)
        return;
    acting = true;
    updateOffers();
    disks->eject(ejectBlock);
}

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
    updateOffers();
    refresh(); // the mount table says the same; a table that cannot be followed needs this
}
