// SPDX-License-Identifier: GPL-3.0-or-later
// The window's operations against the simulated reader: Info presets the settings, Dump reads
// with the values it was given, the buttons are held while it runs, and the log and the bar tell
// the end: 100% with the time and the average speed, or where a canceled dump stopped.

#include "app/console.h"
#include "app/dialogs.h"
#include "app/preferences.h"
#include "app/settings.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "drivers/worker.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QScreen>
#include <QGuiApplication>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QPushButton *button(TabGui &tab, const char *name) { return tab.findChild<QPushButton *>(QLatin1String(name)); }

// Lets queued signals arrive until no worker runs, no operation goes on (a dump's identify is
// followed by its dump) and nothing is left to deliver.
void settle(TabGui &tab)
{
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy() && tab.findChild<QPushButton *>("dumpButton")->isEnabled(), 60000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
QByteArray bytesOf(const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); }

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Presses Dump, answers the save dialog with `path`, and waits for the end of everything it set off.
void dumpTo(TabGui &tab, const QString &path)
{
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy() && button(tab, "dumpButton")->isEnabled(), 60000);
    settle(tab);
    TabGui::saveDialog = {};
}

// A Game Boy Advance homebrew cartridge whose game code no list knows, of an odd size.
std::vector<std::uint8_t> oddGbaImage(std::size_t size)
{
    auto image = sim::testrom::patterned(size, 5);
    sim::testrom::put_gba_header(image, "ODD SIZE", "ZQXJ");
    return image;
}

std::size_t windowReads(const sim::Reader &reader)
{
    std::size_t n = 0;
    for (const sim::Event &e : reader.events())
        n += e.kind == sim::Event::Read;
    return n;
}
} // namespace

class TestOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void infoThenDumpAGameBoyCartridge();
    void canceledDumpSaysWhereItStopped();
    void noQuestionFollowsADumpThatDoesNotVerify();
    void identifiedSettingsSurviveAnotherConsole();
    void dumpWithoutInfoIdentifiesFirst();
    void aHandPickSurvivesEveryIdentify_data();
    void aHandPickSurvivesEveryIdentify();
    void aShortImageOffersADumpAtTheClaimedSize_data();
    void aShortImageOffersADumpAtTheClaimedSize();
    void aDetectedSizeOffTheListIsShownAndDumped();
    void cancelStopsAnIdentifyBetweenTwoReads();
    void aSwappedCartridgeIsDumpedAsItself_data();
    void aSwappedCartridgeIsDumpedAsItself();
    void theDumpAgainFollowsASwap();
    void untitledDumpsOfOneDayGetNamesOfTheirOwn();
    void screenshots();

private:
    QTemporaryDir config;
};

void TestOperations::initTestCase()
{
    QVERIFY(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestOperations::infoThenDumpAGameBoyCartridge()
{
    QTemporaryDir tmp;
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x80000, "E2E CART");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});

    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    QVERIFY(settings && log);
    tab.setConsole(0x02);

    // Info: the header's values land in the settings, in the window's thread.
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    QVERIFY(!settings->isEnabled()); // nothing to change while it runs
    settle(tab);
    QVERIFY(settings->isEnabled());
    QCOMPARE(settings->mmcType, 4);      // MBC5
    QCOMPARE(settings->romSize, 0x80000); // 512KB
    QVERIFY(log->toPlainText().contains("Title: E2E CART"));
    QVERIFY(log->toPlainText().contains("ROM SIZE: 512 KB"));
    // What speaks for the size, as the run found it.
    QVERIFY(log->toPlainText().contains("ROM size 512 KB, from the header: the header's ROM size code 0x04"));

    // Dump while another operation holds the reader: it says so before it asks for a file.
    const QString path = tmp.filePath("cart.gb");
    {
        int asked = 0;
        TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return path;
        };
        const ReaderHold other = default_device_link().reserve();
        QVERIFY(other.held());
        QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
        settle(tab);
        QCOMPARE(asked, 0);
        QVERIFY(log->toPlainText().contains("The reader is busy with another operation"));
        QCOMPARE(tab.findChild<QProgressBar *>()->text(), QStringLiteral("Reader busy")); // not "No reader"
        QVERIFY(preferences::lastFolder() != tmp.path());
    }

    // Dump: buttons held while it runs, then the result, the rule, and idle again.
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QPushButton *info = button(tab, "infoButton"), *dump = button(tab, "dumpButton"),
                *cancel = button(tab, "cancelButton");
    std::atomic<qint64> now{1000000};
    tab.clock = [&now] { return now.load(); };
    // The dump takes three seconds by this clock, from the moment its thread starts.
    connect(tab.dumpWorker(0x02), &QThread::started, [&now] { now += 3000; });
    QTest::mouseClick(dump, Qt::LeftButton);
    QVERIFY(!info->isEnabled() && !dump->isEnabled());
    QVERIFY(cancel->isEnabled());
    settle(tab);
    disconnect(tab.dumpWorker(0x02), &QThread::started, nullptr, nullptr);
    TabGui::saveDialog = {};

    // The bar shows the whole dump until the next operation.
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->text(), QStringLiteral("100% - 0:03 elapsed, 170 KiB/s on average"));

    QVERIFY(info->isEnabled() && dump->isEnabled() && !cancel->isEnabled());
    const QString text = log->toPlainText();
    QVERIFY(text.contains("Reading data from ROM to file:\n" + path));
    QVERIFY(text.contains("Save file success." + path));
    const quint32 crc = crc32(image.data(), image.size());
    QVERIFY(text.contains("File CRC: 0x" + QString::number(crc, 16)));
    QVERIFY(text.indexOf(">Success!") > text.indexOf("File CRC: 0x"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(crc32(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())), crc);
    // Each operation opens with a line of its own (what, the console, the time) and ends with
    // one rule: Info, the Dump the busy reader refused, the Dump.
    const QStringList lines = log->plainLog().split('\n');
    const QRegularExpression header("^=== (Info|Dump): GB/GBC, \\d\\d:\\d\\d:\\d\\d ===$");
    const QStringList headers = lines.filter(header);
    QCOMPARE(headers.size(), 3);
    QVERIFY(headers[0].startsWith("=== Info") && headers[2].startsWith("=== Dump"));
    QCOMPARE(lines.count(QString(40, '-')), 3);
    for (int i = lines.indexOf(headers[0]) + 1; i < lines.size(); ++i)
        if (header.match(lines[i]).hasMatch()) // the operation before has ended with its rule
            QCOMPARE(lines[i - 1 - (lines[i - 1].isEmpty() ? 1 : 0)], QString(40, '-'));
    // Saved there: the folder is the one the next save dialog opens in.
    QCOMPARE(preferences::lastFolder(), tmp.path());
}

