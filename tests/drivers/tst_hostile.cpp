// SPDX-License-Identifier: GPL-3.0-or-later
// Text from a cartridge or the reader never forges a line of its own: a title, a volume label
// or an identity record with line breaks, control characters or bidirectional controls shows
// them as visible placeholders on the line it belongs to.

#include "fixtures.h"
#include "harness.h"

#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "sim/reader.h"

#include <QtTest>

// Checks at two levels that outside text cannot break or reorder a log line. A table gives
// visible_text single strings with the exact result expected. Then a whole Game Boy dump runs
// against a simulated reader whose ROM title, volume label and identity all carry such characters,
// and its log is searched. The strings are planted before the worker runs, since the log is
// examined only afterwards.
class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void visibleText_data();
    void visibleText();
    void deviceTextStaysOnItsLine();
};

void TestHostile::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "SUPER GAME" << "SUPER GAME";
    // A C0 control becomes 0x2400 plus its code, so line feed 0x0A shows as U+240A.
    QTest::newRow("line feed") << "A\nFile CRC: 0x1" << QString("A") + QChar(0x240A) + "File CRC: 0x1";
    QTest::newRow("carriage return and escape") << "\r\x1b[2J" << QString(QChar(0x240D)) + QChar(0x241B) + "[2J";
    // Delete breaks that sum: 0x7F maps to U+2421. C1 controls have no picture character, so the
    // code point is spelled out in brackets.
    QTest::newRow("delete and a C1 control") << QString("x") + QChar(0x7F) + QChar(0x85) << QString("x") + QChar(0x2421) + "[U+0085]";
    QTest::newRow("right-to-left override") << QString("abc") + QChar(0x202E) + "gpj.exe" << "abc[U+202E]gpj.exe";
    QTest::newRow("isolates and marks") << QString(QChar(0x2067)) + QChar(0x200F) << "[U+2067][U+200F]";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << "a[U+2028]b";
    QTest::newRow("Japanese stays") << QString::fromUtf8("テスト") << QString::fromUtf8("テスト");
}

void TestHostile::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(visible_text(text), shown);
}

void TestHostile::deviceTextStaysOnItsLine()
{
    std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000);
    sim::testrom::put_gb_header(rom, "\nFile CRC: 0x1", 0x19);
    sim::ScopedSimReader s({sim::Console::GameBoy, sim::Board::GbMbc5, rom});
    // The three escaped bytes are the UTF-8 form of U+202E, so the label must be decoded before it
    // is filtered.
    s.reader().setLabel(std::string("CARVEX\n") + "\xE2\x80\xAE" + "XEVRAC");
    s.reader().setIdentity("GEN_PCB02\x1b[31m");
    gbcThreadInfo worker;
    const WorkerRun run = runWorker(worker);

    for (const QString &line : run.log) {
        // An entry that is exactly a line break is a blank line and passes.
        QVERIFY2(!line.contains('\n') || line == "\r\n", qPrintable(line));
        QVERIFY2(!line.contains(QChar(0x202E)) && !line.contains(QChar(0x1B)), qPrintable(line));
        QVERIFY2(!line.startsWith("File CRC"), qPrintable(line));
    }
    QVERIFY(run.logged(QString("Driver label: CARVEX") + QChar(0x240A) + "[U+202E]XEVRAC"));
    QVERIFY(run.logged(QString("Device firmware: GEN_PCB02") + QChar(0x241B) + "[31m"));
    // The filter matches substrings, and the loop has ruled out entries starting this way, so the
    // single match has the text further along its line.
    QVERIFY(run.log.filter("File CRC: 0x1").size() == 1);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
