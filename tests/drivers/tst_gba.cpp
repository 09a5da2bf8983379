// SPDX-License-Identifier: GPL-3.0-or-later
// The Game Boy Advance driver: identify by game code and dump through the set-address command,
// through the simulated reader.

#include "fixtures.h"
#include "harness.h"
#include "tests/freshdata.h"

#include "drivers/frame.h"
#include "drivers/gba/gba.h"
#include "sim/reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kLogo = QByteArray::fromHex(
    "24ffae51699aa2213d84820a84e409ad11248b98c0817f21a352be199309ce2010464a4af82731ec58c7e833"
    "82e3cebf85f4df94ce4b09c194568ac01372a7fc9f844d73a3ca9a615897a327fc039876231dc7610304ae56"
    "bf38840040a70efdff52fe036f9530f197fbc08560d68025a963be03014e38e2f9a234ffbb3e0344780090cb"
    "88113a9465c07c6387f03cafd625e48b380aac7221d4f807");

// A 64 KiB image (or `size`) with the given game code (four bytes, zeros allowed) and a valid or
// a broken logo.
QByteArray gbaImage(const QByteArray &code, bool logoOk = true, int size = 0x10000)
{
    QByteArray rom = pattern(size, 5);
    rom.replace(0x04, kLogo.size(), kLogo);
    if (!logoOk)
        rom[0x9F] = char(rom[0x9F] ^ 1);
    rom.replace(0xAC, 4, code);
    rom.replace(0xA0, 12, QByteArray("CARVEX TEST\0", 12));
    rom.replace(0xB0, 2, "01");
    rom[0xB2] = char(0x96);
    rom[0xBC] = char(0x00);
    quint8 c = 0;
    for (int i = 0xA0; i <= 0xBC; ++i)
        c = quint8(c - quint8(rom[i]));
    rom[0xBD] = char(c - 0x19);
    return rom;
}

// What the header path shows for a gbaImage() of 64 KiB.
QStringList headerBlock(const QString &code)
{
    return {"--GBA Cartridge information--", "Title: CARVEX TEST", "Game code: " + code, "Maker: 01", "Version: 0",
            "The game code is in no list: the ROM size comes from reading the cartridge, its save memory is not "
            "known.",
            "ROM SIZE: 64Kbytes"};
}

const QString kNoCartridge =
    "No Game Boy Advance cartridge answers: check that it is seated and that GBA is the console selected.";

sim::Cartridge gbaCart(const QByteArray &rom) { return {sim::Console::GameBoyAdvance, sim::Board::Linear, bytes(rom)}; }

// One database for every identify case; each case's game code picks its records.
const GbaRecord kRecords[] = {
    {u"Alpha Quest", u"2001", u"Maker A", u"AGB-AAQE-USA", 8388608, GbaSaveType::Sram},
    {u"ブラボー", u"2002", u"Maker B", u"AGB-BRVJ-JPN", 16777216, GbaSaveType::None},
    {u"Charlie", u"2003", u"Maker C", u"AGB-CHRE-USA", 33554432, GbaSaveType::Eeprom64k},
    {u"Delta", u"2004", u"Maker D", u"AGB-DLTP-EUR", 8388608, GbaSaveType::Flash1m},
    {u"Echo", u"200?", u"Maker E", u"AGB-ECHE-USA", 4194304, GbaSaveType::Eeprom},
    {u"Twin (Jpn)", u"2005", u"Maker T", u"AGB-TWNJ-JPN", 8388608, GbaSaveType::Sram},
    {u"Twin (USA)", u"2005", u"Maker T", u"AGB-TWNE-USA, AGB-TWNJ-JPN (Rev 1)", 16777216, GbaSaveType::Flash512},
    {u"No Size", u"2006", u"Maker N", u"AGB-NOSE-USA", 0, GbaSaveType::Flash},
};

const QStringList kLogoWarning = {"Can not detect gameboy advance logo.", "Maybe it's not a standard cartridge.",
                                  "\r\n"};

