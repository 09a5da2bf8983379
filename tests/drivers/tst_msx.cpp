// The MSX driver end to end through the simulated reader, whose mapper models behave as the
// cartridges' own chips do: identification, the small-image path, the debug read, and the chunk
// readers of every mapper type.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/msx/msx.h"
#include "sim/reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using sim::Board;

// Sets the last four bytes of `block` so that its CRC-32 becomes `target` (the CRC runs
// backwards through the table, whose entries all differ in their top byte).
void forceCrc(QByteArray &block, quint32 target)
{
    quint32 table[256];
    int byTop[256];
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
        byTop[c >> 24] = int(i);
    }
    const int n = block.size() - 4;
    const quint32 before = ~crcOf(block.left(n));
    quint32 reg = ~target;
    for (int k = 0; k < 4; ++k) {
        const int i = byTop[reg >> 24];
        reg = ((reg ^ table[i]) << 8) | quint32(i);
    }
    reg ^= before;
    for (int k = 0; k < 4; ++k)
        block[n + k] = char(reg >> (8 * k));
}

sim::Cartridge msxCart(Board board, const QByteArray &rom)
{
    return {sim::Console::Msx, board, {rom.begin(), rom.end()}};
}

// What the reader was asked, one line per event: "start 0114", "w 6000 3", "r 4000 4000".
QStringList trace(const sim::Reader &reader)
{
    QStringList out;
    for (const sim::Event &e : reader.events()) {
        if (e.kind == sim::Event::Read)
            out << QString("r %1 %2").arg(e.offset, 0, 16).arg(e.length, 0, 16);
        else if (e.word() == cmd::kMsxWrite)
            out << QString("w %1 %2").arg(e.sector.getLe(4, 2), 0, 16).arg(e.sector.bytes[12]);
        else
            out << QString("cmd %1").arg(e.word(), 4, 16, QChar('0'));
    }
    return out;
}

const QByteArray kEmpty8K(0x2000, char(0xFF));

// (1, size), then `steps` with max `size`, then (1, 1).
QVector<QPair<int, int>> progressOf(int size, const QVector<int> &steps)
{
    QVector<QPair<int, int>> p = {{1, size}};
    for (int s : steps)
        p.append({s, size});
    p.append({1, 1});
    return p;
}

QVector<int> chunkEnds(int size)
{
    QVector<int> v;
    for (int a = 0x4000; a <= size; a += 0x4000)
        v << a;
    return v;
}

enum Layout { CodeAt4000, CodeAt8000, BuiltInAt6000, OtherAt6000 };

// A 32 KiB cartridge (0x4000..0xBFFF) laid out for identification.
QByteArray identificationImage(Layout layout)
{
    QByteArray rom = pattern(0x8000, 21);
    if (layout == CodeAt4000)
        return rom;
    rom.replace(0, 0x2000, kEmpty8K);
    if (layout == CodeAt8000)
        return rom;
    rom.replace(0x4000, 0x2000, kEmpty8K);
    if (layout == BuiltInAt6000) {
        QByteArray block = rom.mid(0x2000, 0x2000);
        forceCrc(block, 0xE2738B0A);
        rom.replace(0x2000, 0x2000, block);
    }
    return rom;
}

struct RunResult {
    WorkerRun run;
    QStringList trace;
    QByteArray file;
    bool fileExists = false;
};

RunResult dumpThrough(const sim::Cartridge &cart, int mmcType, int romSize, const QString &path)
{
    sim::ScopedSimReader s(cart);
    msxThreadDump worker;
    worker.fileName = path;
    worker.romSize = romSize;
    worker.mmcType = mmcType;
    RunResult r;
    r.run = runWorker(worker);
    r.trace = trace(s.reader());
    r.fileExists = QFile::exists(path);
    r.file = fileBytes(path);
    return r;
}

} // namespace
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(sim::Board)

class TestMsx : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString path(const char *tag) const
    {
        return tmp.filePath(QString(tag).replace(QRegularExpression("[^A-Za-z0-9]+"), "_") + ".rom");
    }

