// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: title, console buttons and their icons, tab 0 following the selected
// console, clicks dropped while About shows, the minimum size, the About page; the busy state
// of the console buttons, closing (asked during a dump, never by Esc), Enter, the size and
// position kept between runs, and the log taking the height the window gains.

#include "app/console.h"
#include "drivers/consoles.h"
#include "app/collectiontab.h"
#include "app/links.h"
#include "app/preferences.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/tababout.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "drivers/worker.h"

#include "carvex_version.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <atomic>

#include <zlib.h>

namespace {
QImage imageOf(const QIcon &icon) { return icon.pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32); }

struct Window {
    TabDialog dialog;
    QTabWidget *tabs() { return dialog.findChild<QTabWidget *>(); }
    TabGui *gui() { return dialog.findChild<TabGui *>(); }
    QList<QToolButton *> buttons() { return dialog.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly); }
    QString log() { return gui()->findChild<Console *>()->toPlainText(); }
    QPushButton *button(const char *name) { return gui()->findChild<QPushButton *>(QLatin1String(name)); }
    void show()
    {
        dialog.setWindowFlags(Qt::Window);
        dialog.show();
    }
    // The ROM size and mapper shown picked by hand (as a click does): Dump starts at once, with
    // nothing to identify first.
    void pickByHand()
    {
        for (const char *name : {"romSizeCombo", "mmcCombo"}) {
            auto *combo = gui()->findChild<QComboBox *>(QLatin1String(name));
            if (combo->isEnabled())
                emit combo->activated(combo->currentIndex());
        }
    }
};

// Holds a worker's run at its first log line until released or canceled; going out of scope
// lets it go on.
class Hold {
public:
    explicit Hold(WorkerThread *worker) : worker(worker)
    {
        connection = QObject::connect(
            worker, &WorkerThread::log, worker,
            [this](const QString &) {
                reached = true;
                while (!gate.tryAcquire(1, 1) && !this->worker->cancelRequested()) {
                }
            },
            Qt::DirectConnection);
    }
    ~Hold()
    {
        QObject::disconnect(connection);
        gate.release();
        worker->wait();
    }
    bool waitReached() { return QTest::qWaitFor([this] { return reached.load(); }); }

private:
    WorkerThread *worker;
    std::atomic<bool> reached{false};
    QSemaphore gate;
    QMetaObject::Connection connection;
};
} // namespace

// Contact rows with addresses, for the page as it shows them once the project has some.
const AboutLink kTestLinks[AboutLinkCount] = {
    {"Web site: ", "https://carvex.test/", "carvex.test"},
    {"Support BBS : ", "https://carvex.test/bbs/", "carvex.test/bbs"},
    {"Email: ", "mailto:support@carvex.test", "support@carvex.test"},
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startsWithMegaDriveOnTabZero();
    void consoleIconsAreDistinct();
    void consoleButtonSelectsTheConsole_data();
    void consoleButtonSelectsTheConsole();
    void aConsoleButtonBringsTheDumpPageBack_data();
    void aConsoleButtonBringsTheDumpPageBack();
    void cannotShrinkBelowMinimum();
    void aboutPageCreditsAndLinks();
    void aboutPageShowsOnlyContactsThatExist();
    void aboutLinksOpenWithTheSystemHandler();
    void selectedConsoleShowsAndIsHeldWhileBusy();
    void closingAsksOnlyDuringADump();
    void escAndEnterDoNothingByAccident();
    void sizeAndPositionAreKept();
    void logTakesTheHeightTheWindowGains();
    void screenshot();

private:
    QTemporaryDir noReader, out, config;
};