QStringList block(const QString &title, const QString &company, const QString &year, const QString &rom,
                  const QString &ram)
{
    return {"--GBA Cartridge information--", "Title: " + title, "Company: " + company, "Year: " + year,
            "ROM SIZE: " + rom, "RAM SIZE: " + ram};
}

// What a cartridge of `rom` answers at ROM offset `at`: the ROM, then the bus's address pattern;
// a flash board that `repeats` shows the ROM again instead.
std::vector<std::uint8_t> shownAt(const QByteArray &rom, bool repeats, std::uint32_t at, std::size_t length)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t a = at; a < at + length; ++a)
        out.push_back(a < std::uint32_t(rom.size()) ? std::uint8_t(rom[int(a)])
                      : repeats                        ? std::uint8_t(rom[int(a % std::uint32_t(rom.size()))])
                                                       : gba_open_bus(a));
    return out;
}

// The analysis fed with what such a cartridge shows; the sample numbered `disagreeAt` gives two
// readings that differ.
GbaAnalysis analyseCartridge(const QByteArray &rom, bool repeats, int disagreeAt)
{
    GbaProbe p;
    p.headerRead = p.headerAgreed = true;
    p.header = bytes(rom.left(int(kGbaHeaderRead)));
    const Table<GbaRecord> records{kRecords, std::size(kRecords)};
    GbaAnalysis a = gba_analyse(p, records);
    for (int n = 0; n < 1000 && a.size.kind == GbaSizeStep::Need; ++n) {
        p.samples.push_back({a.size.at, shownAt(rom, repeats, a.size.at, a.size.length), n != disagreeAt});
        a = gba_analyse(p, records);
    }
    return a;
}

} // namespace

class TestGba : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    // Every test meets its cartridge for the first time: no earlier dump of it is on record.
    void init() { fresh_data_home(); }
    void identify_data();
    void identify();
    void identifyWithTheShippedDatabase();
    void dump_data();
    void dump();
    void realImagesEndToEnd();
    void garbageAndNotes_data();
    void garbageAndNotes();
    void probedSizes_data();
    void probedSizes();
    void checksums_data();
    void checksums();
    void gameCodesMatchWhole_data();
    void gameCodesMatchWhole();
    void sizesEndToEnd_data();
    void sizesEndToEnd();
    void emptySlotIsNoCartridge();
    void sizeFromBytes_data();
    void sizeFromBytes();
};

