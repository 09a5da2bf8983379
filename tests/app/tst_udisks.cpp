// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's disk service, against a stand-in on a bus of the test's own: which drives could
// be the reader, mounting, ejecting (unmount, then power off), a refused mount, and nothing at
// all without the service. Then the status line's offers built on it.

#include "app/readerstatus.h"
#include "app/udisks.h"
#include "privatebus.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <atomic>

namespace {
// Runs UDisks and the ReaderStatus widget against a mock D-Bus service. A test starts a
// PrivateBus, launches the Python template on it unless the service is meant to be absent, and
// gives the connection to a UDisks. Actions end later through UDisks::finished, so tests wait for
// that signal, then read volumes() again to confirm what changed. Status line tests also install a
// LookHook before building ReaderStatus, so the test decides when the reader counts as found.
// Small JSON options passed at start select the variants.
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kTemplate = QStringLiteral(CARVEX_STANDINS "/udisks2.py");
// The D-Bus object path, which mount() and eject() take; lookups in the volume list use the device
// name, /dev/sdb1, instead.
const QString kReaderBlock = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");

// The result points into the vector passed in. With a temporary, as in find(disks.volumes(),
// ...)->mountPoints, it is valid only until the end of that full expression. Null means no such
// device, so callers that dereference at once rely on the drive being listed.
const DiskVolume *find(const QVector<DiskVolume> &volumes, const QString &device)
{
    for (const DiskVolume &v : volumes)
        if (v.device == device)
            return &v;
    return nullptr;
}

// Puts the status line's look back to the device link's when a test ends.
struct LookHook {
    // The look is static, shared by every ReaderStatus. Tests declare the hook before the widget,
    // so the widget is destroyed first and does not outlive the look.
    explicit LookHook(std::function<ReaderState()> look) { ReaderStatus::look = std::move(look); }
    ~LookHook() { ReaderStatus::look = nullptr; }
};

// Waits for an action of `disks` to end; returns its arguments.
QList<QVariant> waitFinished(UDisks &disks, std::function<void()> start)
{
    // The spy is connected before the action starts, so no signal is missed. wait() counts only
    // signals that arrive during the wait itself, so this helper relies on finished coming through
    // the event loop, not from inside start().
    QSignalSpy spy(&disks, &UDisks::finished);
    start();
    // A timeout gives an empty list. Callers read it with value(i), which yields an invalid
    // QVariant past the end, so their checks fail with a message and nothing is indexed out of
    // range.
    if (!spy.wait(30000))
        return {};
    // The arguments as the tests read them: 0 the action's name, 1 whether it succeeded, 2 the
    // mount point, 3 the error text.
    return spy.takeFirst();
}
} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data only fills the
// table for its namesake, which then runs once per row, with init() before each run.
class TestUDisks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsUsbDrivesAndWhichCouldBeTheReader();
    void mountsThenEjectsByUnmountingAndPoweringOff_data();
    void mountsThenEjectsByUnmountingAndPoweringOff();
    void aRefusedMountSaysWhy();
    void withoutTheServiceNothingHappens();
    void statusLineOffersMountThenEject_data();
    void statusLineOffersMountThenEject();
    void statusLineOffersEveryDriveThatCouldBeTheReader();
    void statusLineWithoutTheServiceSaysHowToMountByHand();
    void screenshots();
};

void TestUDisks::init()
{
    if (!PrivateBus::possible())
        QSKIP("No dbus-daemon or no python3-dbusmock here (the set-up installs both).");
}