void TestWindow::initTestCase()
{
    initCarvexResources();
    QVERIFY(noReader.isValid() && out.isValid() && config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    // A reader is "found", but the workers find none: every run ends at its first line.
    qputenv("CARVEX_DEVICE", noReader.path().toLocal8Bit());
    TabGui::findReader = [] { return true; };
    TabGui::identifyBeforeDump = false; // no cartridge to identify: a dump takes the settings
}

void TestWindow::cleanup()
{
    TabGui::saveDialog = {};
    TabDialog::confirmClose = {};
    preferences::setWindowGeometry({});
}

void TestWindow::startsWithMegaDriveOnTabZero()
{
    Window w;
    QCOMPARE(w.dialog.windowTitle(), QStringLiteral("Velko Carvex client build - ") + TabDialog::buildDate()
                                         + QStringLiteral(" (version " CARVEX_VERSION ")"));
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}$"))
                .match(TabDialog::buildDate())
                .hasMatch());
    QCOMPARE(w.tabs()->count(), 3);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("MD/GEN"));
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("Collection"));
    QCOMPARE(w.tabs()->tabText(2), QStringLiteral("About"));
    QCOMPARE(imageOf(w.tabs()->tabIcon(0)), imageOf(QIcon(QStringLiteral(":/images/md.png"))));
    QVERIFY(qobject_cast<TabGui *>(w.tabs()->widget(0)));
    QVERIFY(qobject_cast<CollectionTab *>(w.tabs()->widget(1)));
    QVERIFY(qobject_cast<TabAbout *>(w.tabs()->widget(2)));

    const QList<QToolButton *> buttons = w.buttons();
    const QStringList titles = {"MD/GEN", "SMS", "MSX/MSX2", "SFC/SNES", "GB/GBC", "GBA"};
    QCOMPARE(buttons.size(), titles.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->toolTip(), titles[i]);
        QCOMPARE(buttons[i]->iconSize(), QSize(36, 36));
        QCOMPARE(imageOf(buttons[i]->icon()), imageOf(QIcon(QString::fromUtf8(consoles()[i].icon))));
    }
    QVERIFY(w.log().startsWith(QLatin1String("Please select a console\nDefault is MD")));
}

void TestWindow::consoleIconsAreDistinct()
{
    QList<QImage> seen;
    for (const ConsoleDescriptor &row : consoles()) {
        const QImage image(QString::fromUtf8(row.icon));
        QVERIFY2(!image.isNull(), row.icon);
        QCOMPARE(image.size(), QSize(36, 36));
        for (const QImage &other : seen)
            QVERIFY2(image.convertToFormat(QImage::Format_ARGB32) != other, row.icon);
        seen << image.convertToFormat(QImage::Format_ARGB32);
    }
    QVERIFY(!QImage(QStringLiteral(":/images/carvex.png")).isNull());
}

void TestWindow::consoleButtonSelectsTheConsole_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < consoles().size(); ++i)
        QTest::newRow(consoles()[i].title) << int(i);
}

void TestWindow::consoleButtonSelectsTheConsole()
{
    QFETCH(int, row);
    const ConsoleDescriptor &console = consoles()[std::size_t(row)];
    Window w;
    QTest::mouseClick(w.buttons()[3], Qt::LeftButton); // start from SFC/SNES
    QTest::mouseClick(w.buttons()[row], Qt::LeftButton);
    QCOMPARE(w.tabs()->tabText(0), QString::fromUtf8(console.title));
    QCOMPARE(imageOf(w.tabs()->tabIcon(0)), imageOf(QIcon(QString::fromUtf8(console.icon))));
    QCOMPARE(w.gui()->selectedConsole(), int(console.code));
    QCOMPARE(w.gui()->findChild<Settings *>()->consoleCode, int(console.code));
    QVERIFY(w.log().endsWith(QStringLiteral("Select : SFC/SNES\nSelect : ") + QString::fromUtf8(console.title)));
}

// On the About page a console button, clicked or pressed as Alt+number, brings the dump page
// back with that console selected.
void TestWindow::aConsoleButtonBringsTheDumpPageBack_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Alt+6") << true;
}

void TestWindow::aConsoleButtonBringsTheDumpPageBack()
{
    QFETCH(bool, byKey);
    Window w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QTest::mouseClick(w.buttons()[4], Qt::LeftButton); // GB/GBC
    w.tabs()->setCurrentWidget(w.dialog.findChild<TabAbout *>());
    if (byKey)
        QTest::keyClick(&w.dialog, Qt::Key_6, Qt::AltModifier);
    else
        QTest::mouseClick(w.buttons()[5], Qt::LeftButton);
    QTRY_COMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("GBA"));
    QCOMPARE(w.gui()->selectedConsole(), 0x03);
    QCOMPARE(w.gui()->findChild<Settings *>()->consoleCode, 0x03);
    QVERIFY(w.log().endsWith(QStringLiteral("Select : GB/GBC\nSelect : GBA")));
    QVERIFY(w.buttons()[5]->isChecked() && !w.buttons()[4]->isChecked());
}