void TestGba::identify_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("logoOk");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<int>("size"); // the cartridge's: the list's size where a list knows it

    QTest::newRow("SRAM") << QByteArray("AAQE") << true
                          << block("Alpha Quest", "Maker A", "2001", "64Mbit", "32Kbytes")
                          << QStringList{"rom 8388608", "ramsize 32768", "ramtype 1"} << 0x800000;
    QTest::newRow("empty save tag") << QByteArray("BRVJ") << true
                                    << block("ブラボー", "Maker B", "2002", "128Mbit", "0 bytes")
                                    << QStringList{"rom 16777216", "ramsize 0", "ramtype 0"} << 0x1000000;
    QTest::newRow("gba_eeprom_64k") << QByteArray("CHRE") << true
                                    << block("Charlie", "Maker C", "2003", "256Mbit", "8Kbytes")
                                    << QStringList{"rom 33554432", "ramsize 8192", "ramtype 3"} << 0x2000000;
    QTest::newRow("gba_flash_1m") << QByteArray("DLTP") << true
                                  << block("Delta", "Maker D", "2004", "64Mbit", "128Kbytes")
                                  << QStringList{"rom 8388608", "ramsize 131072", "ramtype 2"} << 0x800000;
    QTest::newRow("gba_eeprom, a 4 MiB record") << QByteArray("ECHE") << true
                                                << block("Echo", "Maker E", "200?", "32Mbit", "512 bytes")
                                                << QStringList{"rom 4194304", "ramsize 512", "ramtype 3"} << 0x400000;
    QTest::newRow("logo mismatch: still looked up")
        << QByteArray("AAQE") << false
        << kLogoWarning + block("Alpha Quest", "Maker A", "2001", "64Mbit", "32Kbytes")
        << QStringList{"rom 8388608", "ramsize 32768", "ramtype 1"} << 0x800000;
    QTest::newRow("code in two records: two blocks, the second's settings last")
        << QByteArray("TWNJ") << true
        << block("Twin (Jpn)", "Maker T", "2005", "64Mbit", "32Kbytes") +
               block("Twin (USA)", "Maker T", "2005", "128Mbit", "64Kbytes")
        << QStringList{"rom 8388608", "ramsize 32768", "ramtype 1", "rom 16777216", "ramsize 65536", "ramtype 2"} << 0x1000000;
    QTest::newRow("record without a ROM size") << QByteArray("NOSE") << true
                                               << block("No Size", "Maker N", "2006", "0Mbit", "64Kbytes") +
                                                      kNotDetected
                                               << QStringList{"rom 0", "ramsize 65536", "ramtype 2"} << 0x10000;
    // In no record: the header's own fields, and the ROM size read from the cartridge.
    QTest::newRow("code in no record") << QByteArray("ZZZZ") << true << headerBlock("ZZZZ") << QStringList{"rom 65536"} << 0x10000;
    QTest::newRow("codes are case-sensitive") << QByteArray("aaqe") << true << headerBlock("aaqe")
                                              << QStringList{"rom 65536"} << 0x10000;
    // "GB" occurs in every serial list ("AGB-..."): a code cut short by a zero is no code.
    QTest::newRow("short game code") << QByteArray("GB\0\0", 4) << true << headerBlock("GB") << QStringList{"rom 65536"} << 0x10000;
    QTest::newRow("empty game code") << QByteArray("\0AQE", 4) << true << headerBlock("") << QStringList{"rom 65536"} << 0x10000;
}

void TestGba::identify()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, logoOk);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, presets);
    QFETCH(int, size);

    sim::ScopedSimReader s(gbaCart(gbaImage(code, logoOk, size)));
    gbaThreadInfo worker;
    worker.databases.gba = {kRecords, std::size(kRecords)};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());

    // Handheld select, console start, then twice set-address 0 and 1 KiB at window offset 0
    // (then the reads that find the ROM's end).
    const auto events = s.reader().events();
    QVERIFY(events.size() >= 6);
    QCOMPARE(events[0].word(), std::uint16_t(0x03F0));
    QCOMPARE(events[1].word(), std::uint16_t(0x0103));
    for (int i : {2, 4}) {
        QCOMPARE(events[i].word(), std::uint16_t(0x0603));
        QCOMPARE(events[i].sector.getLe(3, 1), 0u);
        QCOMPARE(events[i].sector.getLe(4, 4), 0u);
        QCOMPARE(events[i + 1].kind, sim::Event::Read);
        QCOMPARE(events[i + 1].offset, 0u);
        QCOMPARE(events[i + 1].length, 0x400u);
    }
}

// A game code from the shipped database: the run logs that record's texts as generated.
void TestGba::identifyWithTheShippedDatabase()
{
    sim::ScopedSimReader s(gbaCart(gbaImage("BJBJ", true, 0x800000)));
    gbaThreadInfo worker; // the shipped rows
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + block("007 - Everything or Nothing (Japan)", "Electronic Arts", "2003",
                                           "64Mbit", "512 bytes"));
    QCOMPARE(run.presets, (QStringList{"rom 8388608", "ramsize 512", "ramtype 3"}));
}

void TestGba::dump_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("singleRead");
    QTest::newRow("1 MiB, read once as asked") << 0x100000 << true;
    QTest::newRow("1 MiB") << 0x100000 << false;
    QTest::newRow("32 MiB") << 0x2000000 << false;
}

