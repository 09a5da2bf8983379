// The window's operations against the simulated reader: Info presets the settings, Dump reads
// with the values it was given, the buttons are held while it runs, and the log tells the end.

#include "app/console.h"
#include "app/settings.h"
#include "app/tabgui.h"
#include "drivers/frame.h"
#include "drivers/worker.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QPushButton *button(TabGui &tab, const QString &text)
{
    for (QPushButton *b : tab.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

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
    void infoThenDumpAGameBoyCartridge();
};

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
    QTest::mouseClick(button(tab, "Info"), Qt::LeftButton);
    settle(tab);
    QCOMPARE(settings->mmcType, 4);      // MBC5
    QCOMPARE(settings->romSize, 0x80000); // 512KB
    QVERIFY(log->toPlainText().contains("Title: E2E CART"));
    QVERIFY(log->toPlainText().contains("ROM SIZE: 512 KB"));

    // Dump: buttons held while it runs, then the result, the rule, and idle again.
    const QString path = tmp.filePath("cart.gb");
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    QPushButton *info = button(tab, "Info"), *dump = button(tab, "Dump"), *cancel = button(tab, "Cancel");
    QTest::mouseClick(dump, Qt::LeftButton);
    QVERIFY(!info->isEnabled() && !dump->isEnabled());
    QVERIFY(cancel->isEnabled());
    settle(tab);
    TabGui::saveDialog = {};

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

QTEST_MAIN(TestOperations)
#include "tst_operations_e2e.moc"
