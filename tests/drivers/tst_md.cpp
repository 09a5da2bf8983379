// SPDX-License-Identifier: GPL-3.0-or-later
// The Mega Drive driver end to end through the simulated reader, and the rules every dump
// follows: checked reads, Cancel, atomic saves.

#include "fixtures.h"
#include "harness.h"
#include "tests/freshdata.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "drivers/md/md.h"
#include "sim/catalog.h"
#include "sim/reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <QtTest>

namespace {

sim::Cartridge mdCart(const QByteArray &rom) { return {sim::Console::MegaDrive, sim::Board::Linear, bytes(rom)}; }

// A patterned image of `size` bytes with a header: serial, ROM end (0: the image's last byte).
QByteArray mdImage(int size, quint32 seed, std::uint32_t romEnd = 0, const std::string &serial = "GM T-12345 -00")
{
    std::vector<std::uint8_t> rom = sim::testrom::patterned(std::size_t(size), seed);
    sim::testrom::put_md_header(rom, "CARVEX TEST", serial, romEnd);
    return QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
}

const QString kNoCartridge =
    "No Mega Drive cartridge answers: check that it is seated and that MD/GEN is the console selected.";


// The 16-bit big-endian word sum over [from, to), as the console's checksum counts, written here
// on its own so that it shares nothing with the driver.
quint16 wordSum(const QByteArray &b, int from, int to, int skip = -1)
{
    quint32 sum = 0;
    for (int i = from; i + 1 < to + 1 && i < to; i += 2)
        if (i != skip)
            sum += quint8(b[i]) << 8 | quint8(b[i + 1]);
    return quint16(sum);
}

// A 1 MiB ROM whose two halves are equal and whose header (ROM end 1 MiB) carries a checksum
// that agrees over the whole 1 MiB: a word in the first half, and its copy, is chosen so that
// the sum comes out at the stored value.
QByteArray mdEqualHalves(bool checksumRight)
{
    QByteArray half = mdImage(0x80000, 21, 0xFFFFF);
    // Over 1 MiB: the header words once more (the second half's copy) and the rest twice.
    auto total = [&] {
        return quint16(wordSum(half, 0x200, 0x80000) * 2 + wordSum(half, 0, 0x200, 0x18E) +
                       (quint8(half[0x18E]) << 8 | quint8(half[0x18F])));
    };
    const quint16 stored = quint16(quint8(half[0x18E]) << 8 | quint8(half[0x18F]));
    if (((total() - stored) & 1) != 0)
        half[0x1FF] = char(half[0x1FF] ^ 1); // a blank of the region field: the sum becomes even
    const quint16 need = quint16((stored - total()) & 0xFFFF) / 2; // added twice
    const quint16 w = quint16((quint8(half[0x1000]) << 8 | quint8(half[0x1001])) + need);
    half[0x1000] = char(w >> 8);
    half[0x1001] = char(w & 0xFF);
    if (!checksumRight) // a data byte in both halves: the sum moves by twice its change
        half[0x2001] = char(half[0x2001] ^ 0x10);
    return half + half;
}

} // namespace
Q_DECLARE_METATYPE(sim::Board)

class TestMd : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    // Every test meets its cartridge for the first time: no earlier dump of it is on record.
    void init() { fresh_data_home(); }
    void identify_data();
    void identify();
    void identifyFromTheHeader_data();
    void identifyFromTheHeader();
    void headerLines();
    void probeSizes_data();
    void probeSizes();
    void dumpPutsTheReaderInMegaDriveModeFirst_data();
    void dumpPutsTheReaderInMegaDriveModeFirst();
    void checksums_data();
    void checksums();
    void realImagesEndToEnd();
    void dumpReadsChunksAndSavesTheImage();
    void aLargerDumpIsOfferedOnlyAtASizeACartridgeHas_data();
    void aLargerDumpIsOfferedOnlyAtASizeACartridgeHas();
    void cancelIsClearedForTheNextRun();
    void imageTooLargeForMemoryEndsCleanly();
    void sizesEndToEnd_data();
    void sizesEndToEnd();
    void flakyIdentifyNeverGivesAWrongSize();
};