void TestUDisks::listsUsbDrivesAndWhichCouldBeTheReader()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate));
    UDisks disks(bus.connection());
    QVERIFY(disks.available());
    const QVector<DiskVolume> volumes = disks.volumes();
    QCOMPARE(volumes.size(), 2); // the computer's own disk is not listed
    QVERIFY(!find(volumes, "/dev/sda1"));
    const DiskVolume *reader = find(volumes, "/dev/sdb1");
    const DiskVolume *stick = find(volumes, "/dev/sdc1");
    // Stops the test before either pointer is dereferenced; both point into volumes, which must
    // stay alive and unchanged below.
    QVERIFY(reader && stick);
    QVERIFY(reader->couldBeReader());
    QCOMPARE(reader->description(), QStringLiteral("CARVEX, 32 MB, Generic Flash Disk"));
    QCOMPARE(reader->block, kReaderBlock);
    QVERIFY(!stick->couldBeReader()); // mounted already: the reader would have been found
    QCOMPARE(stick->mountPoints, QStringList{"/media/user/PHOTOS"});
    DiskVolume at;
    // volumeAt() looks up by mount point, not device: it returns whether one matched and hands the
    // volume back through its second argument.
    QVERIFY(disks.volumeAt("/media/user/PHOTOS", at));
    QCOMPARE(at.device, QStringLiteral("/dev/sdc1"));
    QVERIFY(!disks.volumeAt("/media/user/NOTHING", at));
}

// A drive that can not be powered off (its CanPowerOff is false) is unmounted only, and the
// eject says so.
void TestUDisks::mountsThenEjectsByUnmountingAndPoweringOff_data()
{
    QTest::addColumn<bool>("canPowerOff");
    QTest::newRow("a drive that can be powered off") << true;
    QTest::newRow("a drive that can not") << false;
}

void TestUDisks::mountsThenEjectsByUnmountingAndPoweringOff()
{
    QFETCH(bool, canPowerOff);
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate, canPowerOff ? QString() : QStringLiteral("{\"no_power_off\": true}")));
    UDisks disks(bus.connection());
    QCOMPARE(find(disks.volumes(), "/dev/sdb1")->canPowerOff, canPowerOff);

    const QList<QVariant> mounted = waitFinished(disks, [&] { disks.mount(kReaderBlock); });
    QCOMPARE(mounted.value(0).toString(), QStringLiteral("mount"));
    QVERIFY2(mounted.value(1).toBool(), qPrintable(mounted.value(3).toString()));
    QCOMPARE(mounted.value(2).toString(), QStringLiteral("/media/user/CARVEX"));
    QCOMPARE(find(disks.volumes(), "/dev/sdb1")->mountPoints, QStringList{"/media/user/CARVEX"});

    const QList<QVariant> ejected = waitFinished(disks, [&] { disks.eject(kReaderBlock); });
    // The name reported tells what was done: "eject" when the power went off too, "unmount" when
    // the drive only could be unmounted.
    QCOMPARE(ejected.value(0).toString(), canPowerOff ? QStringLiteral("eject") : QStringLiteral("unmount"));
    QVERIFY2(ejected.value(1).toBool(), qPrintable(ejected.value(3).toString()));
    QVERIFY(find(disks.volumes(), "/dev/sdb1")->mountPoints.isEmpty());

    // Unmounted first, then powered off: never the power of a mounted drive.
    QStringList actions;
    // A logged call is either the bare method name or the name, a space and more. Matching on the
    // name plus the space keeps longer names out, and "Unmount ..." is not taken for "Mount",
    // since the match is anchored at the start and case-sensitive. Other calls are ignored, and
    // the order of the log is kept.
    for (const QString &call : bus.calls(kService))
        for (const char *m : {"Mount", "Unmount", "PowerOff"})
            if (call.startsWith(QLatin1String(m) + QLatin1Char(' ')) || call == QLatin1String(m))
                actions << QLatin1String(m);
    QCOMPARE(actions, canPowerOff ? (QStringList{"Mount", "Unmount", "PowerOff"}) : (QStringList{"Mount", "Unmount"}));
}

void TestUDisks::aRefusedMountSaysWhy()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate, QStringLiteral("{\"mount_fails\": true}")));
    UDisks disks(bus.connection());
    const QList<QVariant> result = waitFinished(disks, [&] { disks.mount(kReaderBlock); });
    QCOMPARE(result.value(0).toString(), QStringLiteral("mount"));
    // A refusal arrives through the same finished signal as a success, with false and the
    // service's own words.
    QVERIFY(!result.value(1).toBool());
    QVERIFY2(result.value(3).toString().contains("Not authorized"), qPrintable(result.value(3).toString()));
    QVERIFY(find(disks.volumes(), "/dev/sdb1")->mountPoints.isEmpty());
}

