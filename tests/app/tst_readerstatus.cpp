// SPDX-License-Identifier: GPL-3.0-or-later
// The status line follows the reader: the simulated reader (carvex-sim, a FUSE mount) mounted and
// unmounted while the window is open changes the line within a second, with no look in between
// (a look follows a change of the mount table, never a clock). Looks wait while an operation
// runs; the line's texts for each state.

#include "app/readerstatus.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "tests/simmount.h"

#include "sim/reader.h"
#include "sim/testroms.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Whether the mount table changed since this was made (the kernel's own signal, read here too).
class MountTableChanges {
public:
    MountTableChanges() : fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
    {
        pollfd p = {fd, POLLPRI, 0};
        ::poll(&p, 1, 0); // the table as it is now counts as seen
    }
    ~MountTableChanges() { ::close(fd); }
    bool seen() const
    {
        pollfd p = {fd, POLLPRI, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }

private:
    int fd;
};

// Puts the status line's look back to the device link's when a test ends.
struct LookHook {
    explicit LookHook(std::function<ReaderState()> look) { ReaderStatus::look = std::move(look); }
    ~LookHook() { ReaderStatus::look = nullptr; }
};
} // namespace

class TestReaderStatus : public QObject {
    Q_OBJECT
private slots:
    void followsTheReaderMountedAndUnmounted();
    void looksWaitWhileAnOperationRuns();
    void lineForEachState_data();
    void lineForEachState();
    void lineForABusyOrGoneReader_data();
    void lineForABusyOrGoneReader();
    void theHolderIsTheProgramThatLocksTheReader();
    void aReaderWhoseFilesVanishIsGoneEverywhere();
    void screenshots();
};

void TestReaderStatus::followsTheReaderMountedAndUnmounted()
{
    if (!SimMount::possible())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("CARVEX"));
    QVERIFY(QDir().mkpath(dir));
    qputenv("CARVEX_DEVICE", dir.toLocal8Bit()); // the reader's place, as on an unusual mount

    TabDialog window;
    auto *status = window.findChild<ReaderStatus *>();
    QVERIFY(status);
    QVERIFY2(status->following(), "the mount table cannot be followed here");
    QTRY_VERIFY(status->looks() >= 1);
    QVERIFY2(status->text().startsWith(QStringLiteral("No reader")), qPrintable(status->text()));

    const auto rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "STATUS");
    QElapsedTimer clock;
    {
        SimMount mount(QStringLiteral(CARVEX_SIM_BINARY), tmp.path(), "gb",
                       QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size())));
        QVERIFY2(mount.ready(), "carvex-sim did not mount");
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(status->state().found, 1000);
        qInfo("the line followed the mount in %lld ms", clock.elapsed());
        QCOMPARE(status->text(), QStringLiteral("Reader CARVEX, firmware GEN_PCB02_FW310, mounted at ") + dir);

        // Nothing changes: nothing is looked at again. (Other programs may mount something
        // meanwhile on this machine: then a look is due, and the check says nothing.)
        const int looks = status->looks();
        MountTableChanges changes;
        QTest::qWait(1500);
        if (!changes.seen())
            QCOMPARE(status->looks(), looks);
    } // unmounted here
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!status->state().found, 1000);
    qInfo("the line followed the unmount in %lld ms", clock.elapsed());
    QVERIFY2(status->text().startsWith(QStringLiteral("No reader")), qPrintable(status->text()));
    qunsetenv("CARVEX_DEVICE");
}