void TestMd::identify_data()
{
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<int>("which"); // which table the test installs

    QTest::newRow("hit") << QStringList{"--MD/GENS Cartridge information--", "Title: Sample Quest (Jpn)",
                                        "Year: 199?", "Publisher: Velko", "Alt Title: サンプル",
                                        "Size: 512KB"}
                         << QStringList{"rom 524288"} << 0;
    QTest::newRow("key twice: the first record wins")
        << QStringList{"--MD/GENS Cartridge information--", "Title: First", "Year: 1990", "Publisher: A",
                       "Alt Title: ", "Size: 1024KB"}
        << QStringList{"rom 1048576"} << 1;
    QTest::newRow("size no option carries")
        << QStringList{"--MD/GENS Cartridge information--", "Title: Odd", "Year: 1994", "Publisher: B",
                       "Alt Title: ", "Size: 991KB"}
        << QStringList{"rom 1015094"} << 2;
    // No row, and the block holds no "SEGA" system text: garbage, not a cartridge.
    QTest::newRow("miss, no header: no cartridge answers") << QStringList{kNoCartridge} << QStringList{} << 3;
}

void TestMd::identify()
{
    QFETCH(QStringList, expected);
    QFETCH(QStringList, presets);
    QFETCH(int, which);

    const QByteArray rom = pattern(0x80000, 7);
    const quint32 key = crcOf(rom.left(0x2000));
    const MdRecord tables[4][2] = {
        {{"Other", "1991", "X", "", 0x20000, key ^ 1}, {"Sample Quest (Jpn)", "199?", "Velko", "サンプル", 0x80000, key}},
        {{"First", "1990", "A", "", 0x100000, key}, {"Second", "1991", "B", "", 0x200000, key}},
        {{"Odd", "1994", "B", "", 1015094, key}, {"Other", "1991", "X", "", 0x20000, key ^ 1}},
        {{"Other", "1991", "X", "", 0x20000, key ^ 1}, {"Other 2", "1992", "X", "", 0x40000, key + 1}},
    };

    sim::ScopedSimReader s(mdCart(rom));
    mdThreadInfo worker;
    worker.databases.md = {tables[which], 2};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());

    // One console start command, then the identification block at window offset 0, twice.
    const auto events = s.reader().events();
    QCOMPARE(int(events.size()), 3);
    QCOMPARE(events[0].kind, sim::Event::Command);
    QCOMPARE(events[0].word(), std::uint16_t(0x0113));
    for (int i : {1, 2}) {
        QCOMPARE(events[i].kind, sim::Event::Read);
        QCOMPARE(events[i].offset, 0u);
        QCOMPARE(events[i].length, 0x2000u);
    }
}