void TestUDisks::withoutTheServiceNothingHappens()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    // The bus runs but nothing was started on it, so the service name has no owner.
    UDisks disks(bus.connection());
    QVERIFY(!disks.available());
    QVERIFY(disks.volumes().isEmpty());
    QSignalSpy finished(&disks, &UDisks::finished);
    disks.mount(kReaderBlock);
    disks.eject(kReaderBlock);
    // Runs the event loop for a while, so that a signal sent late would still be counted.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);

    // No bus at all, as where no desktop runs.
    UDisks none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    QVERIFY(!none.available());
    QVERIFY(none.volumes().isEmpty());
    // Nothing is checked after this: the call just has to return without a connection.
    none.mount(kReaderBlock);
}

void TestUDisks::statusLineOffersMountThenEject_data()
{
    QTest::addColumn<bool>("canPowerOff");
    QTest::addColumn<QString>("ejected");
    QTest::newRow("a drive that can be powered off")
        << true << "The reader's drive is unmounted and powered off: it can be pulled out now.";
    QTest::newRow("a drive that can not")
        << false << "The reader's drive is unmounted; it can not be powered off, but it can be pulled out now.";
}

void TestUDisks::statusLineOffersMountThenEject()
{
    QFETCH(bool, canPowerOff);
    QFETCH(QString, ejected);
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate, canPowerOff ? QString() : QStringLiteral("{\"no_power_off\": true}")));
    UDisks disks(bus.connection());

    // The reader is found once its drive is mounted where the service put it.
    std::atomic<bool> mountedNow{false};
    // The lambda holds mountedNow by reference, so the flag is declared before the hook and
    // outlives it. It is atomic so that a look may read it from another thread.
    const LookHook hook([&] {
        ReaderState s;
        if (mountedNow) {
            s.found = true;
            s.root = QStringLiteral("/media/user/CARVEX");
            s.label = QStringLiteral("CARVEX");
            s.firmware = QStringLiteral("GEN_PCB02_FW310");
        }
        return s;
    });
    ReaderStatus status(&disks);
    auto *mount = status.findChild<QPushButton *>("mountButton");
    auto *eject = status.findChild<QPushButton *>("ejectButton");
    // Text and buttons mean something only after a first look, and QTRY_VERIFY keeps the event
    // loop running until it is done.
    QTRY_VERIFY(status.looks() >= 1);
    QVERIFY2(status.text().contains("CARVEX, 32 MB"), qPrintable(status.text()));
    // The widget is never shown in this test, so isVisible() would be false for both buttons;
    // isHidden() tells whether the button itself was hidden.
    QVERIFY(!mount->isHidden() && mount->isEnabled());
    QVERIFY(eject->isHidden());

    // Busy: no action.
    status.setBusy(true);
    QVERIFY(!mount->isEnabled());
    status.setBusy(false);

    QSignalSpy messages(&status, &ReaderStatus::message);
    QSignalSpy finished(&disks, &UDisks::finished);
    // Set before the click, so that a look following the mount already finds the reader.
    mountedNow = true;
    mount->click();
    QVERIFY(finished.wait(30000));
    // The state changes with a later look, not with finished itself, hence the polling.
    QTRY_VERIFY(status.state().found);
    QVERIFY2(status.text().contains("GEN_PCB02_FW310"), qPrintable(status.text()));
    QVERIFY(mount->isHidden());
    QVERIFY(!eject->isHidden() && eject->isEnabled());
    QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("The drive is mounted at /media/user/CARVEX."));

    mountedNow = false;
    eject->click();
    QVERIFY(finished.wait(30000));
    QTRY_VERIFY(!status.state().found);
    QCOMPARE(messages.last().value(0).toString(), ejected);
    QVERIFY(eject->isHidden());
}