void TestReaderStatus::looksWaitWhileAnOperationRuns()
{
    std::atomic<int> looks{0};
    const LookHook hook([&] {
        ++looks;
        return ReaderState();
    });
    // A quiet mount table of its own: only the test's wakes count as changes.
    QTemporaryDir tmp;
    QFile table(tmp.filePath(QStringLiteral("mountinfo")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    ReaderStatus status(nullptr, nullptr, table.fileName());
    QTRY_COMPARE(status.looks(), 1);
    status.setBusy(true);
    status.refresh(); // as a change of the mount table does
    QTest::qWait(300);
    QCOMPARE(looks.load(), 1);
    status.setBusy(false); // the change is looked at now
    QTRY_COMPARE(status.looks(), 2);
    QCOMPARE(looks.load(), 2);
    // An operation without a change in between: no look after it.
    status.setBusy(true);
    status.setBusy(false);
    QTest::qWait(300);
    QCOMPARE(looks.load(), 2);
}

void TestReaderStatus::lineForEachState_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("disks");
    QTest::addColumn<QString>("offer");
    QTest::addColumn<int>("drives");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reader") << true << "CARVEX" << "GEN_PCB02_FW310" << true << "" << 0
                            << "Reader CARVEX, firmware GEN_PCB02_FW310, mounted at /media/u/CARVEX";
    QTest::newRow("reader without label or firmware text") << true << "" << "" << false << "" << 0
                                                           << "Reader (no label), firmware unknown, mounted at /media/u/CARVEX";
    QTest::newRow("a drive to mount") << false << "" << "" << true << "CARVEX, 32 MB" << 1
                                      << "No reader mounted. The USB drive CARVEX, 32 MB could be the reader: mount it.";
    QTest::newRow("several drives to mount") << false << "" << "" << true << "CARVEX, 32 MB" << 2
                                             << "No reader mounted. 2 USB drives could be the reader: mount the one "
                                                "that is.";
    QTest::newRow("none, the desktop mounts") << false << "" << "" << true << "" << 0
                                              << "No reader: connect the Carvex reader by USB; its drive is offered "
                                                 "for mounting when it appears.";
    QTest::newRow("none, mounted by hand") << false << "" << "" << false << "" << 0
                                           << "No reader: connect the Carvex reader and mount its drive by hand (as "
                                              "root: mount /dev/sdX1 /mnt), or name its folder with "
                                              "CARVEX_DEVICE=/path/to/mount.";
}

void TestReaderStatus::lineForEachState()
{
    QFETCH(bool, found);
    QFETCH(QString, label);
    QFETCH(QString, firmware);
    QFETCH(bool, disks);
    QFETCH(QString, offer);
    QFETCH(int, drives);
    QFETCH(QString, expected);
    ReaderState state;
    state.found = found;
    state.root = QStringLiteral("/media/u/CARVEX");
    state.label = label;
    state.firmware = firmware;
    QCOMPARE(ReaderStatus::describe(state, disks, offer, drives), expected);
}

void TestReaderStatus::lineForABusyOrGoneReader_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("expected");
    const QString reader = "Reader CARVEX, firmware GEN_PCB02_FW310, mounted at /media/u/CARVEX";
    QTest::newRow("busy, the program known") << true << true << "carvex-cli" << reader + ": busy, carvex-cli is using it";
    QTest::newRow("busy, the program unknown") << true << true << "" << reader + ": busy, another program is using it";
    QTest::newRow("gone, its drive still mounted")
        << false << false << "" << "The reader's files are gone from /media/u/CARVEX, though its drive is still mounted: "
                                   "unmount it, pull the reader out and plug it in again.";
}

void TestReaderStatus::lineForABusyOrGoneReader()
{
    QFETCH(bool, found);
    QFETCH(bool, busy);
    QFETCH(QString, holder);
    QFETCH(QString, expected);
    ReaderState state;
    state.found = found;
    state.gone = !found;
    state.busy = busy;
    state.holder = holder;
    state.root = QStringLiteral("/media/u/CARVEX");
    state.label = QStringLiteral("CARVEX");
    state.firmware = QStringLiteral("GEN_PCB02_FW310");
    QCOMPARE(ReaderStatus::describe(state, true, QString(), 0), expected);
}