// Not in the database: the header's fields, and the ROM size from its ROM end as the cartridge
// confirms it; then a dump with what Info proposed gives the image. Garbage is no cartridge.
void TestMd::identifyFromTheHeader_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("size"); // proposed; 0: no cartridge answers

    // SGDK leaves the ROM end at 1 MiB and pads the image to 128 KiB with zeros.
    QByteArray sgdk = pattern(0x18000, 3) + QByteArray(0x8000, '\0');
    {
        std::vector<std::uint8_t> rom = bytes(sgdk);
        sim::testrom::put_md_header(rom, "SAMPLE PROGRAM", "GM 00000000-00", 0xFFFFF);
        sgdk = QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    }
    // A ROM whose last 36 KiB are erased, its header's end at its end.
    QByteArray erased = pattern(0x40000, 4);
    erased.replace(0x37000, 0x9000, QByteArray(0x9000, '\xFF'));
    {
        std::vector<std::uint8_t> rom = bytes(erased);
        sim::testrom::put_md_header(rom, "ERASED TAIL", "GM T-12345 -00");
        erased = QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    }
    for (sim::Board board : {sim::Board::MdMirrored, sim::Board::Linear}) {
        const char *b = board == sim::Board::Linear ? "open bus past the ROM" : "ROM repeats";
        QTest::addRow("512 KiB, header to its end (%s)", b) << board << mdImage(0x80000, 1) << 0x80000;
        QTest::addRow("SGDK: 128 KiB, header says 1 MiB (%s)", b) << board << sgdk << 0x20000;
        QTest::addRow("1.5 MiB (%s)", b) << board << mdImage(0x180000, 2) << 0x180000;
        QTest::addRow("256 KiB with an erased tail (%s)", b) << board << erased << 0x40000;
        QTest::addRow("64 KiB (%s)", b) << board << mdImage(0x10000, 5) << 0x10000;
        QTest::addRow("header range unusable: the cartridge decides (%s)", b) << board << mdImage(0x40000, 6, 0x100)
                                                                            << 0x40000;
        QTest::addRow("all 0xFF (%s)", b) << board << QByteArray(0x20000, '\xFF') << 0;
        QTest::addRow("all 0x00 (%s)", b) << board << QByteArray(0x20000, '\0') << 0;
        QTest::addRow("no SEGA system text (%s)", b) << board << mdImage(0x20000, 7, 0, "GM T-12345 -00").replace(0x100, 4, "SAGE")
                                                   << 0;
    }
}

void TestMd::identifyFromTheHeader()
{
    QFETCH(sim::Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(int, size);

    sim::ScopedSimReader s({sim::Console::MegaDrive, board, bytes(rom)});
    const InfoThenDump r = infoThenDump(md_console(), tmp.filePath(QTest::currentDataTag()));
    if (size == 0) {
        QCOMPARE(r.info.log, kDeviceLines + QStringList{kNoCartridge});
        QVERIFY(r.info.presets.isEmpty());
        return;
    }
    QCOMPARE(r.info.presets, QStringList{QString("rom %1").arg(size)});
    QVERIFY2(r.info.logged(QString("Size: %1KB").arg(size >> 10)), qPrintable(r.info.log.join(" | ")));
    QCOMPARE(r.dump.errors, QVector<int>{1});
    QCOMPARE(r.file.size(), rom.size());
    QVERIFY(r.file == rom);
    // The probe wrote nothing into the cartridge space and left the reader in Mega Drive mode.
    for (const sim::Event &e : s.reader().events())
        QVERIFY(e.kind == sim::Event::Read || e.word() == cmd::start(kConsoleMd));
}

// Every field of the header, and the probable name the software lists give its serial.
void TestMd::headerLines()
{
    const QByteArray rom = mdImage(0x80000, 9, 0, "GM MK-1401 -00");
    const SerialRecord serials[] = {{"MK-1400", "Other", "1990", "Sega"},
                                    {"MK-1401", "688 Attack Sub (Europe, USA)", "1990", "Sega"}};
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::MdMirrored, bytes(rom)});
    mdThreadInfo worker;
    worker.databases.md = {};
    worker.databases.mdSerials = {serials, 2};
    const WorkerRun run = runWorker(worker);
    const QString checksum = QString("%1").arg(quint8(rom[0x18E]) << 8 | quint8(rom[0x18F]), 4, 16, QChar('0'));
    const QStringList expected = kDeviceLines + QStringList{"--MD/GENS Cartridge information--",
                                                            "System: SEGA MEGA DRIVE",
                                                            "Domestic name: CARVEX TEST",
                                                            "Overseas name: CARVEX TEST",
                                                            "Serial: GM MK-1401 -00",
                                                            "Header checksum: 0x" + checksum,
                                                            "ROM range: 0x000000-0x07ffff",
                                                            "Region: JUE",
                                                            "Probably: 688 Attack Sub (Europe, USA) (1990, Sega)",
                                                            "Size: 512KB"};
    QCOMPARE(run.log, expected);
    QCOMPARE(run.presets, QStringList{"rom 524288"});
}