private slots:
    void identify_data();
    void identify();
    void identifyReadFailurePresetsNothing();
    void mappedDump_data();
    void mappedDump();
    void bankRegisterWrites_data();
    void bankRegisterWrites();
    void smallImage_data();
    void smallImage();
    void debugDumpReadsTheWholeSlot();
    void unknownMapperWritesNothing_data();
    void unknownMapperWritesNothing();
    void realImages_data();
    void realImages();
};

void TestMsx::identify_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("which"); // which table the test installs
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");

    const QStringList at4000 = {"r 4000 2000"};
    const QStringList at8000 = {"r 4000 2000", "r 8000 2000"};
    const QStringList at6000 = {"r 4000 2000", "r 8000 2000", "r 6000 2000"};
    const QStringList found = {"Name: Sample Quest", "Company: Velko", "Year: 1987", "Mapper: 5"};

    QTest::newRow("code at 0x4000") << CodeAt4000 << 0 << at4000 << found << QStringList{"rom 131072", "mmc 5"};
    QTest::newRow("0x4000 empty, code at 0x8000")
        << CodeAt8000 << 0 << at8000 << found << QStringList{"rom 131072", "mmc 5"};
    QTest::newRow("key twice: the first row wins")
        << CodeAt4000 << 1 << at4000 << QStringList{"Name: First", "Company: A", "Year: 1986", "Mapper: 4"}
        << QStringList{"rom 262144", "mmc 4"};
    QTest::newRow("size no option carries")
        << CodeAt4000 << 2 << at4000 << QStringList{"Name: Odd", "Company: B", "Year: 1985", "Mapper: 0"}
        << QStringList{"rom 49152", "mmc 0"};
    QTest::newRow("size 0 counts as not found") << CodeAt4000 << 3 << at4000 << kNotDetected << QStringList{};
    QTest::newRow("miss") << CodeAt4000 << 4 << at4000 << kNotDetected << QStringList{};
    QTest::newRow("built-in record at 0x6000")
        << BuiltInAt6000 << 4 << at6000
        << QStringList{"Name: Eagle Fighter", "Company: Casio", "Year: 1985", "Mapper: 0"}
        << QStringList{"rom 32768", "mmc 0"};
    // The table holds the empty block's key and the 0x6000 block's key: neither is looked up.
    QTest::newRow("both pages empty: no lookup") << OtherAt6000 << 5 << at6000 << kNotDetected << QStringList{};
}

void TestMsx::identify()
{
    QFETCH(Layout, layout);
    QFETCH(int, which);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, presets);

    const QByteArray rom = identificationImage(layout);
    const quint32 key = crcOf(layout == CodeAt4000 ? rom.left(0x2000) : rom.mid(0x4000, 0x2000));
    const quint32 key6000 = crcOf(rom.mid(0x2000, 0x2000));
    const MsxRecord tables[6][2] = {
        {{0x8000, key ^ 1, u"Other", u"X", u"1990", MsxMapper(1)}, {0x20000, key, u"Sample Quest", u"Velko", u"1987", MsxMapper(5)}},
        {{0x40000, key, u"First", u"A", u"1986", MsxMapper(4)}, {0x20000, key, u"Second", u"B", u"1987", MsxMapper(5)}},
        {{0xC000, key, u"Odd", u"B", u"1985", MsxMapper(0)}, {0x8000, key ^ 1, u"Other", u"X", u"1990", MsxMapper(1)}},
        {{0, key, u"Broken row", u"B", u"1985", MsxMapper(2)}, {0x8000, key ^ 1, u"Other", u"X", u"1990", MsxMapper(1)}},
        {{0x8000, key ^ 1, u"Other", u"X", u"1990", MsxMapper(1)}, {0x8000, key + 1, u"Other 2", u"X", u"1990", MsxMapper(1)}},
        {{0x8000, 0xB4293435, u"Empty", u"X", u"1990", MsxMapper(1)}, {0x8000, key6000, u"At 0x6000", u"X", u"1990", MsxMapper(1)}},
    };

    sim::ScopedSimReader s(msxCart(Board::MsxPlain, rom));
    msxThreadInfo worker;
    worker.databases.msx = {tables[which], 2};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());
    QCOMPARE(trace(s.reader()), QStringList{"cmd 0114"} + reads);
}