void TestWindow::cannotShrinkBelowMinimum()
{
    Window w;
    w.dialog.setWindowFlags(Qt::Window);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QVERIFY(w.dialog.minimumWidth() >= 400 && w.dialog.minimumHeight() >= 300);
    w.dialog.resize(120, 80);
    QTRY_COMPARE(w.dialog.size(), w.dialog.minimumSize());
    // At its smallest, every control of every page is shown whole: none is squeezed below
    // the least it needs.
    for (QWidget *page : {static_cast<QWidget *>(w.gui()), static_cast<QWidget *>(w.dialog.findChild<TabAbout *>()),
                          static_cast<QWidget *>(w.dialog.findChild<CollectionTab *>())}) {
        w.tabs()->setCurrentWidget(page);
        QCoreApplication::processEvents();
        for (QWidget *child : w.tabs()->currentWidget()->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->inherits("QScrollBar") || child->parentWidget()->inherits("QAbstractScrollArea"))
                continue;
            const QSize least = child->minimumSizeHint().expandedTo(child->minimumSize());
            QVERIFY2(child->width() >= least.width() && child->height() >= least.height(),
                     qPrintable(QStringLiteral("%1 %2x%3 < %4x%5")
                                    .arg(QLatin1String(child->metaObject()->className()))
                                    .arg(child->width()).arg(child->height())
                                    .arg(least.width()).arg(least.height())));
        }
    }
}

void TestWindow::aboutPageCreditsAndLinks()
{
    TabAbout about(nullptr, kTestLinks);
    auto *group = about.findChild<QGroupBox *>();
    QCOMPARE(group->title(), QStringLiteral("Velko Cartridge Driver/Dumper"));
    QList<QLabel *> labels = group->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 7);
    // Credits, product name, notice, licence, web site, support board, e-mail: top to bottom.
    const QString credits = labels[0]->text();
    QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
    // The program itself first, with the version of this build, then its components.
    QVERIFY2(credits.startsWith(QStringLiteral("Velko Carvex client " CARVEX_VERSION ", build ") + TabDialog::buildDate()
                                + QStringLiteral("\n\n* Qt ")),
             qPrintable(credits));
    QVERIFY(credits.contains(QLatin1String("* Qt ") + QLatin1String(qVersion()) + QLatin1Char('\n')));
    QVERIFY(credits.contains(QLatin1String("* zlib ") + QLatin1String(zlibVersion()) + QLatin1Char('\n')));
    QVERIFY(credits.contains(QLatin1String("mame-data")));
    QCOMPARE(labels[1]->text(), QStringLiteral("Velko Cartridge Dumper"));
    QCOMPARE(labels[2]->text().count(QLatin1Char('\n')), 1);
    // One licence statement: the project's copyright line and the licence's own words, with
    // nothing that would restrict what the licence allows.
    QCOMPARE(labels[2]->text(), QStringLiteral("Copyright (C) 2026 Velko\nThis program comes with ABSOLUTELY NO WARRANTY."));
    // The licence in one line.
    QCOMPARE(labels[3]->text(), QStringLiteral("Free software under the GNU General Public License, version 3 or later."));
    const QStringList captions = {"Web site: ", "Support BBS : ", "Email: "};
    for (int i = 0; i < AboutLinkCount; ++i) {
        QLabel *link = labels[4 + i];
        QVERIFY(link->openExternalLinks());
        QVERIFY(link->isVisibleTo(&about));
        QCOMPARE(link->text(), captions[i] + QStringLiteral("<a href=\"%1\">%2</a>")
                                                 .arg(QLatin1String(kTestLinks[i].target),
                                                      QLatin1String(kTestLinks[i].shown)));
    }
}