// The hold on the reader is a lock on its identity file: the line names the program that holds
// it by the system's list of locks, without taking the lock itself.
void TestReaderStatus::theHolderIsTheProgramThatLocksTheReader()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("V-DRIVER.DMP"));
    QFile identity(file);
    QVERIFY(identity.open(QIODevice::WriteOnly));
    QCOMPARE(ReaderStatus::holderOf(file), QString());
    QVERIFY(::flock(identity.handle(), LOCK_EX | LOCK_NB) == 0);
    QCOMPARE(ReaderStatus::holderOf(file), QStringLiteral("this window"));
    // Another program's hold: a child process that holds the lock while it sleeps.
    QVERIFY(::flock(identity.handle(), LOCK_UN) == 0);
    QProcess other;
    other.start(QStringLiteral("flock"), {QStringLiteral("-o"), file, QStringLiteral("sleep"), QStringLiteral("30")});
    if (!other.waitForStarted())
        QSKIP("the flock program is not installed");
    QTRY_COMPARE(ReaderStatus::holderOf(file), QStringLiteral("flock")); // the program that took it
    other.kill();
    other.waitForFinished();
    QTRY_COMPARE(ReaderStatus::holderOf(file), QString());
}

// The reader's files vanish while its drive stays mounted (pulled out mid-way): the Info that
// meets it fails, and the status line and the bar say what the log says, never "mounted".
void TestReaderStatus::aReaderWhoseFilesVanishIsGoneEverywhere()
{
    if (!SimMount::possible())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    QTemporaryDir tmp;
    const auto rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "GONE");
    SimMount mount(QStringLiteral(CARVEX_SIM_BINARY), tmp.path(), "gb",
                   QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size())), {"--pull-out-after", "2"});
    QVERIFY2(mount.ready(), "carvex-sim did not mount");
    qputenv("CARVEX_DEVICE", mount.dir().toLocal8Bit());
    {
        TabDialog window;
        auto *status = window.findChild<ReaderStatus *>();
        auto *page = window.findChild<TabGui *>();
        QTRY_VERIFY_WITH_TIMEOUT(status->state().found, 5000);
        page->setConsole(0x02);
        page->push_info();
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(status->state().gone, 5000);
        QVERIFY2(status->text().startsWith(QStringLiteral("The reader's files are gone from ") + mount.dir()),
                 qPrintable(status->text()));
        QVERIFY(!status->text().contains(QStringLiteral("mounted at")));
    }
    qunsetenv("CARVEX_DEVICE");
}

// Pictures of the window with and without a reader, in English and in Japanese.
void TestReaderStatus::screenshots()
{
    const QString dir = qEnvironmentVariable("CARVEX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("Set CARVEX_SCREENSHOT_DIR to a folder to save pictures of the status line");
    QTemporaryDir empty;
    qputenv("CARVEX_DEVICE", empty.path().toLocal8Bit());
    auto shoot = [&](const QString &prefix) {
        {
            TabDialog window;
            window.resize(900, 600);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto *status = window.findChild<ReaderStatus *>();
            QTRY_VERIFY(status->looks() >= 1);
            QTest::qWait(100);
            QVERIFY(window.grab().save(dir + QStringLiteral("/") + prefix + QStringLiteral("status-no-reader.png")));
        }
        const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "STATUS");
        sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image}, "/media/user/CARVEX");
        TabDialog window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *status = window.findChild<ReaderStatus *>();
        QTRY_VERIFY(status->state().found);
        QTest::qWait(100);
        QVERIFY(window.grab().save(dir + QStringLiteral("/") + prefix + QStringLiteral("status-reader.png")));
    };
    shoot(QString());
    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE)));
    QCoreApplication::installTranslator(&japanese);
    shoot(QStringLiteral("jpn-"));
    QCoreApplication::removeTranslator(&japanese);
    qunsetenv("CARVEX_DEVICE");
}

QTEST_MAIN(TestReaderStatus)
#include "tst_readerstatus.moc"