// The size rule on its own: the header where the cartridge confirms it, else what it shows.
void TestMd::probeSizes_data()
{
    QTest::addColumn<uint>("header");
    QTest::addColumn<uint>("mirrorAt");
    QTest::addColumn<uint>("dataEnd");
    QTest::addColumn<uint>("size");

    QTest::newRow("header confirmed by the repeat") << 0x80000u << 0x80000u << 0x80000u << 0x80000u;
    QTest::newRow("header past the repeat: the repeat") << 0x100000u << 0x20000u << 0x20000u << 0x20000u;
    // Halves equal, or a mirror: the header's size is read, and the dump's size check decides.
    QTest::newRow("header twice the repeat: the header") << 0x100000u << 0x80000u << 0x80000u << 0x100000u;
    QTest::newRow("erased tail in a power of two") << 0u << 0x40000u << 0x37000u << 0x40000u;
    QTest::newRow("no repeat: data on a 128 KiB boundary short of the header") << 0x100000u << 0u << 0x20000u << 0x20000u;
    QTest::newRow("no repeat: erased tail before the header's end") << 0x40000u << 0u << 0x37000u << 0x40000u;
    QTest::newRow("header short of the data") << 0x20000u << 0u << 0x40000u << 0x40000u;
    QTest::newRow("no header, no repeat: the data's end, at a chip's end") << 0u << 0u << 0x12345u << 0x20000u;
    QTest::newRow("a header past the bus is no size") << 0x800000u << 0u << 0x7FFFFu << 0x80000u;
}

void TestMd::probeSizes()
{
    QFETCH(uint, header);
    QFETCH(uint, mirrorAt);
    QFETCH(uint, dataEnd);
    QFETCH(uint, size);
    MdProbe p;
    p.headerSize = header;
    p.mirrorAt = mirrorAt;
    p.dataEnd = dataEnd;
    QCOMPARE(md_rom_size(p), std::uint32_t(size));
}

void TestMd::dumpPutsTheReaderInMegaDriveModeFirst_data()
{
    QTest::addColumn<bool>("otherConsoleFirst");
    QTest::newRow("MD Info, GB Info, MD Dump") << true;
    QTest::newRow("a fresh reader, MD Dump alone") << false;
}

// A dump no longer relies on an earlier Info of its own console: the reader shows a cartridge
// only in that console's mode, and a Game Boy Info in between leaves it in Game Boy mode.
void TestMd::dumpPutsTheReaderInMegaDriveModeFirst()
{
    QFETCH(bool, otherConsoleFirst);
    const QByteArray rom = mdImage(0x40000, 11);
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::MdMirrored, bytes(rom)});
    if (otherConsoleFirst) {
        mdThreadInfo md;
        QVERIFY(runWorker(md).logged("Size: 256KB"));
        gbcThreadInfo gb;
        runWorker(gb);
        QCOMPARE(s.reader().mode().value_or(sim::Console::MegaDrive), sim::Console::GameBoy);
    }
    mdThreadDump worker;
    worker.fileName = tmp.filePath(otherConsoleFirst ? "after-gb.md" : "fresh.md");
    worker.romSize = rom.size();
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.errors, QVector<int>{1});
    QVERIFY(fileBytes(worker.fileName) == rom);
}