// The page as built: a contact row is shown only with a real address, and no page text points
// at a placeholder.
void TestWindow::aboutPageShowsOnlyContactsThatExist()
{
    TabAbout about;
    const QList<QLabel *> labels = about.findChild<QGroupBox *>()->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 7);
    for (int i = 0; i < AboutLinkCount; ++i) {
        const QByteArray target(kAboutLinks[i].target);
        QCOMPARE(labels[4 + i]->isVisibleTo(&about), !target.isEmpty());
        if (i == EmailLink && !target.isEmpty())
            QVERIFY(target.startsWith("mailto:"));
    }
    for (QLabel *label : labels)
        if (label->isVisibleTo(&about))
            QVERIFY2(!label->text().contains(QLatin1String("example"), Qt::CaseInsensitive), qPrintable(label->text()));
}

void TestWindow::aboutLinksOpenWithTheSystemHandler()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    TabAbout about(nullptr, kTestLinks);
    about.resize(600, 400);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QList<QLabel *> labels = about.findChild<QGroupBox *>()->findChildren<QLabel *>();
    const QStringList captions = {"Web site: ", "Support BBS : ", "Email: "};
    for (int i = 0; i < AboutLinkCount; ++i) {
        QLabel *link = labels[4 + i];
        // Into the link text, just past the caption.
        const int x = link->contentsRect().left() + link->margin()
                      + link->fontMetrics().horizontalAdvance(captions[i]) + 8;
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(x, link->height() / 2));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(QString::fromLatin1(kTestLinks[0].target)),
                                          QUrl(QString::fromLatin1(kTestLinks[1].target)),
                                          QUrl(QString::fromLatin1(kTestLinks[2].target))}));
}

void TestWindow::selectedConsoleShowsAndIsHeldWhileBusy()
{
    Window w;
    auto checked = [&w] {
        QList<int> rows;
        for (int i = 0; i < w.buttons().size(); ++i)
            if (w.buttons()[i]->isChecked())
                rows << i;
        return rows;
    };
    QCOMPARE(checked(), QList<int>{0});
    QTest::mouseClick(w.buttons()[4], Qt::LeftButton);
    QCOMPARE(checked(), QList<int>{4});
    QTest::mouseClick(w.buttons()[4], Qt::LeftButton); // the same again: stays selected
    QCOMPARE(checked(), QList<int>{4});
    w.tabs()->setCurrentIndex(1);
    QTest::mouseClick(w.buttons()[5], Qt::LeftButton); // the dump page again, with that console
    QCOMPARE(checked(), QList<int>{5});
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QTest::mouseClick(w.buttons()[4], Qt::LeftButton);

    // While an identify runs no console can be chosen; afterwards every one can.
    Hold hold(w.gui()->infoWorker(0x02));
    QTest::mouseClick(w.button("infoButton"), Qt::LeftButton);
    QVERIFY(hold.waitReached());
    for (QToolButton *b : w.buttons())
        QVERIFY(!b->isEnabled());
    const QString log = w.log();
    QTest::mouseClick(w.buttons()[1], Qt::LeftButton);
    QCOMPARE(w.gui()->selectedConsole(), 0x02);
    QCOMPARE(w.log(), log);
    w.gui()->cancel();
    QVERIFY(QTest::qWaitFor([&] { return w.buttons()[1]->isEnabled(); }));
    for (QToolButton *b : w.buttons())
        QVERIFY(b->isEnabled());
}

void TestWindow::closingAsksOnlyDuringADump()
{
    int asked = 0;
    bool answer = false;
    TabDialog::confirmClose = [&](QWidget *) {
        ++asked;
        return answer;
    };
    const QString path = out.filePath(QStringLiteral("closing.md"));
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };

    { // idle: closes at once
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
        QVERIFY(w.dialog.close());
        QVERIFY(!w.dialog.isVisible());
        QCOMPARE(asked, 0);
    }
    { // an identify runs: closes at once, and the run is canceled
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
        Hold hold(w.gui()->infoWorker(0x13));
        QTest::mouseClick(w.button("infoButton"), Qt::LeftButton);
        QVERIFY(hold.waitReached());
        QVERIFY(w.dialog.close());
        QCOMPARE(asked, 0);
        QVERIFY(w.gui()->infoWorker(0x13)->cancelRequested());
    }
    Window w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    w.pickByHand();
    DumpThread *dump = w.gui()->dumpWorker(0x13);
    Hold hold(dump);
    QTest::mouseClick(w.button("dumpButton"), Qt::LeftButton);
    QVERIFY(hold.waitReached());
    // A dump runs: the user keeps it.
    QVERIFY(!w.dialog.close());
    QCOMPARE(asked, 1);
    QVERIFY(w.dialog.isVisible());
    QVERIFY(dump->isRunning() && !dump->cancelRequested());
    // The user stops it.
    answer = true;
    QVERIFY(w.dialog.close());
    QCOMPARE(asked, 2);
    QVERIFY(!w.dialog.isVisible());
    QVERIFY(dump->cancelRequested());
    QVERIFY(!QFile::exists(path));
}