// A slow reader: Cancel stops the dump part-way; the log says where, the bar says it was canceled
// and how far it came, and no file is written.
void TestOperations::canceledDumpSaysWhereItStopped()
{
    QTemporaryDir tmp;
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x200000, "SLOW CART");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});
    sim::Faults slow;
    slow.readDelayUs = 20000;
    reader.reader().setFaults(slow);

    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    tab.setConsole(0x02);
    settings->selectMMCType(4);
    settings->selectRomSize(0x200000);
    const QString path = tmp.filePath("slow.gb");
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 && bar->maximum() == 0x200000, 60000);
    TabGui::saveDialog = {};
    QTest::mouseClick(button(tab, "cancelButton"), Qt::LeftButton);
    settle(tab);

    const QString text = log->toPlainText();
    QVERIFY(text.contains("Dump canceled at image offset 0x"));
    // The user's own Cancel ends it, not a failure.
    QVERIFY(text.indexOf(">Canceled.") > text.indexOf("Dump canceled at image offset 0x"));
    QVERIFY(!text.contains(">Operation failure."));
    QVERIFY(bar->text().startsWith(QLatin1String("Canceled at ")));
    QVERIFY(bar->value() > 0 && bar->value() < bar->maximum());
    QVERIFY(!QFile::exists(path));
    QVERIFY(button(tab, "dumpButton")->isEnabled() && !button(tab, "cancelButton")->isEnabled());
}

// A Game Boy cartridge whose global checksum disagrees, read once: no question box follows the
// dump, the read-twice option and its kept preference stay as they were, and the image is saved.
void TestOperations::noQuestionFollowsADumpThatDoesNotVerify()
{
    QTemporaryDir tmp;
    auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "WRONG SUM");
    image[0x14F] ^= 0x01;
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});

    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    settings->readTwice->setChecked(false);
    settings->saveReport->setChecked(true);
    tab.setConsole(0x02);
    settings->selectMMCType(4);
    settings->selectRomSize(0x40000);
    const QString path = tmp.filePath("wrong.gb");
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    // Any box that opens is recorded and closed, so that a fault shows as a failure, not a hang.
    QStringList boxes;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            boxes << modal->metaObject()->className();
            modal->close();
        }
    });
    watch.start(10);
    // The checksum differs: the cartridge is read a second time, and the bar says which read it counts.
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QStringList shown;
    connect(bar, &QProgressBar::valueChanged, [&] { shown << bar->text(); });
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(">Success!"), 60000);
    QVERIFY2(!shown.filter(QRegularExpression("^Second read \\d+%$")).isEmpty(), qPrintable(shown.join('|')));
    QVERIFY(shown.indexOf(QRegularExpression("Second read .*")) > shown.indexOf(QRegularExpression("Dumping .*")));
    QVERIFY(shown.indexOf(QRegularExpression("Dumping .*")) >= 0);
    settle(tab);
    QTest::qWait(200); // a box offered once the window is idle would open by now
    TabGui::saveDialog = {};

    QCOMPARE(boxes, QStringList());
    QVERIFY(!settings->readTwice->isChecked());
    QVERIFY(!QSettings(QSettings::NativeFormat, QSettings::UserScope, "carvex", "carvex").value("dump/readTwice").toBool());
    const QString text = log->toPlainText();
    QVERIFY(text.contains("Global checksum differs"));
    QVERIFY(QFile::exists(path + ".txt")); // the report, after the image's whole name
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())));
}