void TestMd::checksums_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("agrees");

    const QByteArray good = mdImage(0x40000, 12);
    QByteArray wrong = good;
    wrong[0x18F] = char(wrong[0x18F] ^ 0x01);
    QByteArray changed = good;
    changed[0x3FFFE] = char(changed[0x3FFFE] + 1);
    QTest::newRow("the header's checksum") << good << 1 << true;
    QTest::newRow("a wrong stored checksum") << wrong << 1 << false;
    QTest::newRow("a byte of the ROM changed") << changed << 1 << false;
    QTest::newRow("the sum stops at the header's ROM end") << mdImage(0x40000, 13, 0x1FFFF) + QByteArray(4, 'x') << 1 << true;
    QTest::newRow("no SEGA header: nothing checked") << pattern(0x20000, 1) << 0 << true;
    QTest::newRow("too short for a header") << QByteArray(0x100, 'S') << 0 << true;
}

void TestMd::checksums()
{
    QFETCH(QByteArray, image);
    QFETCH(int, entries);
    QFETCH(bool, agrees);
    const auto checks = md_console().driver.checkImage(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                                       std::size_t(image.size()));
    QCOMPARE(int(checks.size()), entries);
    if (entries) {
        QCOMPARE(QString(checks[0].name), QString("header checksum"));
        QCOMPARE(checks[0].agrees(), agrees);
        QCOMPARE(checks[0].stored, std::uint32_t(quint8(image[0x18E]) << 8 | quint8(image[0x18F])));
    }
}

// The real images as their authors built them, on both kinds of board: Info, then Dump with what
// it proposed, gives the image bit for bit. Their stored checksums are known not to match.
void TestMd::realImagesEndToEnd()
{
    const QDir dir(qEnvironmentVariable("CARVEX_SHARED") + "/roms/md");
    const QStringList files = dir.entryList({"*.bin", "*.md", "*.gen"}, QDir::Files, QDir::Name);
    if (qEnvironmentVariableIsEmpty("CARVEX_SHARED") || files.isEmpty())
        QSKIP("No real Mega Drive images: the shared roms/md folder (CARVEX_SHARED) is absent.");
    for (const QString &name : files) {
        const QByteArray image = fileBytes(dir.filePath(name));
        for (sim::Board board : {sim::Board::MdMirrored, sim::Board::Linear}) {
            sim::ScopedSimReader s({sim::Console::MegaDrive, board, bytes(image)});
            const InfoThenDump r = infoThenDump(md_console(), tmp.filePath(name));
            QVERIFY2(r.info.logged("System: SEGA MEGA DRIVE"), qPrintable(name));
            QCOMPARE(r.dump.errors, QVector<int>{1});
            QVERIFY2(r.file == image, qPrintable(QString("%1 on %2").arg(name, sim::board_name(board))));
        }
        const auto checks = md_check_image(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                           std::size_t(image.size()));
        QCOMPARE(int(checks.size()), 1);
        QVERIFY2(!checks[0].agrees(), qPrintable(name));
    }
}

void TestMd::dumpReadsChunksAndSavesTheImage()
{
    // A 512 KiB image whose CRC-32 has a leading zero digit, so the line shows it without one.
    QByteArray rom = pattern(0x80000, 11);
    for (int i = 0; (crcOf(rom) >> 28) != 0; ++i)
        rom[0x7FFFF] = char(i);
    const quint32 crc = crcOf(rom);

    sim::ScopedSimReader s(mdCart(rom));
    mdThreadDump worker;
    worker.fileName = tmp.filePath("game.md");
    worker.romSize = 0x80000;
    worker.singleRead = true; // one pass: what a read shows of its progress
    const WorkerRun run = runWorker(worker);

    const QVector<QPair<int, int>> progress = {{1, 524288}, {0, 524288}, {131072, 524288}, {262144, 524288},
                                               {393216, 524288}, {1, 1}};
    QCOMPARE(run.progress, progress);
    QCOMPARE(run.errors, QVector<int>{1});
    QVERIFY(run.logged("Save file success." + worker.fileName));
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crc, 16)));
    QCOMPARE(QString::number(crc, 16).size(), 7);
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crc);

    // The console start command, then four reads of 128 KiB at their own offsets.
    const auto events = s.reader().events();
    QCOMPARE(int(events.size()), 5);
    QCOMPARE(events[0].kind, sim::Event::Command);
    QCOMPARE(events[0].word(), std::uint16_t(0x0113));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(events[i + 1].kind, sim::Event::Read);
        QCOMPARE(events[i + 1].offset, std::uint32_t(i * 0x20000));
        QCOMPARE(events[i + 1].length, 0x20000u);
    }
}



