// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file manager and notifications, against stand-ins on a bus of the test's own:
// the folder link of a saved image, the fall-back without a file manager, the notification of a
// long dump that ended while the window was in the background, and none otherwise.

#include "app/console.h"
#include "app/desktop.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "privatebus.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kFileManagerTemplate = QStringLiteral(CARVEX_STANDINS "/filemanager.py");

QStringList callsOf(const PrivateBus &bus, const QString &service, const QString &method)
{
    QStringList out;
    for (const QString &call : bus.calls(service))
        if (call.startsWith(method + QLatin1Char(' ')))
            out << call;
    return out;
}
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void showsTheFileInItsFolder();
    void withoutAFileManagerOpensTheFolder();
    void notifies();
    void theWindowNotifiesOnlyALongDumpInTheBackground_data();
    void theWindowNotifiesOnlyALongDumpInTheBackground();
    void theSavedImageInTheLogIsALinkToItsFolder();

private:
    // The window's session bus, with the file manager and the notifications on it.
    std::unique_ptr<PrivateBus> session;
};

void TestDesktop::initTestCase()
{
    if (!PrivateBus::possible())
        return;
    session = std::make_unique<PrivateBus>();
    QVERIFY(session->ready());
    QVERIFY(session->start(kNotifications, QStringLiteral("notification_daemon")));
    QVERIFY(session->start(kFileManager, kFileManagerTemplate));
    qputenv("DBUS_SESSION_BUS_ADDRESS", session->address.toUtf8()); // before the window's first use
}

void TestDesktop::init()
{
    if (!PrivateBus::possible())
        QSKIP("No dbus-daemon or no python3-dbusmock here (the set-up installs both).");
}

void TestDesktop::showsTheFileInItsFolder()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kFileManager, kFileManagerTemplate));
    Desktop desktop(bus.connection());
    int opened = 0;
    desktop.openUrl = [&](const QUrl &) { return ++opened, true; };
    QSignalSpy shown(&desktop, &Desktop::shown);
    desktop.showInFolder(QStringLiteral("/home/user/dumps/Mario & Luigi #1.gba"));
    QVERIFY(shown.wait(10000));
    QCOMPARE(shown.first().value(1).toBool(), true);
    QCOMPARE(opened, 0);
    const QStringList calls = callsOf(bus, kFileManager, "ShowItems");
    QCOMPARE(calls.size(), 1);
    // The file's own URL, its characters escaped as a URL wants them.
    QVERIFY2(calls.first().contains("file:///home/user/dumps/Mario%20&%20Luigi%20%231.gba"), qPrintable(calls.first()));
}

void TestDesktop::withoutAFileManagerOpensTheFolder()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    for (const QDBusConnection &connection :
         {bus.connection(), QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none")}) {
        Desktop desktop(connection);
        QList<QUrl> opened;
        desktop.openUrl = [&](const QUrl &url) { return opened << url, true; };
        QSignalSpy shown(&desktop, &Desktop::shown);
        desktop.showInFolder(QStringLiteral("/home/user/dumps/game.gb"));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().value(1).toBool(), false);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile("/home/user/dumps")});
    }
    // Nothing opens folders here either: the click is answered in the log, never by silence.
    Desktop desktop(bus.connection());
    desktop.openUrl = [](const QUrl &) { return false; };
    QSignalSpy shown(&desktop, &Desktop::shown), said(&desktop, &Desktop::message);
    desktop.showInFolder(QStringLiteral("/home/user/dumps/game.gb"));
    QTRY_COMPARE(said.count(), 1);
    QVERIFY2(said.first().value(0).toString().startsWith(QStringLiteral("The folder /home/user/dumps could not be opened")),
             qPrintable(said.first().value(0).toString()));
    QCOMPARE(shown.count(), 0);
}

void TestDesktop::notifies()
{
    PrivateBus bus;
    QVERIFY(bus.ready());
    QVERIFY(bus.start(kNotifications, QStringLiteral("notification_daemon")));
    Desktop desktop(bus.connection());
    // A file name is the user's text: its markup characters are shown, never read as markup.
    desktop.notify(QStringLiteral("Dump finished"), QStringLiteral("<b>TETRIS</b> & co.gb is saved."));
    QTRY_COMPARE(callsOf(bus, kNotifications, "Notify").size(), 1);
    const QString call = callsOf(bus, kNotifications, "Notify").first();
    QVERIFY2(call.contains("Dump finished") && call.contains("&lt;b&gt;TETRIS&lt;/b&gt; &amp; co.gb is saved."),
             qPrintable(call));

    // Without the service the call goes nowhere, quietly.
    Desktop none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    none.notify(QStringLiteral("Dump finished"), QString());
}

void TestDesktop::theWindowNotifiesOnlyALongDumpInTheBackground_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected"); // "" : no notification
    QTest::newRow("long, saved") << true << qint64(60000) << "TETRIS.gb is saved.";
    QTest::newRow("long, failed") << false << qint64(60000) << "Dump failed";
    QTest::newRow("just long enough") << true << TabDialog::kNotifyAfterMs << "Dump finished";
    QTest::newRow("short") << true << TabDialog::kNotifyAfterMs - 1 << "";
}

void TestDesktop::theWindowNotifiesOnlyALongDumpInTheBackground()
{
    QFETCH(bool, ok);
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    const int before = callsOf(*session, kNotifications, "Notify").size();
    {
        TabDialog window; // never shown: never the active window
        emit window.findChild<TabGui *>()->dumpEnded(ok, QStringLiteral("/tmp/dumps/TETRIS.gb"), ms);
        QTest::qWait(expected.isEmpty() ? 500 : 0);
    }
    if (expected.isEmpty()) {
        QCOMPARE(callsOf(*session, kNotifications, "Notify").size(), before);
    } else {
        QTRY_COMPARE(callsOf(*session, kNotifications, "Notify").size(), before + 1);
        const QString call = callsOf(*session, kNotifications, "Notify").last();
        QVERIFY2(call.contains(expected), qPrintable(call));
    }
}

// A dump of the simulated reader in the window: the log names the image as a link, and a click
// on it asks the file manager to show the file.
void TestDesktop::theSavedImageInTheLogIsALinkToItsFolder()
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("TETRIS #1.gb"));
    const auto image = sim::testrom::gb_image(sim::Board::GbRomOnly, 0x8000, "TETRIS");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbRomOnly, image});
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    TabDialog window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *page = window.findChild<TabGui *>();
    page->setConsole(0x02);
    page->push_info(); // the settings of the cartridge
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 60000);
    QCoreApplication::processEvents();
    QSignalSpy ended(page, &TabGui::dumpEnded);
    page->push_read_rom();
    QVERIFY(ended.wait(60000));
    TabGui::saveDialog = {};
    QVERIFY(ended.first().value(0).toBool());
    QCOMPARE(ended.first().value(1).toString(), path);

    auto *log = page->findChild<Console *>();
    QTextCursor at;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        if (b.text() == QStringLiteral("Saved as ") + path) {
            at = QTextCursor(b);
            at.movePosition(QTextCursor::EndOfBlock);
            at.movePosition(QTextCursor::Left);
        }
    QVERIFY2(!at.isNull(), qPrintable(log->toPlainText()));
    log->setTextCursor(at);
    log->ensureCursorVisible();
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->cursorRect(at).center());
    QTRY_COMPARE(callsOf(*session, kFileManager, "ShowItems").size(), 1);
    const QString call = callsOf(*session, kFileManager, "ShowItems").first();
    QVERIFY2(call.contains(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)), qPrintable(call));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