// Info on the Game Boy, a look at the Mega Drive, back to the Game Boy: the box shows what Info
// found, with its source, and Dump reads the whole cartridge without identifying it again.
void TestOperations::identifiedSettingsSurviveAnotherConsole()
{
    QTemporaryDir tmp;
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x20000, "KEPT CART");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    tab.setConsole(0x02);
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    QCOMPARE(settings->mmcType, 4);
    QCOMPARE(settings->romSize, 0x20000);

    tab.setConsole(0x13);
    QCOMPARE(settings->romSize, 0x20000); // the Mega Drive's first entry, 128 Kbytes
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Default);
    tab.setConsole(0x02);
    QCOMPARE(settings->mmcType, 4);
    QCOMPARE(settings->romSize, 0x20000);
    QCOMPARE(settings->origin[MmcField], SettingSource::Header);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Header);
    QCOMPARE(settings->findChild<QComboBox *>("mmcCombo")->currentText(), QStringLiteral("MBC5"));

    const QString path = tmp.filePath("kept.gb");
    dumpTo(tab, path);
    QCOMPARE(fileBytes(path), bytesOf(image));
    QVERIFY(!log->toPlainText().contains("identified before the dump"));
}

// A fresh window, the Game Boy chosen, Dump at once: the cartridge is identified first and the
// whole of it saved, never the list's first entries (32 KB, no mapper).
void TestOperations::dumpWithoutInfoIdentifiesFirst()
{
    QTemporaryDir tmp;
    {
        const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x20000, "NO INFO");
        sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});
        TabGui tab;
        Settings *settings = tab.findChild<Settings *>();
        Console *log = tab.findChild<Console *>();
        tab.setConsole(0x02);
        const QString path = tmp.filePath("noinfo.gb");
        dumpTo(tab, path);
        const QString text = log->toPlainText();
        QVERIFY(text.indexOf("Title: NO INFO") >= 0);
        QVERIFY(text.indexOf("Title: NO INFO") < text.indexOf("Reading data from ROM to file:"));
        QCOMPARE(text.count(">Success!"), 1);
        QCOMPARE(fileBytes(path), bytesOf(image));
        QCOMPARE(settings->mmcType, 4);
        QCOMPARE(settings->origin[RomSizeField], SettingSource::Header);
    }

    // The same on a blank slot: the identify says that no cartridge answers, advises nothing
    // about sizes, and nothing is read or saved.
    sim::ScopedSimReader none({sim::Console::GameBoy, sim::Board::GbMbc5, std::vector<std::uint8_t>(0x8000, 0xFF)});
    TabGui fresh;
    fresh.setConsole(0x02);
    const QString nothing = tmp.filePath("nothing.gb");
    dumpTo(fresh, nothing);
    QVERIFY(!QFile::exists(nothing));
    const QString said = fresh.findChild<Console *>()->toPlainText();
    QCOMPARE(said.count("Reading data from ROM to file:"), 0);
    QVERIFY2(said.contains("No Game Boy cartridge answers: check that it is seated and that GB/GBC is the console "
                           "selected.\n>Operation failure."),
             qPrintable(said));
    QVERIFY2(!said.contains("ROM size") && !said.contains("ROM SIZE"), qPrintable(said));
}

// A ROM size picked by hand stays through every identify run, the one Info starts and the one
// Dump starts (the mapper, left at its first entry, is taken from the cartridge); the log says
// what the cartridge said instead.
void TestOperations::aHandPickSurvivesEveryIdentify_data()
{
    QTest::addColumn<bool>("byDump");
    QTest::newRow("Info") << false;
    QTest::newRow("the identify before a dump") << true;
}

void TestOperations::aHandPickSurvivesEveryIdentify()
{
    QFETCH(bool, byDump);
    QTemporaryDir tmp;
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x20000, "BY HAND");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    tab.setConsole(0x02);
    auto *rom = settings->findChild<QComboBox *>("romSizeCombo");
    const int row = rom->findText(QStringLiteral("64KB"));
    QVERIFY(row > 0);
    rom->setCurrentIndex(row);
    emit rom->activated(row);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);

    const QString path = tmp.filePath("byhand.gb");
    if (byDump) {
        dumpTo(tab, path);
    } else {
        QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
        settle(tab);
    }
    QCOMPARE(settings->romSize, 0x10000);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);
    QCOMPARE(rom->currentText(), QStringLiteral("64KB (chosen by hand)"));
    QCOMPARE(settings->mmcType, 4);
    QCOMPARE(settings->origin[MmcField], SettingSource::Header);
    QVERIFY(log->toPlainText().contains("ROM SIZE 64KB is kept as chosen by hand; the cartridge was identified as 128KB."));
    if (byDump)
        QCOMPARE(fileBytes(path), bytesOf(image).left(0x10000));
}