void TestGba::dump()
{
    QFETCH(int, size);
    QFETCH(bool, singleRead);

    // A header whose complement agrees: it counts the header alone, so nothing confirms the
    // image, and it is read a second time unless a single read was asked for.
    const QByteArray rom = gbaImage("DUMP", true, size);
    sim::ScopedSimReader s(gbaCart(rom));
    gbaThreadDump worker;
    worker.fileName = tmp.filePath("game.gba");
    worker.romSize = size;
    worker.singleRead = singleRead;
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{1});
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crcOf(rom), 16)));
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
    // The complement counts the header alone: an unlisted image is not called consistent by it,
    // only by two reads that agree.
    if (singleRead) {
        QVERIFY2(run.logged("Verdict: unverified (not in the reference list; its own checksum does not cover the whole "
                            "image)."),
                 qPrintable(run.log.join('\n')));
        QVERIFY(run.logged("Read once, as asked: the reference list does not confirm the image, and no second read "
                           "shows whether every read was right."));
    } else {
        QVERIFY2(run.logged("Verdict: not in the reference list, and no checksum of the cartridge's own covers the "
                            "image, but two reads agree."),
                 qPrintable(run.log.join('\n')));
        QVERIFY(run.logged("The second read gave the same image: the reads are not at fault."));
    }

    // The whole, the end of every 32 KiB chunk, then done; each pass of a second read again.
    const int chunks = size / 0x8000;
    const int passes = singleRead ? 1 : 2;
    QCOMPARE(run.progress.size(), passes * (chunks + 1) + 1);
    QCOMPARE(run.progress.first(), qMakePair(1, size));
    for (int k = 0; k < chunks; ++k)
        QCOMPARE(run.progress[k + 1], qMakePair((k + 1) * 0x8000, size));
    QCOMPARE(run.progress.last(), qMakePair(1, 1));

    // Handheld select, console start, then per chunk one set-address command and one read.
    const auto events = s.reader().events();
    QCOMPARE(int(events.size()), passes * (2 + 2 * chunks));
    QCOMPARE(events[0].word(), std::uint16_t(0x03F0));
    QCOMPARE(events[1].word(), std::uint16_t(0x0103));
    for (int k = 0; k < chunks; ++k) {
        const sim::Event &set = events[2 + 2 * k], &read = events[3 + 2 * k];
        QCOMPARE(set.word(), std::uint16_t(0x0603));
        QCOMPARE(set.sector.getLe(4, 4), std::uint32_t(k * 0x8000));
        QCOMPARE(read.kind, sim::Event::Read);
        QCOMPARE(read.offset, 0u);
        QCOMPARE(read.length, 0x8000u);
    }
}

// Real test images: their logos pass, and a dump with the smallest ROM size setting that covers
// them (8 Mbit) holds each image at its start.
void TestGba::realImagesEndToEnd()
{
    const QDir dir(qEnvironmentVariable("CARVEX_SHARED") + "/roms/gba");
    const QStringList files = dir.entryList({"*.gba"}, QDir::Files, QDir::Name);
    if (qEnvironmentVariableIsEmpty("CARVEX_SHARED") || files.isEmpty())
        QSKIP("No real Game Boy Advance images: the shared roms/gba folder (CARVEX_SHARED) is absent.");

    for (const QString &name : files) {
        const QByteArray image = fileBytes(dir.filePath(name));
        QVERIFY2(!image.isEmpty() && image.size() <= 0x100000, qPrintable(name));
        sim::ScopedSimReader s(sim::make_cartridge(sim::Console::GameBoyAdvance, bytes(image)));

        gbaThreadInfo info;
        const WorkerRun identified = runWorker(info);
        QVERIFY2(!identified.logged("Can not detect gameboy advance logo."), qPrintable(name));

        gbaThreadDump dumper;
        dumper.fileName = tmp.filePath(name);
        dumper.romSize = 0x100000;
        const WorkerRun dumped = runWorker(dumper);
        QCOMPARE(dumped.errors, QVector<int>{1});
        const QByteArray saved = fileBytes(dumper.fileName);
        QCOMPARE(saved.size(), 0x100000);
        QVERIFY2(crcOf(saved.left(image.size())) == crcOf(image), qPrintable(name));

        // Info, then Dump with the size it found, nothing set by hand: the image bit for bit.
        const InfoThenDump r = infoThenDump(gba_console(), tmp.filePath("identified-" + name));
        QCOMPARE(r.romSize, image.size());
        QVERIFY2(r.file == image, qPrintable(name));
        const auto checks = gba_check_image(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                            std::size_t(image.size()));
        QCOMPARE(int(checks.size()), 1);
        QVERIFY2(checks[0].agrees(), qPrintable(name));
    }
}