void TestMsx::identifyReadFailurePresetsNothing()
{
    const QByteArray rom = identificationImage(BuiltInAt6000);
    sim::ScopedSimReader s(msxCart(Board::MsxPlain, rom));
    sim::Faults f;
    f.failReadNumber = 2; // the read at 0x6000
    s.reader().setFaults(f);
    msxThreadInfo worker;
    const WorkerRun run = runWorker(worker);

    QVERIFY(run.presets.isEmpty());
    QCOMPARE(run.log.size(), kDeviceLines.size() + 1);
    QVERIFY2(run.log.last().startsWith("Reading the cartridge failed at window offset 0x6000"),
             qPrintable(run.log.last()));
}

// Every mapper type on the board it names, at a size such cartridges come in.
void TestMsx::mappedDump_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");

    QTest::newRow("1 msx-dos 2") << 1 << Board::MsxDos2 << 0x10000;
    QTest::newRow("2 konami5 with SCC") << 2 << Board::MsxKonamiScc << 0x20000;
    QTest::newRow("3 konami4 without SCC") << 3 << Board::MsxKonami << 0x20000;
    QTest::newRow("4 Ascii/8kb") << 4 << Board::MsxAscii8 << 0x40000;
    QTest::newRow("5 Ascii/16kb") << 5 << Board::MsxAscii16 << 0x40000;
    QTest::newRow("6 Game Master 2") << 6 << Board::MsxGameMaster2 << 0x20000;
    QTest::newRow("7 Ascii/8kb with SRAM") << 7 << Board::MsxAscii8Sram << 0x20000;
    QTest::newRow("8 Ascii/16kb with SRAM") << 8 << Board::MsxAscii16Sram << 0x20000;
    QTest::newRow("9 R-type") << 9 << Board::MsxRType << 0x60000;
    QTest::newRow("10 Konami mah-jong 2") << 10 << Board::MsxKonamiMahjong2 << 0x40000;
    QTest::newRow("11 Panasonic fm-pac") << 11 << Board::MsxFmPac << 0x10000;
    QTest::newRow("12 Super Load Runner") << 12 << Board::MsxSuperLoadRunner << 0x20000;
    QTest::newRow("13 Konami Synthesizer") << 13 << Board::MsxSynthesizer << 0x8000;
    QTest::newRow("14 Cross Blaim") << 14 << Board::MsxCrossBlaim << 0x10000;
    QTest::newRow("15 Disk ROM") << 15 << Board::MsxDiskRom << 0x4000;
    QTest::newRow("16 Korean 80-in-1") << 16 << Board::MsxKorean80in1 << 0x80000;
    QTest::newRow("17 Korean 126-in-1") << 17 << Board::MsxKorean126in1 << 0x100000;
}

void TestMsx::mappedDump()
{
    QFETCH(int, type);
    QFETCH(Board, board);
    QFETCH(int, size);

    const QByteArray rom = pattern(size, quint32(type));
    const RunResult r = dumpThrough(msxCart(board, rom), type, size, path(QTest::currentDataTag()));

    QVERIFY2(r.run.lastError() == 1, qPrintable(r.run.log.join(" | ")));
    QCOMPARE(r.file.size(), size);
    QCOMPARE(crcOf(r.file), crcOf(rom));
    QVERIFY(r.run.logged("File CRC: 0x" + QString::number(crcOf(rom), 16)));
    QVERIFY(r.trace.filter("cmd").isEmpty()); // the dump sends no start command of its own
    if (size > 0x8000)
        QCOMPARE(r.run.progress, progressOf(size, chunkEnds(size)));
}