// Two drives that could be the reader: the button's menu names both, each drive's own text as it
// stands, and mounts the one chosen.
void TestUDisks::statusLineOffersEveryDriveThatCouldBeTheReader()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate, QStringLiteral("{\"second_drive\": true}")));
    UDisks disks(bus.connection());
    const LookHook hook([] { return ReaderState(); });
    ReaderStatus status(&disks);
    QTRY_VERIFY(status.looks() >= 1);
    QCOMPARE(status.text(), QStringLiteral("No reader mounted. 2 USB drives could be the reader: mount the one that is."));
    auto *mount = status.findChild<QPushButton *>("mountButton");
    // With more than one candidate the button carries a menu in place of a single direct mount.
    QVERIFY(!mount->isHidden() && mount->menu());
    const QList<QAction *> actions = mount->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("CARVEX, 32 MB, Generic Flash Disk (/dev/sdb1)"));
    // A single & in an action's text marks a shortcut letter, so the label R&D has to be written
    // R&&D to show as it stands.
    QCOMPARE(actions[1]->text(), QStringLiteral("R&&D, 64 MB, Generic Card Reader (/dev/sdd1)"));
    QSignalSpy finished(&disks, &UDisks::finished);
    // Triggering the action chooses the drive without opening the popup.
    actions[1]->trigger();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().value(2).toString(), QStringLiteral("/media/user/R&D"));
    QCOMPARE(find(disks.volumes(), "/dev/sdd1")->mountPoints, QStringList{"/media/user/R&D"});
    QVERIFY(find(disks.volumes(), "/dev/sdb1")->mountPoints.isEmpty());
}

void TestUDisks::statusLineWithoutTheServiceSaysHowToMountByHand()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    UDisks disks(bus.connection());
    const LookHook hook([] { return ReaderState(); });
    ReaderStatus status(&disks);
    QTRY_VERIFY(status.looks() >= 1);
    QVERIFY2(status.text().contains("mount /dev/sdX1"), qPrintable(status.text()));
    QVERIFY(status.findChild<QPushButton *>("mountButton")->isHidden());
    QVERIFY(status.findChild<QPushButton *>("ejectButton")->isHidden());
}

// Pictures of the status line offering to mount the reader, then to eject it, in English and in
// Japanese.
void TestUDisks::screenshots()
{
    const QString dir = qEnvironmentVariable("CARVEX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("Set CARVEX_SCREENSHOT_DIR to a folder to save pictures of the status line");
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kService, kTemplate));
    UDisks disks(bus.connection());
    std::atomic<bool> mountedNow{false};
    const LookHook hook([&] {
        ReaderState s;
        // Only found changes here; the other fields are filled in even while the reader counts as
        // absent.
        s.found = mountedNow;
        s.root = QStringLiteral("/media/user/CARVEX");
        s.label = QStringLiteral("CARVEX");
        s.firmware = QStringLiteral("GEN_PCB02_FW310");
        return s;
    });
    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE)));
    for (const QString prefix : {QString(), QStringLiteral("jpn-")}) {
        // Installed before the ReaderStatus below is built, so that its texts are translated from
        // the start.
        if (!prefix.isEmpty())
            QCoreApplication::installTranslator(&japanese);
        mountedNow = false;
        ReaderStatus status(&disks);
        status.resize(900, 40);
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        QTRY_VERIFY(!status.findChild<QPushButton *>("mountButton")->isHidden());
        QVERIFY(status.grab().save(dir + "/" + prefix + "status-mount-offer.png"));
        QSignalSpy finished(&disks, &UDisks::finished);
        mountedNow = true;
        status.findChild<QPushButton *>("mountButton")->click();
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY(!status.findChild<QPushButton *>("ejectButton")->isHidden());
        QVERIFY(status.grab().save(dir + "/" + prefix + "status-eject.png"));
        mountedNow = false;
        status.findChild<QPushButton *>("ejectButton")->click();
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY(!status.state().found);
    }
    QCoreApplication::removeTranslator(&japanese);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(TestUDisks)
#include "tst_udisks.moc"
