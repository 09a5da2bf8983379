// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the user's DAT files: the dialog lists, adds and removes them (a file that is no
// DAT is refused with its line; a DAT's texts are never markup), and a dump of a cartridge that
// only such a DAT knows ends verified with the DAT's game name, then offers that name in the log:
// a click renames the image and its report, never over a file of the user's.

#include "app/console.h"
#include "app/datdialog.h"
#include "app/dialogs.h"
#include "app/settings.h"
#include "app/tabgui.h"
#include "drivers/dat.h"
#include "sim/reader.h"
#include "sim/testroms.h"
#include "tests/datfixtures.h"

#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

using namespace datfixture;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers every question with `yes` and counts them.
class Answering : public Dialogs {
public:
    explicit Answering(bool yes) : yes_(yes), before_(dialogs()) { setDialogs(this); }
    ~Answering() override { setDialogs(&before_); }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override { return {}; }
    bool ask(QWidget *, const QString &, const QString &) override
    {
        ++asked;
        return yes_;
    }
    bool confirmStopAndClose(QWidget *) override { return false; }
    int asked = 0;

private:
    bool yes_;
    Dialogs &before_;
};

// The link targets in the log, in order.
QStringList linksIn(const Console &log)
{
    QStringList targets;
    for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                targets << it.fragment().charFormat().anchorHref();
    return targets;
}

QStringList column(const QTableWidget &t, int c)
{
    QStringList texts;
    for (int r = 0; r < t.rowCount(); ++r)
        texts << (t.item(r, c) ? t.item(r, c)->text() : QString());
    return texts;
}

} // namespace

