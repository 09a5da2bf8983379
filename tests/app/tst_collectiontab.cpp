// SPDX-License-Identifier: GPL-3.0-or-later
// The "Collection" page: the dumps on record, newest first, sorted by what a column holds (a
// size by its bytes), narrowed by the filter box, texts shown as they stand; a row opens its
// image's folder, and a row of another computer's says that its folder is not here.

#include "app/collectiontab.h"
#include "app/tabdialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
CollectionEntry dumped(const QString &console, const QString &title, qint64 size, const QString &verdict,
                       const QString &game, const QString &image, int daysAgo)
{
    CollectionEntry e;
    e.console = console;
    e.title = title;
    e.size = size;
    e.verdict = verdict;
    e.listGame = game;
    e.imagePath = image;
    e.crc32 = "01234567";
    e.md5 = QString(32, '0');
    e.sha1 = QString(40, '1');
    e.sha256 = QString(64, '2');
    e.dumpedAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return e;
}

QStringList column(const QTableView *view, int c)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, c).data().toString();
    return out;
}
} // namespace

class TestCollectionTab : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString odd; // an image whose name reads like markup

private slots:
    void initTestCase()
    {
        odd = tmp.filePath("<i>odd&amp;.gb");
        QVERIFY(QFile(odd).open(QIODevice::WriteOnly));
        // The window's own catalog, in the test's data folder.
        const Collection c;
        QVERIFY(c.add(dumped("gb", "<b>Bold</b>", 0x8000, "unverified", "", odd, 2)));
        QVERIFY(c.add(dumped("gba", "", 0x800000, "verified", "Far Away (USA)", "/no/such/folder/far.gba", 1)));
        QVERIFY(c.add(dumped("md", "RECALL QUEST", 0x40000, "consistent", "", tmp.filePath("recall.md"), 0)));
    }
    void theWindowListsTheDumps();
    void sortsByWhatAColumnHolds();
    void theFilterNarrowsTheRows_data();
    void theFilterNarrowsTheRows();
    void aRowOpensItsFolder();
    void anUnreadableCatalogSaysWhy();
};

void TestCollectionTab::theWindowListsTheDumps()
{
    TabDialog dialog;
    auto *tabs = dialog.findChild<QTabWidget *>();
    auto *tab = dialog.findChild<CollectionTab *>();
    QVERIFY(tab);
    QCOMPARE(tabs->tabText(tabs->indexOf(tab)), QStringLiteral("Collection"));
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tabs->setCurrentWidget(tab); // read as it shows
    auto *view = tab->findChild<QTableView *>(QStringLiteral("collectionView"));
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(column(view, CollectionModel::ConsoleColumn), (QStringList{"MD/GEN", "GBA", "GB/GBC"})); // newest first
    // The header's title, else the list's name; shown as text, never as markup.
    QCOMPARE(column(view, CollectionModel::TitleColumn), (QStringList{"RECALL QUEST", "Far Away (USA)", "<b>Bold</b>"}));
    QCOMPARE(column(view, CollectionModel::SizeColumn), (QStringList{"256 KB", "8 MB", "32 KB"}));
    QCOMPARE(column(view, CollectionModel::VerdictColumn),
             (QStringList{"consistent", "verified as Far Away (USA)", "unverified"}));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(column(view, CollectionModel::DateColumn)[0]).hasMatch());
    // The tool tip is markup, so the image's name in it is escaped.
    const QString tip = view->model()->index(2, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains("&lt;i&gt;odd&amp;amp;.gb") && !tip.contains("<i>odd"), qPrintable(tip));
    QVERIFY(tab->findChild<QLabel *>(QStringLiteral("collectionStatus"))->text().startsWith("3 dumps, 1 verified."));
}

void TestCollectionTab::sortsByWhatAColumnHolds()
{
    CollectionTab tab;
    tab.reload();
    auto *view = tab.findChild<QTableView *>(QStringLiteral("collectionView"));
    view->sortByColumn(CollectionModel::SizeColumn, Qt::AscendingOrder);
    QCOMPARE(column(view, CollectionModel::SizeColumn), (QStringList{"32 KB", "256 KB", "8 MB"})); // not as text
    view->sortByColumn(CollectionModel::DateColumn, Qt::AscendingOrder);
    QCOMPARE(column(view, CollectionModel::ConsoleColumn), (QStringList{"GB/GBC", "GBA", "MD/GEN"}));
    view->sortByColumn(CollectionModel::TitleColumn, Qt::AscendingOrder);
    QCOMPARE(column(view, CollectionModel::TitleColumn), (QStringList{"<b>Bold</b>", "Far Away (USA)", "RECALL QUEST"}));
}

void TestCollectionTab::theFilterNarrowsTheRows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("nothing") << "" << QStringList{"RECALL QUEST", "Far Away (USA)", "<b>Bold</b>"};
    QTest::newRow("a console, any case") << "gba" << QStringList{"Far Away (USA)"};
    QTest::newRow("a verdict") << "unverified" << QStringList{"<b>Bold</b>"};
    QTest::newRow("part of a title") << "quest" << QStringList{"RECALL QUEST"};
    QTest::newRow("a size") << "8 MB" << QStringList{"Far Away (USA)"};
    QTest::newRow("no such dump") << "zzz" << QStringList{};
}

void TestCollectionTab::theFilterNarrowsTheRows()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, titles);
    {
        CollectionTab tab;
        tab.reload();
        QTest::keyClicks(tab.findChild<QLineEdit *>(QStringLiteral("collectionFilter")), typed);
        QCOMPARE(column(tab.findChild<QTableView *>(QStringLiteral("collectionView")), CollectionModel::TitleColumn), titles);
        // The filter's clear button fades in as text is typed: the fade ends, and frees itself,
        // only in an event loop, which the page would have and a test has to give it.
        QTest::qWait(250);
    }
}

void TestCollectionTab::aRowOpensItsFolder()
{
    CollectionTab tab;
    tab.reload();
    auto *view = tab.findChild<QTableView *>(QStringLiteral("collectionView"));
    QSignalSpy shown(&tab, &CollectionTab::showFile);
    emit view->activated(view->model()->index(2, CollectionModel::TitleColumn));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown[0][0].toString(), odd);
    // Its image is not here (a catalog from another computer): it says so and opens nothing.
    emit view->activated(view->model()->index(1, CollectionModel::TitleColumn));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("collectionStatus"))->text(),
             QStringLiteral("The folder of /no/such/folder/far.gba is not on this computer."));
}

void TestCollectionTab::anUnreadableCatalogSaysWhy()
{
    const QString damaged = tmp.filePath("damaged.sqlite");
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, '?')) == 4096);
    f.close();
    CollectionTab tab(Collection{damaged});
    tab.reload();
    QCOMPARE(tab.findChild<QTableView *>()->model()->rowCount(), 0);
    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("collectionStatus"))->text(),
             "The collection catalog " + damaged + " can not be read (file is not a database).");
}

QTEST_MAIN(TestCollectionTab)
#include "tst_collectiontab.moc"