namespace {
// Answers every question with `yes` and counts them; any other dialog fails the test.
class Answering : public Dialogs {
public:
    explicit Answering(bool yes) : yes(yes) {}
    QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        QTest::qFail("the window opened a file dialog the test did not answer", __FILE__, __LINE__);
        return QString();
    }
    bool ask(QWidget *, const QString &, const QString &question) override
    {
        questions << question;
        return yes;
    }
    bool confirmStopAndClose(QWidget *) override { return false; }
    const bool yes;
    QStringList questions;
};
} // namespace

// A cartridge database that is wrong says 128 KB, the header 512 KB: once the dump has ended the
// window asks, once, whether to dump again at 512 KB. Yes sets that size, as the header's, and
// dumps the whole cartridge (no question follows that dump); No changes nothing. A size picked
// by hand is not questioned (the log already says what the header says), nor one a probe found:
// it looked past the size and the cartridge showed nothing more.
void TestOperations::aShortImageOffersADumpAtTheClaimedSize_data()
{
    QTest::addColumn<QString>("sizeBy");
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << "database" << true;
    QTest::newRow("no") << "database" << false;
    QTest::newRow("picked by hand") << "hand" << false;
    QTest::newRow("found by a probe") << "probe" << false;
}

void TestOperations::aShortImageOffersADumpAtTheClaimedSize()
{
    QFETCH(QString, sizeBy);
    QFETCH(bool, yes);
    QTemporaryDir tmp;
    const bool probe = sizeBy == "probe";
    // By a probe: a Game Boy Advance cartridge of 1 MB whose game code the list gives as 64 Mbit;
    // Info reads the bus's address pattern from 1 MB on, and proposes that. Else a Mega Drive
    // cartridge of 512 KB whose identification block a database row gives 128 KB.
    auto image = sim::testrom::patterned(probe ? 0x100000 : 0x80000, 6);
    if (probe)
        sim::testrom::put_gba_header(image, "SHORT GBA", "BZPJ");
    else
        sim::testrom::put_md_header(image, "LARGER", "GM 00000001-00");
    const MdRecord wrong[] = {{"Larger (Wrong List)", "1990", "Nobody", "", 0x20000, crc32(image.data(), 0x2000)}};
    sim::ScopedSimReader reader(probe ? sim::make_cartridge(sim::Console::GameBoyAdvance, image)
                                      : sim::Cartridge{sim::Console::MegaDrive, sim::Board::Linear, image});
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    tab.setConsole(probe ? 0x03 : 0x13);
    tab.infoWorker(0x13)->databases.md = {wrong, 1};
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    QCOMPARE(settings->romSize, probe ? 0x100000 : 0x20000);
    QCOMPARE(settings->origin[RomSizeField], probe ? SettingSource::Probe : SettingSource::Database);
    if (sizeBy == "hand") {
        auto *rom = settings->findChild<QComboBox *>("romSizeCombo");
        emit rom->activated(rom->findText(QStringLiteral("128 Kbytes")));
        QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);
    }
    const int read = probe ? 0x100000 : 0x20000;

    Dialogs &before = dialogs();
    Answering answers(yes);
    setDialogs(&answers);
    QStringList names;
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        names << tmp.filePath(QStringLiteral("dump%1.bin").arg(names.size()));
        return names.last();
    };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    // A size that no probe confirmed, short of what the header says: saved, but not called good.
    const QString doubt = ">Saved, but the ROM size is in doubt: see above.";
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().count(">Success!") + log->toPlainText().count(doubt) == (yes ? 2 : 1),
                             60000);
    QCOMPARE(log->toPlainText().count(doubt), sizeBy == "database" ? 1 : 0);
    settle(tab);
    QTest::qWait(100);
    settle(tab);
    TabGui::saveDialog = {};
    setDialogs(&before);

    const QString text = log->toPlainText();
    QVERIFY2(text.contains(probe ? "says the cartridge holds 8 MB, but the image saved holds 1 MB"
                                 : "The header says the cartridge holds 512 KB, but the image saved holds 128 KB"),
             qPrintable(text));
    QCOMPARE(fileBytes(names.first()), bytesOf(image).left(read));
    if (sizeBy != "database") {
        QCOMPARE(answers.questions, QStringList());
        QCOMPARE(names.size(), 1);
        return;
    }
    QCOMPARE(answers.questions.size(), 1);
    QVERIFY2(answers.questions.first().contains("Dump it again at 512 KB?"), qPrintable(answers.questions.first()));
    if (yes) {
        QCOMPARE(names.size(), 2);
        QCOMPARE(fileBytes(names.last()), bytesOf(image));
        QCOMPARE(settings->romSize, 0x80000);
        QCOMPARE(settings->origin[RomSizeField], SettingSource::Header);
        // The first dump ends in doubt (its header says more); the dump again follows that end.
        QVERIFY(text.indexOf(doubt) >= 0);
        QVERIFY(text.indexOf("The cartridge is dumped again at 512 KB.") > text.indexOf(doubt));
        // The dump again is a dump: it starts by identifying, and finds the same cartridge.
        QVERIFY(text.contains("The cartridge in the slot is still Larger (Wrong List): the settings stand."));
    } else {
        QCOMPARE(names.size(), 1);
        QCOMPARE(settings->romSize, 0x20000);
        QCOMPARE(settings->origin[RomSizeField], SettingSource::Database);
    }
    QVERIFY(button(tab, "dumpButton")->isEnabled());
}