void TestMsx::bankRegisterWrites_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("expected"); // the whole trace

    auto chunks = [](int size, std::function<QStringList(int a)> one) {
        QStringList out;
        for (int a = 0; a < size; a += 0x4000)
            out << one(a);
        return out;
    };
    QTest::newRow("type 5, 64 KiB: 0..3 to 0x6000")
        << 5 << Board::MsxAscii16 << 0x10000
        << chunks(0x10000, [](int a) { return QStringList{QString("w 6000 %1").arg(a >> 14), "r 4000 4000"}; });
    QTest::newRow("type 4, 128 KiB: (0,1)..(14,15) to (0x6000, 0x6800)")
        << 4 << Board::MsxAscii8 << 0x20000 << chunks(0x20000, [](int a) {
               return QStringList{QString("w 6000 %1").arg(a >> 13), QString("w 6800 %1").arg((a >> 13) + 1),
                                  "r 4000 4000"};
           });
    QTest::newRow("type 16, 2 MiB: 0..255 in pairs to 0x4000, 0x4001")
        << 16 << Board::MsxKorean80in1 << 0x200000 << chunks(0x200000, [](int a) {
               return QStringList{QString("w 4000 %1").arg(a >> 13), QString("w 4001 %1").arg((a >> 13) + 1),
                                  "r 4000 4000"};
           });
    // Bank 0 sits at 0x4000 for good; the register at 0x4045 brings banks 1..3 to 0x8000.
    QTest::newRow("type 14: bank 0 read where it is fixed")
        << 14 << Board::MsxCrossBlaim << 0x10000
        << QStringList{"r 4000 4000", "w 4045 1", "r 8000 4000", "w 4045 2", "r 8000 4000", "w 4045 3", "r 8000 4000"};
    // Konami's mah-jong cartridge: 8 KiB pages at 0x6000 and 0x8000, as type 3.
    QTest::newRow("type 10: the Konami 8 KiB reader")
        << 10 << Board::MsxKonamiMahjong2 << 0x10000 << chunks(0x10000, [](int a) {
               return QStringList{QString("w 6000 %1").arg(a >> 13), QString("w 8000 %1").arg((a >> 13) + 1),
                                  "r 6000 4000"};
           });
}

void TestMsx::bankRegisterWrites()
{
    QFETCH(int, type);
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(QStringList, expected);

    const QByteArray rom = pattern(size, quint32(size + type));
    const RunResult r = dumpThrough(msxCart(board, rom), type, size, path(QTest::currentDataTag()));
    QCOMPARE(r.trace, expected);
    QCOMPARE(crcOf(r.file), crcOf(rom));
}

void TestMsx::smallImage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("emptyAt4000"); // the image's first 8 KiB (at 0x4000) are all 0xFF
    QTest::addColumn<QStringList>("reads");

    QTest::newRow("32 KiB, a mapper type: no register write") << 5 << 0x8000 << false << QStringList{"r 4000 8000"};
    QTest::newRow("32 KiB, a type nobody knows: not looked at") << 99 << 0x8000 << false << QStringList{"r 4000 8000"};
    QTest::newRow("16 KiB at 0x4000") << 0 << 0x4000 << false << QStringList{"r 4000 4000"};
    QTest::newRow("8 KiB at 0x4000") << 0 << 0x2000 << false << QStringList{"r 4000 2000"};
    QTest::newRow("16 KiB, 0x4000 empty: from 0x8000")
        << 0 << 0x4000 << true << QStringList{"r 4000 4000", "r 8000 4000"};
    QTest::newRow("32 KiB, 0x4000 empty: from 0x8000")
        << 0 << 0x8000 << true << QStringList{"r 4000 8000", "r 8000 8000"};
}

void TestMsx::smallImage()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(bool, emptyAt4000);
    QFETCH(QStringList, reads);

    // A 32 KiB cartridge at 0x4000..0xBFFF; the dump holds the slot from 0x4000 on, or from
    // 0x8000 on when the first 8 KiB are empty (0xC000..0xFFFF shows nothing: 0xFF).
    QByteArray rom = pattern(0x8000, quint32(size));
    if (emptyAt4000)
        rom.replace(0, 0x2000, kEmpty8K);
    const QByteArray slot = QByteArray(0x4000, char(0xFF)) + rom + QByteArray(0x4000, char(0xFF));
    const QByteArray expected = slot.mid(emptyAt4000 ? 0x8000 : 0x4000, size);

    const RunResult r = dumpThrough(msxCart(Board::MsxPlain, rom), type, size, path(QTest::currentDataTag()));
    QCOMPARE(r.run.errors, QVector<int>{1});
    QCOMPARE(r.trace, reads);
    QCOMPARE(r.run.progress, progressOf(size, {size}));
    QCOMPARE(r.file, expected);
}