void TestGba::garbageAndNotes_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QStringList>("expected");

    QByteArray noFixed = gbaImage("ZZZZ");
    noFixed[0xB2] = char(0x00);
    noFixed[0xBD] = char(noFixed[0xBD] + 0x96); // the complement still right
    QByteArray wrongComplement = gbaImage("ZZZZ");
    const quint8 right = quint8(wrongComplement[0xBD]);
    wrongComplement[0xBD] = char(right ^ 0x01);
    QByteArray noise = pattern(0x10000, 3);
    noise[0xB2] = char(0x00);
    noise[0xBD] = char(noise[0xBD] ^ 0x40);

    QTest::newRow("all 0xFF") << QByteArray(0x10000, '\xFF') << QStringList{kNoCartridge};
    QTest::newRow("all 0x00") << QByteArray(0x10000, '\0') << QStringList{kNoCartridge};
    QTest::newRow("logo, fixed byte and complement all wrong") << noise << QStringList{kNoCartridge};
    QTest::newRow("the fixed byte wrong: a note")
        << noFixed << QStringList{"The header's fixed byte at 0xB2 is not 0x96: the header may be damaged."} + headerBlock("ZZZZ");
    QTest::newRow("the complement wrong: a note")
        << wrongComplement
        << QStringList{QString("The header complement does not match (the header holds 0x%1, its bytes give 0x%2): a real "
                               "console would not start this cartridge (homebrew often leaves it unset).")
                           .arg(right ^ 0x01, 2, 16, QChar('0'))
                           .arg(right, 2, 16, QChar('0'))} +
               headerBlock("ZZZZ");
}

void TestGba::garbageAndNotes()
{
    QFETCH(QByteArray, rom);
    QFETCH(QStringList, expected);
    sim::ScopedSimReader s(gbaCart(rom));
    gbaThreadInfo worker;
    worker.databases.gba = {kRecords, std::size(kRecords)};
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets.isEmpty(), expected.size() == 1);
}

// Past its ROM the cartridge answers with the address pattern: the size found is the image's,
// to the byte, whatever the size.
void TestGba::probedSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("4 KiB") << 0x1000;
    QTest::newRow("8824 bytes") << 8824;
    QTest::newRow("110892 bytes") << 110892;
    QTest::newRow("1 MiB") << 0x100000;
    QTest::newRow("4 MiB + 1 KiB + 2 bytes") << 0x400402;
    QTest::newRow("32 MiB: the whole space") << 0x2000000;
}

void TestGba::probedSizes()
{
    QFETCH(int, size);
    QByteArray rom = gbaImage("ZZZZ");
    rom = rom.left(0x400) + pattern(size, quint32(size)).mid(0x400);
    rom.resize(size);
    sim::ScopedSimReader s(gbaCart(rom));
    const InfoThenDump r = infoThenDump(gba_console(), tmp.filePath(QTest::currentDataTag()),
                                        [](InfoThread &w) { w.databases.gba = {}; });
    QCOMPARE(r.romSize, size);
    QVERIFY(r.file == rom);
}