// A GBA cartridge of 110,892 bytes: Info shows the size as an entry of its own, and Dump saves
// exactly those bytes (the list's 8 Mbit would add 937 KiB that are not the cartridge's).
void TestOperations::aDetectedSizeOffTheListIsShownAndDumped()
{
    QTemporaryDir tmp;
    const auto image = oddGbaImage(110892);
    sim::ScopedSimReader reader(sim::make_cartridge(sim::Console::GameBoyAdvance, image));
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    auto *rom = settings->findChild<QComboBox *>("romSizeCombo");
    tab.setConsole(0x03);
    const int listed = rom->count();
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    QCOMPARE(rom->count(), listed + 1);
    QCOMPARE(rom->currentText(), QStringLiteral("110892 bytes (detected)"));
    QCOMPARE(settings->romSize, 110892);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Probe);
    // The log says the size as a size, and its source once.
    const QString said = tab.findChild<Console *>()->toPlainText();
    QVERIFY2(said.contains("ROM SIZE: 110892 bytes\n"), qPrintable(said));
    QVERIFY2(said.contains("ROM size 110892 bytes, from the probe: the bus's address pattern from 110892 bytes on"),
             qPrintable(said));
    QVERIFY(!said.contains("probe: probe:"));

    const QString path = tmp.filePath("odd.gba");
    settings->saveReport->setChecked(true);
    dumpTo(tab, path);
    QCOMPARE(fileBytes(path), bytesOf(image));
    // The report says where the size came from, as identify found it.
    const QString report = QString::fromUtf8(fileBytes(path + ".txt")); // beside the image's whole name
    QVERIFY2(report.contains("  ROM size: 110892 (probe)\n"), qPrintable(report));
    QVERIFY2(report.contains("  Claimed by probe: 110892 bytes\n"), qPrintable(report));
    QVERIFY2(report.contains("Cartridge header:\n  Title: ODD SIZE\n  Game code: ZQXJ\n"), qPrintable(report));
    QVERIFY2(report.contains("  Identify found 110892 bytes (probe): probe: the bus's address pattern from 110892 "
                             "bytes on\n"),
             qPrintable(report));

    // The entry stays with the Game Boy Advance, to be picked again, and goes nowhere else.
    rom->setCurrentIndex(0);
    emit rom->activated(0);
    QCOMPARE(settings->romSize, 0x100000);
    tab.setConsole(0x13);
    QCOMPARE(rom->findText(QStringLiteral("110892 bytes (detected)")), -1);
    tab.setConsole(0x03);
    emit rom->activated(listed);
    QCOMPARE(settings->romSize, 110892);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);
}

// Identify probes a cartridge with many small reads. On a slow reader, Cancel ends the run before
// its next read: at most the read under way finishes, the settings stay, and the bar says so.
void TestOperations::cancelStopsAnIdentifyBetweenTwoReads()
{
    const auto image = oddGbaImage(110892);
    sim::ScopedSimReader reader(sim::make_cartridge(sim::Console::GameBoyAdvance, image));
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    tab.setConsole(0x03);
    reader.reader().clearEvents();
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    const std::size_t whole = windowReads(reader.reader());
    QVERIFY2(whole > 10, qPrintable(QString::number(whole)));
    emit settings->findChild<QComboBox *>("romSizeCombo")->activated(0); // back to 8 Mbit, by hand

    sim::Faults slow;
    slow.readDelayUs = 30000;
    reader.reader().setFaults(slow);
    reader.reader().clearEvents();
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(windowReads(reader.reader()) >= 3, 60000);
    QTest::mouseClick(button(tab, "cancelButton"), Qt::LeftButton);
    const std::size_t atCancel = windowReads(reader.reader());
    settle(tab);
    const std::size_t after = windowReads(reader.reader());
    QVERIFY2(after <= atCancel + 1, qPrintable(QString("%1 reads at Cancel, %2 in the end").arg(atCancel).arg(after)));
    QVERIFY(after < whole);
    QCOMPARE(bar->text(), QStringLiteral("Canceled"));
    QCOMPARE(settings->romSize, 0x100000);
    QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);
    const QString text = log->toPlainText();
    QVERIFY(text.contains("Identify canceled: the cartridge was not identified."));
    QVERIFY2(text.trimmed().endsWith("Info canceled: the settings are left as they are.\n>Canceled."),
             qPrintable(text.right(200)));
    reader.reader().setFaults({});
}

