// The window's operations against the simulated reader: Info presets the settings, Dump reads
// with the values it was given, the buttons are held while it runs, and the log and the bar tell
// the end: 100% with the time and the average speed, or where a canceled dump stopped.

#include "app/console.h"
#include "app/settings.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "drivers/frame.h"
#include "drivers/worker.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QPushButton *button(TabGui &tab, const char *name) { return tab.findChild<QPushButton *>(QLatin1String(name)); }

// Lets queued signals arrive until no worker runs and nothing is left to deliver.
void settle(TabGui &tab)
{
    QTRY_VERIFY_WITH_TIMEOUT(!tab.busy(), 60000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
} // namespace

class TestOperations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void infoThenDumpAGameBoyCartridge();
    void canceledDumpSaysWhereItStopped();
    void noQuestionFollowsADumpThatDoesNotVerify();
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

    // Dump: buttons held while it runs, then the result, the rule, and idle again.
    const QString path = tmp.filePath("cart.gb");
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QPushButton *info = button(tab, "infoButton"), *dump = button(tab, "dumpButton"),
                *cancel = button(tab, "cancelButton");
    qint64 now = 1000000;
    tab.clock = [&now] { return now; };
    QTest::mouseClick(dump, Qt::LeftButton);
    QVERIFY(!info->isEnabled() && !dump->isEnabled());
    QVERIFY(cancel->isEnabled());
    now += 3000; // the dump takes three seconds by this clock
    settle(tab);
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
    TabGui::saveDialog = {};
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 && bar->maximum() == 0x200000, 60000);
    QTest::mouseClick(button(tab, "cancelButton"), Qt::LeftButton);
    settle(tab);

    const QString text = log->toPlainText();
    QVERIFY(text.contains("Dump canceled at image offset 0x"));
    QVERIFY(text.indexOf(">Operation failure.") > text.indexOf("Dump canceled at image offset 0x"));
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
    QTest::mouseClick(button(tab, "dumpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(">Success!"), 60000);
    settle(tab);
    QTest::qWait(200); // a box offered once the window is idle would open by now
    TabGui::saveDialog = {};

    QCOMPARE(boxes, QStringList());
    QVERIFY(!settings->readTwice->isChecked());
    QVERIFY(!QSettings(QSettings::NativeFormat, QSettings::UserScope, "carvex", "carvex").value("dump/readTwice").toBool());
    const QString text = log->toPlainText();
    QVERIFY(text.contains("Global checksum differs"));
    QVERIFY(QFile::exists(tmp.filePath("wrong.txt")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())));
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
        TabGui::saveDialog = {};
        auto *bar = tab->findChild<QProgressBar *>();
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > bar->maximum() / 3 && bar->maximum() > 1, 60000);
        shoot(window, prefix + QStringLiteral("dump"));
        reader.reader().setFaults({});
        settle(*tab);
        shoot(window, prefix + QStringLiteral("done"));
    };
    session(QString());

    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE)));
    QCoreApplication::installTranslator(&japanese);
    session(QStringLiteral("jpn-"));
    QCoreApplication::removeTranslator(&japanese);
}

QTEST_MAIN(TestOperations)
#include "tst_operations_e2e.moc"