void TestWindow::escAndEnterDoNothingByAccident()
{
    int asked = 0, dialogs = 0;
    TabDialog::confirmClose = [&](QWidget *) { return ++asked, true; };
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        ++dialogs;
        return QString();
    };
    Window w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QApplication::setActiveWindow(&w.dialog);
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    QVERIFY(w.dialog.isVisible());
    w.pickByHand();

    // Enter, with the focus on Dump or anywhere else, presses nothing; the mnemonic does.
    w.button("dumpButton")->setFocus();
    QTest::keyClick(w.button("dumpButton"), Qt::Key_Return);
    QTest::keyClick(&w.dialog, Qt::Key_Enter);
    QTest::keyClick(w.gui()->findChild<Console *>(), Qt::Key_Return);
    QCOMPARE(dialogs, 0);
    QTest::keyClick(&w.dialog, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(dialogs, 1); // a shortcut clicks the button after its pressed look
    // Alt+5 selects the fifth console.
    QTest::keyClick(&w.dialog, Qt::Key_5, Qt::AltModifier);
    QTRY_COMPARE(w.gui()->selectedConsole(), int(consoles()[4].code));

    // Escape during a dump neither closes nor asks.
    const QString path = out.filePath(QStringLiteral("esc.md"));
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    w.pickByHand();
    Hold hold(w.gui()->dumpWorker(int(consoles()[4].code)));
    QTest::mouseClick(w.button("dumpButton"), Qt::LeftButton);
    QVERIFY(hold.waitReached());
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    QVERIFY(w.dialog.isVisible());
    w.pickByHand();
    QCOMPARE(asked, 0);
    w.gui()->cancel();
}

void TestWindow::sizeAndPositionAreKept()
{
    QRect kept;
    {
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
        w.dialog.setGeometry(40, 50, 610, 470);
        kept = w.dialog.geometry();
        QVERIFY(w.dialog.close());
    }
    Window w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QCOMPARE(w.dialog.geometry(), kept);
}

// The log grows with the window: nearly all the height gained goes to it.
void TestWindow::logTakesTheHeightTheWindowGains()
{
    Window w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    auto *log = w.gui()->findChild<Console *>();
    const QSize least = w.dialog.minimumSize();
    w.dialog.resize(least);
    QTRY_COMPARE(w.dialog.size(), least);
    const int before = log->height();
    w.dialog.resize(least + QSize(0, 180));
    QTRY_COMPARE(w.dialog.size(), least + QSize(0, 180));
    QVERIFY2(log->height() - before >= 170, qPrintable(QString::number(log->height() - before)));
}

// With CARVEX_SCREENSHOT=path.png, saves pictures of the window: the Dump tab, then About
// (path-about.png).
void TestWindow::screenshot()
{
    const QString path = qEnvironmentVariable("CARVEX_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("Set CARVEX_SCREENSHOT to a .png path to save a picture of the window");
    Window w;
    w.dialog.setWindowFlags(Qt::Window);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    w.gui()->info(QStringLiteral("<b>X shows as it stands"));
    w.gui()->print_error(1);
    QVERIFY(w.dialog.grab().save(path));
    w.tabs()->setCurrentWidget(w.dialog.findChild<TabAbout *>());
    QVERIFY(w.dialog.grab().save(QString(path).replace(QLatin1String(".png"), QLatin1String("-about.png"))));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