void TestMsx::debugDumpReadsTheWholeSlot()
{
    const QByteArray rom = pattern(0x10000, 64);
    const RunResult r = dumpThrough(msxCart(Board::MsxPlain, rom), 0, 0x10000, path("debug"));
    QCOMPARE(r.run.errors, QVector<int>{1});
    QCOMPARE(r.run.log.first(), QString("Debug dump 64K."));
    QCOMPARE(r.trace, QStringList{"r 0 10000"});
    QCOMPARE(r.run.progress, progressOf(0x10000, {0x10000}));
    QCOMPARE(crcOf(r.file), crcOf(rom));
}

void TestMsx::unknownMapperWritesNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("18") << 18;
    QTest::newRow("-1") << -1;
}

void TestMsx::unknownMapperWritesNothing()
{
    QFETCH(int, type);
    const QByteArray rom = pattern(0x10000, 5);
    const RunResult r = dumpThrough(msxCart(Board::MsxAscii16, rom), type, 0x10000, path(QTest::currentDataTag()));
    QCOMPARE(r.run.log, QStringList{"Unknow mapper."});
    QCOMPARE(r.run.progress, (QVector<QPair<int, int>>{{1, 1}}));
    QCOMPARE(r.run.errors, QVector<int>{0});
    QVERIFY(r.trace.isEmpty());
    QVERIFY(!r.fileExists);
}

// Real images as their authors published them, on the boards they were built for.
void TestMsx::realImages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("type");

    const QString shared = qEnvironmentVariable("CARVEX_SHARED") + "/roms/msx/";
    QTest::newRow("MSXgl 8K") << shared + "msxgl_target_ROM_8K.rom" << Board::MsxPlain << 0;
    QTest::newRow("MSXgl 16K") << shared + "msxgl_target_ROM_16K.rom" << Board::MsxPlain << 0;
    QTest::newRow("MSXgl 32K") << shared + "msxgl_target_ROM_32K.rom" << Board::MsxPlain << 0;
    QTest::newRow("MSXgl 48K") << shared + "msxgl_target_ROM_48K.rom" << Board::MsxPlain << 0;
    QTest::newRow("MSXgl ASCII8") << shared + "msxgl_target_ROM_ASCII8_128K.rom" << Board::MsxAscii8 << 4;
    QTest::newRow("MSXgl ASCII16") << shared + "msxgl_target_ROM_ASCII16_128K.rom" << Board::MsxAscii16 << 5;
    QTest::newRow("MSXgl Konami") << shared + "msxgl_target_ROM_KONAMI_128K.rom" << Board::MsxKonami << 3;
    QTest::newRow("MSXgl Konami SCC") << shared + "msxgl_target_ROM_KONAMI_SCC_128K.rom" << Board::MsxKonamiScc << 2;
    // C-BIOS's cartridge-shaped ROMs ('AB' at their start, 16 KiB for page 1).
    QTest::newRow("C-BIOS basic") << "/usr/share/cbios/cbios_basic.rom" << Board::MsxPlain << 0;
    QTest::newRow("C-BIOS music") << "/usr/share/cbios/cbios_music.rom" << Board::MsxPlain << 0;
    QTest::newRow("C-BIOS disk") << "/usr/share/cbios/cbios_disk.rom" << Board::MsxDiskRom << 15;
}

void TestMsx::realImages()
{
    QFETCH(QString, file);
    QFETCH(Board, board);
    QFETCH(int, type);

    if (!QFile::exists(file))
        QSKIP(qPrintable(file + " is absent (shared test images: set CARVEX_SHARED; C-BIOS: the cbios package)"));
    const QByteArray rom = fileBytes(file);
    const RunResult r = dumpThrough(msxCart(board, rom), type, rom.size(), path(QTest::currentDataTag()));
    QVERIFY2(r.run.lastError() == 1, qPrintable(r.run.log.join(" | ")));
    QCOMPARE(crcOf(r.file), crcOf(rom));
}

QTEST_GUILESS_MAIN(TestMsx)
#include "tst_msx.moc"