// A dump read short of what the header says is offered again at that size, but never at a size
// past every Mega Drive cartridge (5 MB): the header is mistaken there, and the offer would be
// of a size the settings do not even carry.
void TestMd::aLargerDumpIsOfferedOnlyAtASizeACartridgeHas_data()
{
    QTest::addColumn<quint32>("romEnd");  // the header's last ROM address
    QTest::addColumn<quint32>("offered"); // 0: no offer
    QTest::newRow("the header says 256 KB") << 0x3FFFFu << 0x40000u;
    QTest::newRow("the header says 8 MB, more than any cartridge") << 0x7FFFFFu << 0u;
}

void TestMd::aLargerDumpIsOfferedOnlyAtASizeACartridgeHas()
{
    QFETCH(quint32, romEnd);
    QFETCH(quint32, offered);
    std::vector<std::uint8_t> rom = sim::testrom::patterned(0x40000, 12);
    sim::testrom::put_md_header(rom, "LARGER MD", "GM T-00001 -00", romEnd);
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, rom});
    mdThreadDump worker;
    worker.fileName = tmp.filePath("short.md");
    worker.romSize = 0x20000;
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(run.results.size(), 1);
    const SizeClaim longer = run.results[0].longer;
    QCOMPARE(longer.size, std::uint32_t(offered));
    if (offered)
        QCOMPARE(longer.source, SizeSource::Header);
}

void TestMd::cancelIsClearedForTheNextRun()
{
    const QByteArray rom = pattern(0x40000, 9);
    sim::ScopedSimReader s(mdCart(rom));
    mdThreadDump worker;
    worker.fileName = tmp.filePath("again.md");
    worker.romSize = 0x40000;
    worker.canceled(); // pressed while nothing ran
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
}

void TestMd::imageTooLargeForMemoryEndsCleanly()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit this test sets");
#else
    // Room for the program and a thread, not for a 2 GiB image.
    struct rlimit before;
    QVERIFY(::getrlimit(RLIMIT_AS, &before) == 0);
    QFile status("/proc/self/status");
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray vm = status.readAll();
    const int at = vm.indexOf("VmSize:");
    QVERIFY(at >= 0);
    const rlim_t used = rlim_t(vm.mid(at + 7, vm.indexOf('\n', at) - at - 7).trimmed().split(' ').first().toULongLong()) << 10;
    struct rlimit tight = before;
    tight.rlim_cur = used + (512u << 20);

    sim::ScopedSimReader s(mdCart(pattern(0x20000, 2)));
    mdThreadDump worker;
    worker.fileName = tmp.filePath("huge.md");
    worker.romSize = 0x7FFE0000;
    QVERIFY(::setrlimit(RLIMIT_AS, &tight) == 0);
    const WorkerRun run = runWorker(worker);
    ::setrlimit(RLIMIT_AS, &before);

    QCOMPARE(run.errors, QVector<int>{0});
    QCOMPARE(run.log.last(), QString("Not enough memory for a 2097024 KB image: the dump stopped and no file was written."));
    QVERIFY(!QFile::exists(worker.fileName));
#endif
}

