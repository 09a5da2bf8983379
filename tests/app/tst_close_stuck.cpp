// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the window while an Info waits on a reader that does not answer (a simulated reader
// stopped with SIGSTOP): the program says so and ends within about a second instead of staying
// alive and keeping the mount busy. The bound is the test's own timeout, not a timed assertion.

#include "tests/simmount.h"

#include "sim/testroms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCloseStuck : public QObject {
    Q_OBJECT
private slots:
    void closingLeavesTheStuckReadToTheKernel();
};

void TestCloseStuck::closingLeavesTheStuckReadToTheKernel()
{
    if (!SimMount::possible())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    QTemporaryDir tmp;
    const auto rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "STUCK");
    SimMount mount(QStringLiteral(CARVEX_SIM_BINARY), tmp.path(), "gb",
                   QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size())));
    QVERIFY2(mount.ready(), "carvex-sim did not mount");
    mount.freeze();

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CARVEX_DEVICE", mount.dir());
    env.insert("QT_QPA_PLATFORM", "minimal");
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(STUCK_WINDOW_BINARY), QStringList());
    QVERIFY(window.waitForStarted(30000));
    const bool ended = window.waitForFinished(60000);
    const QString err = QString::fromUtf8(window.readAllStandardError());
    if (!ended) {
        window.kill();
        window.waitForFinished(10000);
    }
    mount.resume();
    QVERIFY2(ended, qPrintable("the window's process stayed alive: " + err));
    QVERIFY2(err.contains("stuck_window: closing"), qPrintable(err));
    QVERIFY2(!err.contains("stuck_window: closed"), qPrintable(err));
    QVERIFY2(err.contains("carvex: the reader does not answer"), qPrintable(err));
    QCOMPARE(window.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TestCloseStuck)
#include "tst_close_stuck.moc"