void TestGba::checksums_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("agrees");
    QByteArray wrong = gbaImage("ZZZZ");
    wrong[0xA3] = char(wrong[0xA3] + 1);
    QTest::newRow("the header's complement") << gbaImage("ZZZZ") << 1 << true;
    QTest::newRow("a title byte changed") << wrong << 1 << false;
    QTest::newRow("too short for a header") << QByteArray(0xBD, 'x') << 0 << true;
    // Known answers, written out by hand: title "KNOWN ANSWER", code "KNAE", maker "01", the
    // fixed 0x96, and the version at 0xBC, the last byte the complement counts.
    QByteArray known(0xC0, '\0');
    known.replace(0xA0, 18, "KNOWN ANSWERKNAE01");
    known[0xB2] = char(0x96);
    known[0xBC] = char(0x03);
    known[0xBD] = char(0x51);
    QTest::newRow("known answer: version 3 at 0xBC") << known << 1 << true;
    QByteArray versionSkipped = known;
    versionSkipped[0xBD] = char(0x54); // what a sum that stops before 0xBC gives
    QTest::newRow("known answer: a complement that leaves 0xBC out") << versionSkipped << 1 << false;
}

void TestGba::checksums()
{
    QFETCH(QByteArray, image);
    QFETCH(int, entries);
    QFETCH(bool, agrees);
    const auto checks = gba_console().driver.checkImage(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                                        std::size_t(image.size()));
    QCOMPARE(int(checks.size()), entries);
    if (entries) {
        QCOMPARE(QString(checks[0].name), QString("header complement"));
        QCOMPARE(checks[0].agrees(), agrees);
    }
}

// A game code matches a whole code of a serial, never a part of the serial text: the common
// placeholder "0000" is no "TAKG-00002", and "AGB-" is in nearly every list.
void TestGba::gameCodesMatchWhole_data()
{
    QTest::addColumn<QString>("serials");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("one serial") << "AGB-BJBE-USA" << QStringList{"BJBE"};
    QTest::newRow("several, with notes") << "AGB-BJBE-USA, AGB-BJBP-EUR (EAX03304096C), AGB-BJBP-EUR-1"
                                         << QStringList{"BJBE", "BJBP"};
    QTest::newRow("no region") << "AGB-BZPP" << QStringList{"BZPP"};
    QTest::newRow("underscore before the region") << "AGB-FDKP_EUR" << QStringList{"FDKP"};
    QTest::newRow("a prefix before AGB") << "DIS-AGB-BE8E-USA" << QStringList{"BE8E"};
    QTest::newRow("a board code, no game code") << "AGS-006" << QStringList{};
    QTest::newRow("a catalogue number") << "TAKG-00002" << QStringList{};
}

void TestGba::gameCodesMatchWhole()
{
    QFETCH(QString, serials);
    QFETCH(QStringList, codes);
    QCOMPARE(gba_serial_codes(serials), codes);

    const std::u16string text = serials.toStdU16String();
    const GbaRecord row = {u"Row", u"2001", u"Maker", text.c_str(), 0x400000, GbaSaveType::Sram};
    for (const QString &code : {QString("0000"), QString("AGB-"), QString("-USA"), QString("GB-B")})
        QVERIFY2(gba_find({&row, 1}, code).empty(), qPrintable(code));
    for (const QString &code : codes)
        QCOMPARE(int(gba_find({&row, 1}, code).size()), 1);
}

// Info, then Dump with what it proposed and nothing set by hand: the exact image.
void TestGba::sizesEndToEnd_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QString>("said"); // an identify line; empty: none asked

    QTest::newRow("unlisted, 110892 bytes") << gbaImage("ZZZZ", true, 110892) << QString();
    QTest::newRow("unlisted, 4 Mbit: no option carries it") << gbaImage("ZZZY", true, 0x80000) << QString();
    QTest::newRow("4 KiB that the list gives as 256 Mbit")
        << gbaImage("CHRE", true, 0x1000)
        << "The list gives 256Mbit, but the cartridge shows the bus's address pattern from 4Kbytes on: the size "
           "read from the cartridge is proposed.";
}