// Info on cartridge A, A taken out and B put in (another size, and another mapper where the
// console has mappers), Dump: the dump identifies the cartridge in the slot first, says that it
// is another, and saves B's image exactly under B's name, with B's mapper and size. A ROM size
// picked by hand for A goes with A, in one line.
void TestOperations::aSwappedCartridgeIsDumpedAsItself_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("console"); // sim::Console
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QString>("handPick"); // the ROM size picked by hand on A; "" for none
    QTest::addColumn<QString>("extension");
    using sim::Board;
    namespace rom = sim::testrom;
    const QByteArray gbA = bytesOf(rom::gb_image(Board::GbMbc1, 0x40000, "CART A"));
    const QByteArray gbB = bytesOf(rom::gb_image(Board::GbMbc5, 0x20000, "CART B"));
    QTest::newRow("GB: MBC1 256 KB, then MBC5 128 KB") << 0x02 << int(sim::Console::GameBoy) << gbA << gbB << "" << "gb";
    QTest::newRow("GB: the same after a hand pick on A")
        << 0x02 << int(sim::Console::GameBoy) << gbA << gbB << "512KB" << "gb";
    QTest::newRow("SFC: LoROM 2 Mbit, then HiROM 8 Mbit")
        << 0x0F << int(sim::Console::SuperFamicom) << bytesOf(rom::sfc_image(Board::SfcLoRom, 0x40000, "CART A"))
        << bytesOf(rom::sfc_image(Board::SfcHiRom, 0x100000, "CART B")) << "" << "sfc";
    auto md = [](std::size_t size, const char *name, std::uint32_t seed) {
        auto image = rom::patterned(size, seed);
        rom::put_md_header(image, name, "GM 00000001-00");
        return bytesOf(image);
    };
    QTest::newRow("MD: 256 KB, then 512 KB") << 0x13 << int(sim::Console::MegaDrive) << md(0x40000, "CART A", 1)
                                             << md(0x80000, "CART B", 2) << "" << "md";
    auto gba = [](std::size_t size, const char *title, const char *code, std::uint32_t seed) {
        auto image = rom::patterned(size, seed);
        rom::put_gba_header(image, title, code);
        return bytesOf(image);
    };
    QTest::newRow("GBA: 1 MB, then 2 MB") << 0x03 << int(sim::Console::GameBoyAdvance)
                                          << gba(0x100000, "CART A", "ZQXA", 3) << gba(0x200000, "CART B", "ZQXB", 4)
                                          << "" << "gba";
}

void TestOperations::aSwappedCartridgeIsDumpedAsItself()
{
    QFETCH(int, code);
    QFETCH(int, console);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QString, handPick);
    QFETCH(QString, extension);
    auto cartridge = [console](const QByteArray &image) {
        return sim::make_cartridge(sim::Console(console), std::vector<std::uint8_t>(image.begin(), image.end()));
    };
    QTemporaryDir tmp;
    sim::ScopedSimReader reader(cartridge(a));
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    tab.setConsole(code);
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    QCOMPARE(settings->romSize, a.size());
    const MapperId mapperOfA = settings->mapper();
    auto *rom = settings->findChild<QComboBox *>("romSizeCombo");
    if (!handPick.isEmpty()) {
        emit rom->activated(rom->findText(handPick));
        QCOMPARE(settings->origin[RomSizeField], SettingSource::Hand);
    }

    reader.reader().insert(cartridge(b));
    preferences::setLastFolder(tmp.path());
    QString proposed;
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &) {
        proposed = QFileInfo(start).fileName();
        return start;
    };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    settle(tab);
    TabGui::saveDialog = {};

    const QString text = log->toPlainText();
    QCOMPARE(proposed, "CART B." + extension);
    QCOMPARE(fileBytes(tmp.filePath(proposed)), b);
    QCOMPARE(text.count("Another cartridge is in the slot: CART B"), 1);
    QVERIFY(text.indexOf("Another cartridge is in the slot: CART B") < text.indexOf("Reading data from ROM to file:"));
    QCOMPARE(settings->romSize, b.size());
    QVERIFY(settings->origin[RomSizeField] != SettingSource::Hand);
    if (mapperOfA != MapperId())
        QVERIFY(settings->mapper() != mapperOfA);
    QCOMPARE(text.count("was chosen by hand for the cartridge before"), handPick.isEmpty() ? 0 : 1);
    if (!handPick.isEmpty())
        QVERIFY(text.contains("ROM SIZE " + handPick + " was chosen by hand for the cartridge before: it goes back to "));
    QVERIFY(!rom->currentText().contains("by hand"));
}