// Info, then Dump with what it proposed and nothing set by hand: the exact image, or, where the
// cartridge gives no way to know, an image that says so and is not called verified or consistent.
void TestMd::sizesEndToEnd_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("said"); // a line the dump logs; empty: none asked
    QTest::addColumn<bool>("consistent");
    QTest::addColumn<int>("result"); // 1 saved, 2 saved with the size in doubt

    const QByteArray halves = mdEqualHalves(true);
    QVERIFY(halves.left(0x80000) == halves.mid(0x80000));
    QTest::newRow("1 MiB whose halves are equal, header and checksum say 1 MiB")
        << sim::Board::MdMirrored << halves << halves << QString() << true << 1;
    // A mirror and a ROM that holds itself twice read alike: nothing is cut, and the doubt is said.
    const QByteArray wrongSum = mdEqualHalves(false);
    QTest::newRow("halves equal, checksum wrong: nothing cut, the doubt named")
        << sim::Board::MdMirrored << wrongSum << wrongSum
        << "The ROM holds 512 KB or 1 MB: the image repeats from 512 KB on, and no checksum tells a mirror from a ROM "
           "that holds itself twice. 1 MB were saved, which holds both; a reference list entry, or the ROM size "
           "given by hand, would decide."
        << false << 2;
    // 8 MiB is more than the cartridge's bus shows: no claim, and the checksum covers the image.
    const QByteArray claims8 = mdImage(0x80000, 22, 0x7FFFFF);
    for (sim::Board board : {sim::Board::Linear, sim::Board::MdMirrored})
        QTest::addRow("header says 8 MiB on a 512 KiB cartridge (%s)", sim::board_name(board))
            << board << claims8 << claims8 << QString() << true << 1;
    const QByteArray m1 = mdImage(0x100000, 23);
    for (sim::Board board : {sim::Board::Linear, sim::Board::MdMirrored})
        QTest::addRow("1 MiB, header to its end (%s)", sim::board_name(board)) << board << m1 << m1 << QString() << true << 1;
    const QByteArray odd = mdImage(0x140000, 24);
    QTest::newRow("1280 KiB on a board that does not mirror") << sim::Board::Linear << odd << odd << QString() << true << 1;
}

void TestMd::sizesEndToEnd()
{
    QFETCH(sim::Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(QByteArray, saved);
    QFETCH(QString, said);
    QFETCH(bool, consistent);
    QFETCH(int, result);

    sim::ScopedSimReader s({sim::Console::MegaDrive, board, bytes(rom)});
    const InfoThenDump r = infoThenDump(md_console(), tmp.filePath("sizes.md"), [](InfoThread &w) {
        w.databases.md = {};
    });
    const QString log = r.info.log.join('\n') + "\n---\n" + r.dump.log.join('\n');
    QCOMPARE(r.dump.errors, QVector<int>{result});
    QVERIFY2(r.file == saved, qPrintable(QString("%1 bytes saved\n").arg(r.file.size()) + log));
    if (!said.isEmpty())
        QVERIFY2(r.dump.logged(said), qPrintable(log));
    const bool calledConsistent =
        r.dump.logged("Verdict: not in the reference list, but the cartridge's own checksums agree.");
    QVERIFY2(calledConsistent == consistent, qPrintable(log));
    QVERIFY(!r.dump.logged("Verdict: verified against the reference list."));
}

// Dirty contacts during identify: a few hundred seeded runs at a rate that hits some probe
// reads give the right size or no size, never a wrong one.
void TestMd::flakyIdentifyNeverGivesAWrongSize()
{
    const QByteArray rom = mdImage(0x100000, 25);
    FlakyTally both;
    for (sim::Board board : {sim::Board::MdMirrored, sim::Board::Linear}) {
        const FlakyTally t = flakyIdentify<mdThreadInfo>({sim::Console::MegaDrive, board, bytes(rom)}, 150, 0.05, 0.001,
                                                         rom.size(), -1, [](mdThreadInfo &w) { w.databases.md = {}; });
        QVERIFY2(t.wrong.isEmpty(), qPrintable(t.wrong));
        both.right += t.right;
        both.unknown += t.unknown;
    }
    QVERIFY2(both.fault().isEmpty(), qPrintable(both.fault()));
}

QTEST_GUILESS_MAIN(TestMd)
#include "tst_md.moc"