void TestGba::sizesEndToEnd()
{
    QFETCH(QByteArray, rom);
    QFETCH(QString, said);
    sim::ScopedSimReader s(gbaCart(rom));
    const InfoThenDump r = infoThenDump(gba_console(), tmp.filePath("sizes.gba"), [](InfoThread &w) {
        w.databases.gba = {kRecords, std::size(kRecords)};
    });
    const QString log = r.info.log.join('\n') + "\n---\n" + r.dump.log.join('\n');
    QCOMPARE(r.romSize, rom.size());
    QCOMPARE(r.dump.errors, QVector<int>{1});
    QVERIFY2(r.file == rom, qPrintable(log));
    if (!said.isEmpty())
        QVERIFY2(r.info.logged(said), qPrintable(log));
}

// A slot with no cartridge shows the bus's address pattern: identify says there is none, and a
// dump at a size given by hand saves nothing.
void TestGba::emptySlotIsNoCartridge()
{
    sim::ScopedSimReader s(gbaCart(QByteArray()));
    gbaThreadInfo info;
    const WorkerRun identified = runWorker(info);
    QCOMPARE(identified.log, kDeviceLines + QStringList{kNoCartridge});
    QVERIFY(identified.presets.isEmpty());

    gbaThreadDump dump;
    dump.fileName = tmp.filePath("empty.gba");
    dump.romSize = 0x100000;
    dump.keepBlank = true; // an erased cartridge is one repeated byte: this is not
    const WorkerRun run = runWorker(dump);
    QCOMPARE(run.errors, QVector<int>{0});
    QVERIFY(!QFile::exists(dump.fileName));
    QVERIFY2(run.log.last().startsWith("Every byte of the image reads the bus's own address pattern: no cartridge "
                                       "answered."),
             qPrintable(run.log.join('\n')));
}

// The analysis alone, on the bytes a cartridge shows: where the bus's address pattern begins,
// or where a flash board shows its start again; a listed size that the cartridge does not hold.
void TestGba::sizeFromBytes_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<int>("disagreeAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("romSize");

    const int unlisted = int(GbaAnalysis::Unlisted);
    QTest::newRow("homebrew of an odd size") << gbaImage("ZZZZ", true, 0x101234) << false << -1 << unlisted << 0x101234;
    QByteArray padded = gbaImage("ZZZZ", true, 0x100000);
    padded.replace(0xFFF00, 0x100, QByteArray(0x100, char(0xFF)));
    QTest::newRow("padded with 0xFF up to where the pattern shows 0xFFFF")
        << padded << false << -1 << unlisted << 0x100000;
    QTest::newRow("a flash board shows its start again") << gbaImage("ZZZZ", true, 0x400000) << true << -1 << unlisted
                                                         << 0x400000;
    QTest::newRow("listed at 8 MB, shows 1 MB") << gbaImage("AAQE", true, 0x100000) << false << -1
                                                << int(GbaAnalysis::Listed) << 0x100000;
    QTest::newRow("listed at 8 MB, shows 8 MB: the list's size stands")
        << gbaImage("AAQE", true, 0x800000) << false << -1 << int(GbaAnalysis::Listed) << 0;
    QTest::newRow("a sample read differently") << gbaImage("ZZZZ", true, 0x101234) << false << 4 << unlisted << 0;
}

void TestGba::sizeFromBytes()
{
    QFETCH(QByteArray, rom);
    QFETCH(bool, repeats);
    QFETCH(int, disagreeAt);
    QFETCH(int, outcome);
    QFETCH(int, romSize);

    const GbaAnalysis a = analyseCartridge(rom, repeats, disagreeAt);
    QCOMPARE(int(a.outcome), outcome);
    QCOMPARE(a.size.kind, disagreeAt < 0 ? GbaSizeStep::Read : GbaSizeStep::Disagree);
    QCOMPARE(a.romSize, std::uint32_t(romSize));
}

QTEST_GUILESS_MAIN(TestGba)
#include "tst_gba.moc"