class TestDatWindow : public QObject {
    Q_OBJECT
    QTemporaryDir data;
    QString folder() const { return data.path() + "/carvex/dats"; }

private slots:
    void initTestCase()
    {
        QVERIFY(data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    }
    void init() { QDir(folder()).removeRecursively(); }
    void theDialogAddsListsAndRemoves();
    void aDumpVerifiedByADatOffersItsName();
};

void TestDatWindow::theDialogAddsListsAndRemoves()
{
    QTemporaryDir source;
    const QByteArray rom = QByteArray(0x8000, 'x');
    const QString xml = source.filePath("gb.dat"), zip = source.filePath("Sega.zip"), broken = source.filePath("broken.xml");
    const QString markup = source.filePath("mine.txt");
    QVERIFY(writeFile(xml, xmlDat("Nintendo - Game Boy", "20240101", {{"A (World)", "A (World).gb", rom}})));
    QVERIFY(writeFile(zip, zipOf({{"Sega - Mega Drive - Genesis.dat",
                                   textDat("Sega - Mega Drive - Genesis", "7", {{"B", "B.md", rom}, {"C", "C.md", rom + 'c'}})}})));
    QVERIFY(writeFile(broken, "<datafile>\n<game name=\"x\">\n</datafile>\n"));
    QVERIFY(writeFile(markup, xmlDat("<b>Bold</b> &amp; mine", "<i>1</i>", {{"D", "D.bin", rom}})));

    DatDialog dialog;
    QCOMPARE(dialog.table()->rowCount(), 0);
    DatDialog::chooseFiles = [&](QWidget *) { return QStringList{xml, zip, broken, markup}; };
    dialog.findChild<QPushButton *>("addDatButton")->click();
    DatDialog::chooseFiles = {};

    // Sorted by file name: Sega.zip, gb.dat, mine.txt.dat (a DAT keeps a name the folder's scan takes).
    QCOMPARE(column(*dialog.table(), 0),
             QStringList({"Sega - Mega Drive - Genesis", "Nintendo - Game Boy", "<b>Bold</b> &amp; mine"}));
    QCOMPARE(column(*dialog.table(), 1), QStringList({"7", "20240101", "<i>1</i>"}));
    QCOMPARE(column(*dialog.table(), 2), QStringList({"MD/GEN", "GB/GBC", "every console"}));
    QCOMPARE(column(*dialog.table(), 3), QStringList({"2", "1", "1"}));
    QCOMPARE(column(*dialog.table(), 4), QStringList({"Sega.zip", "gb.dat", "mine.txt.dat"}));
    QVERIFY2(dialog.message().contains("broken.xml was not added: " + broken + ", line 3: "), qPrintable(dialog.message()));
    QVERIFY(!QFile::exists(folder() + "/broken.xml"));

    // The same name again: replaced only when the user says so.
    QVERIFY(writeFile(xml, xmlDat("Nintendo - Game Boy", "20250101", {{"A (World)", "A (World).gb", rom}})));
    {
        Answering no(false);
        dialog.addFiles({xml});
        QCOMPARE(no.asked, 1);
        QCOMPARE(column(*dialog.table(), 1)[1], QString("20240101"));
    }
    {
        Answering yes(true);
        dialog.addFiles({xml});
        QCOMPARE(column(*dialog.table(), 1)[1], QString("20250101"));
    }

    // Remove: the selected DAT's file goes, after a yes.
    dialog.table()->selectRow(1);
    {
        Answering yes(true);
        dialog.findChild<QPushButton *>("removeDatButton")->click();
        QCOMPARE(yes.asked, 1);
    }
    QVERIFY(!QFile::exists(folder() + "/gb.dat"));
    QCOMPARE(column(*dialog.table(), 4), QStringList({"Sega.zip", "mine.txt.dat"}));
    QVERIFY(QFile::exists(xml)); // the file it was copied from stays
}

void TestDatWindow::aDumpVerifiedByADatOffersItsName()
{
    QTemporaryDir out;
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "DAT CART");
    const QByteArray rom(reinterpret_cast<const char *>(image.data()), int(image.size()));
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeFile(folder() + "/gb.zip",
                      zipOf({{"gb.dat", textDat("Nintendo - Game Boy", "20240101-000000",
                                                {{"Dat Cart (World) (Rev 1)", "Dat Cart (World) (Rev 1).gb", rom}})}})));
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});

    TabGui tab;
    Console *log = tab.findChild<Console *>();
    tab.setConsole(0x02);
    QTest::mouseClick(tab.findChild<QPushButton *>("infoButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 60000);
    const QString path = out.filePath("cart.gb");
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QTest::mouseClick(tab.findChild<QPushButton *>("dumpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy() && log->toPlainText().contains(">Success!"), 60000);
    TabGui::saveDialog = {};
    QCOMPARE(readAll(path), rom);

    const QString text = log->toPlainText();
    QVERIFY2(text.contains("Verdict: verified: matches 'Dat Cart (World) (Rev 1)' in DAT 'Nintendo - Game Boy "
                           "(20240101-000000)' (CRC-32, MD5, SHA-1, SHA-256).\n"),
             qPrintable(text));
    // The offer comes before the result line.
    QVERIFY(text.indexOf("Rename to 'Dat Cart (World) (Rev 1).gb'") < text.indexOf(">Success!"));
    const QStringList links = linksIn(*log);
    QCOMPARE(links.filter("carvex-rename:").size(), 1);
    const QString offer = links.filter("carvex-rename:").first();

    // A file of the user's has that name: nothing is replaced, the log says why.
    const QString named = out.filePath("Dat Cart (World) (Rev 1).gb");
    QVERIFY(writeFile(named, "MINE"));
    emit log->linkActivated(offer);
    QVERIFY(log->toPlainText().endsWith("The image was not renamed to 'Dat Cart (World) (Rev 1).gb': a file named 'Dat "
                                        "Cart (World) (Rev 1).gb' is there already."));
    QCOMPARE(readAll(named), QByteArray("MINE"));
    QCOMPARE(readAll(path), rom);

    QVERIFY(QFile::remove(named));
    emit log->linkActivated(offer);
    QCOMPARE(readAll(named), rom);
    QVERIFY(QFile::exists(named + ".txt") && !QFile::exists(path) && !QFile::exists(path + ".txt"));
    QVERIFY2(log->toPlainText().contains("Renamed to " + named), qPrintable(log->toPlainText()));
    emit log->linkActivated(offer);
    QVERIFY(log->toPlainText().endsWith("'Dat Cart (World) (Rev 1).gb' was renamed already."));
}

QTEST_MAIN(TestDatWindow)
#include "tst_dat_window.moc"