// The dump of A stops short of what its header says (the size was set from a source that was
// wrong), and the window offers to dump again at the header's size; meanwhile A goes out and B
// comes in. Yes: the dump again identifies the cartridge in the slot, and reads B with B's mapper
// and size, never A's mapper at A's claimed size.
void TestOperations::theDumpAgainFollowsASwap()
{
    QTemporaryDir tmp;
    const auto a = sim::testrom::gb_image(sim::Board::GbMbc1, 0x40000, "CART A");
    const auto b = sim::testrom::gb_image(sim::Board::GbMbc5, 0x80000, "CART B");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc1, a});
    TabGui tab;
    Settings *settings = tab.findChild<Settings *>();
    Console *log = tab.findChild<Console *>();
    tab.setConsole(0x02);
    QTest::mouseClick(button(tab, "infoButton"), Qt::LeftButton);
    settle(tab);
    settings->selectRomSize(0x10000); // as a source that was wrong would say

    struct SwapOnAsk : Dialogs {
        sim::Reader *reader;
        sim::Cartridge next;
        int asked = 0;
        QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
        {
            return QString();
        }
        bool ask(QWidget *, const QString &, const QString &) override
        {
            ++asked;
            reader->insert(next); // the user swaps cartridges before answering
            return true;
        }
        bool confirmStopAndClose(QWidget *) override { return false; }
    } answers;
    answers.reader = &reader.reader();
    answers.next = {sim::Console::GameBoy, sim::Board::GbMbc5, b};
    Dialogs &before = dialogs();
    setDialogs(&answers);
    QStringList names;
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &) {
        names << tmp.filePath(QStringLiteral("%1-%2").arg(names.size()).arg(QFileInfo(start).fileName()));
        return names.last();
    };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    // The short dump of A is saved but not called good (its header says more); B's is good.
    const QString doubt = ">Saved, but the ROM size is in doubt: see above.";
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().count(doubt) == 1 && log->toPlainText().count(">Success!") == 1, 60000);
    settle(tab);
    TabGui::saveDialog = {};
    setDialogs(&before);

    QCOMPARE(answers.asked, 1);
    QCOMPARE(names.size(), 2);
    QCOMPARE(fileBytes(names.first()), bytesOf(a).left(0x10000));
    QCOMPARE(QFileInfo(names.last()).fileName(), QStringLiteral("1-CART B.gb"));
    QCOMPARE(fileBytes(names.last()), bytesOf(b));
    QCOMPARE(settings->mapper(), MapperId(GbMapper::Mbc5));
    QVERIFY(log->toPlainText().contains("Another cartridge is in the slot: CART B"));
}

// Two cartridges without a title, dumped on one day into one folder: the second is offered a name
// of its own, so that no replace question interrupts it and nothing is overwritten.
void TestOperations::untitledDumpsOfOneDayGetNamesOfTheirOwn()
{
    QTemporaryDir tmp;
    const auto a = sim::testrom::gb_image(sim::Board::GbMbc5, 0x20000, "");
    const auto b = sim::testrom::gb_image(sim::Board::GbMbc1, 0x40000, "");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, a});
    TabGui tab;
    tab.setConsole(0x02);
    preferences::setLastFolder(tmp.path());
    QStringList proposed;
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &) {
        proposed << QFileInfo(start).fileName();
        return start;
    };
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    settle(tab);
    reader.reader().insert({sim::Console::GameBoy, sim::Board::GbMbc1, b});
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    settle(tab);
    TabGui::saveDialog = {};

    const QString day = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(proposed, (QStringList{"GB " + day + ".gb", "GB " + day + " (2).gb"}));
    QCOMPARE(fileBytes(tmp.filePath(proposed[0])), bytesOf(a));
    QCOMPARE(fileBytes(tmp.filePath(proposed[1])), bytesOf(b));
}

