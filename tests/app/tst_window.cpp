// The main window: title, console buttons and their icons, tab 0 following the selected
// console, clicks dropped while About shows, the minimum size, and the About page.

#include "app/console.h"
#include "drivers/consoles.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/tababout.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"

#include "carvex_version.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <zlib.h>

namespace {
QImage imageOf(const QIcon &icon) { return icon.pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32); }

struct Window {
    TabDialog dialog;
    QTabWidget *tabs() { return dialog.findChild<QTabWidget *>(); }
    TabGui *gui() { return dialog.findChild<TabGui *>(); }
    QList<QToolButton *> buttons() { return dialog.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly); }
    QString log() { return gui()->findChild<Console *>()->toPlainText(); }
};
} // namespace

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
    void initTestCase() { initCarvexResources(); }
    void startsWithMegaDriveOnTabZero();
    void consoleIconsAreDistinct();
    void consoleButtonSelectsTheConsole_data();
    void consoleButtonSelectsTheConsole();
    void clickWhileAboutShowsChangesNothing();
    void cannotShrinkBelowMinimum();
    void aboutPageCreditsAndLinks();
    void aboutLinksOpenWithTheSystemHandler();
    void screenshot();
};

void TestWindow::startsWithMegaDriveOnTabZero()
{
    Window w;
    QCOMPARE(w.dialog.windowTitle(), QStringLiteral("Velko Carvex client build - ") + TabDialog::buildDate()
                                         + QStringLiteral(" (version " CARVEX_VERSION ")"));
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}$"))
                .match(TabDialog::buildDate())
                .hasMatch());
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("MD/GEN"));
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("About"));
    QCOMPARE(imageOf(w.tabs()->tabIcon(0)), imageOf(QIcon(QStringLiteral(":/images/md.png"))));
    QVERIFY(qobject_cast<TabGui *>(w.tabs()->widget(0)));
    QVERIFY(qobject_cast<TabAbout *>(w.tabs()->widget(1)));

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

void TestWindow::clickWhileAboutShowsChangesNothing()
{
    Window w;
    QTest::mouseClick(w.buttons()[4], Qt::LeftButton); // GB/GBC
    w.tabs()->setCurrentIndex(1);
    const QString log = w.log();
    QTest::mouseClick(w.buttons()[5], Qt::LeftButton); // GBA, dropped
    QCOMPARE(w.log(), log);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("GB/GBC"));
    QCOMPARE(w.gui()->selectedConsole(), 0x02);
    QCOMPARE(w.gui()->findChild<Settings *>()->consoleCode, 0x02);

    w.tabs()->setCurrentIndex(0); // the click was dropped, not deferred
    QCOMPARE(w.log(), log);
}

void TestWindow::cannotShrinkBelowMinimum()
{
    Window w;
    w.dialog.setWindowFlags(Qt::Window);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QCOMPARE(w.dialog.minimumSize(), QSize(400, 300));
    w.dialog.resize(120, 80);
    QVERIFY(w.dialog.width() >= 400);
    QVERIFY(w.dialog.height() >= 300);
}

void TestWindow::aboutPageCreditsAndLinks()
{
    TabAbout about;
    auto *group = about.findChild<QGroupBox *>();
    QCOMPARE(group->title(), QStringLiteral("Velko Cartridge Driver/Dumper"));
    QList<QLabel *> labels = group->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 6);
    // Credits, product name, notice, web site, support board, e-mail: top to bottom.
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
    const QStringList captions = {"Web site: ", "Support BBS : ", "Email: "};
    for (int i = 0; i < AboutLinkCount; ++i) {
        QLabel *link = labels[3 + i];
        QVERIFY(link->openExternalLinks());
        QCOMPARE(link->text(), captions[i] + QStringLiteral("<a href=\"%1\">%2</a>")
                                                 .arg(QLatin1String(kAboutLinks[i].target),
                                                      QLatin1String(kAboutLinks[i].shown)));
    }
    QVERIFY(QByteArray(kAboutLinks[EmailLink].target).startsWith("mailto:"));
}

void TestWindow::aboutLinksOpenWithTheSystemHandler()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    TabAbout about;
    about.resize(600, 400);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QList<QLabel *> labels = about.findChild<QGroupBox *>()->findChildren<QLabel *>();
    const QStringList captions = {"Web site: ", "Support BBS : ", "Email: "};
    for (int i = 0; i < AboutLinkCount; ++i) {
        QLabel *link = labels[3 + i];
        // Into the link text, just past the caption.
        const int x = link->contentsRect().left() + link->margin()
                      + link->fontMetrics().horizontalAdvance(captions[i]) + 8;
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(x, link->height() / 2));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(QString::fromLatin1(kAboutLinks[0].target)),
                                          QUrl(QString::fromLatin1(kAboutLinks[1].target)),
                                          QUrl(QString::fromLatin1(kAboutLinks[2].target))}));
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
    w.tabs()->setCurrentIndex(1);
    QVERIFY(w.dialog.grab().save(QString(path).replace(QLatin1String(".png"), QLatin1String("-about.png"))));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