// With CARVEX_SCREENSHOT_DIR=folder, saves pictures of the window at 1280 x 900 and at its
// smallest: idle, after Info, during a dump from a slow reader, after it, and in Japanese.
void TestOperations::screenshots()
{
    const QString dir = qEnvironmentVariable("CARVEX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("Set CARVEX_SCREENSHOT_DIR to a folder to save pictures of the window");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x200000, "POKEMON CRYSTAL");
    sim::ScopedSimReader reader({sim::Console::GameBoy, sim::Board::GbMbc5, image});
    QTemporaryDir tmp;

    auto shoot = [&](TabDialog &window, const QString &name) {
        for (const QSize size : {QSize(1280, 900), window.minimumSize()}) {
            window.resize(size);
            QTest::qWait(100);
            const QString suffix = size == window.minimumSize() ? QStringLiteral("min") : QStringLiteral("1280");
            QVERIFY(window.grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, name, suffix)));
        }
    };
    auto session = [&](const QString &prefix) {
        TabDialog window;
        window.setWindowFlags(Qt::Window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tab = window.findChild<TabGui *>();
        shoot(window, prefix + QStringLiteral("idle"));
        window.findChildren<QToolButton *>()[2]->click(); // MSX/MSX2: the longest mapper names
        shoot(window, prefix + QStringLiteral("msx"));
        window.findChildren<QToolButton *>()[4]->click(); // GB/GBC
        QTest::mouseClick(tab->findChild<QPushButton *>("infoButton"), Qt::LeftButton);
        settle(*tab);
        Identification named;
        named.console = ConsoleCode(0x02);
        named.name = QStringLiteral("POKEMON CRYSTAL");
        named.extension = QStringLiteral("gbc");
        emit tab->infoWorker(0x02)->identified(named);
        shoot(window, prefix + QStringLiteral("info"));

        sim::Faults slow;
        slow.readDelayUs = 40000;
        reader.reader().setFaults(slow);
        TabGui::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &) {
            return tmp.filePath(QFileInfo(start).fileName());
        };
        QTest::mouseClick(tab->findChild<QPushButton *>("dumpButton"), Qt::LeftButton);
        auto *bar = tab->findChild<QProgressBar *>();
        QTRY_VERIFY_WITH_TIMEOUT(tab->dumping() && bar->value() > bar->maximum() / 3 && bar->maximum() > 1, 60000);
        TabGui::saveDialog = {};
        shoot(window, prefix + QStringLiteral("dump"));
        reader.reader().setFaults({});
        settle(*tab);
        shoot(window, prefix + QStringLiteral("done"));
    };
    session(QString());

    // A collector's session under a real X server (the screen as the server shows it, tool tips
    // included): a value picked by hand and its tip, the status line while a dump runs, and the
    // log once another cartridge was put in.
    {
        reader.reader().insert({sim::Console::GameBoy, sim::Board::GbMbc5, image});
        TabDialog window;
        window.setWindowFlags(Qt::Window);
        window.resize(1280, 900);
        window.move(0, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tab = window.findChild<TabGui *>();
        window.findChildren<QToolButton *>()[4]->click(); // GB/GBC
        QTest::mouseClick(tab->findChild<QPushButton *>("infoButton"), Qt::LeftButton);
        settle(*tab);
        auto *rom = tab->findChild<QComboBox *>("romSizeCombo");
        emit rom->activated(rom->findText(QStringLiteral("1024KB")));
        QToolTip::showText(rom->mapToGlobal(QPoint(rom->width() / 2, rom->height())), rom->toolTip(), rom);
        QTest::qWait(400);
        auto screen = [&](const QString &name) {
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/%2.png").arg(dir, name)));
        };
        screen(QStringLiteral("x-hand"));
        QToolTip::hideText();

        sim::Faults slow;
        slow.readDelayUs = 40000;
        reader.reader().setFaults(slow);
        TabGui::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &) {
            return tmp.filePath(QFileInfo(start).fileName());
        };
        QTest::mouseClick(tab->findChild<QPushButton *>("dumpButton"), Qt::LeftButton);
        auto *bar = tab->findChild<QProgressBar *>();
        QTRY_VERIFY_WITH_TIMEOUT(tab->dumping() && bar->value() > bar->maximum() / 4 && bar->maximum() > 1, 60000);
        screen(QStringLiteral("x-busy"));
        tab->cancel();
        settle(*tab);
        reader.reader().setFaults({});

        const auto other = sim::testrom::gb_image(sim::Board::GbMbc1, 0x40000, "TETRIS DX");
        reader.reader().insert({sim::Console::GameBoy, sim::Board::GbMbc1, other});
        emit rom->activated(rom->findText(QStringLiteral("1024KB")));
        QTest::mouseClick(tab->findChild<QPushButton *>("dumpButton"), Qt::LeftButton);
        settle(*tab);
        TabGui::saveDialog = {};
        screen(QStringLiteral("x-swap"));
    }

    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE)));
    QCoreApplication::installTranslator(&japanese);
    session(QStringLiteral("jpn-"));
    QCoreApplication::removeTranslator(&japanese);
}

QTEST_MAIN(TestOperations)
#include "tst_operations_e2e.moc"
