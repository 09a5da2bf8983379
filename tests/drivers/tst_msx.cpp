// SPDX-License-Identifier: GPL-3.0-or-later
// The MSX driver end to end through the simulated reader, whose mapper models behave as the
// cartridges' own chips do: identification, the small-image path, the debug read, and the chunk
// readers of every mapper type.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "drivers/msx/msx.h"
#include "sim/reader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    worker.mapper = MsxMapper(mmcType);
    worker.singleRead = true; // one pass: the writes and reads a dump makes
    RunResult r;
    r.run = runWorker(worker);
    r.trace = trace(s.reader());
    r.fileExists = QFile::exists(path);
    r.file = fileBytes(path);
    return r;
}

// A board for the analysis alone: registers that each switch `pages` 8 KiB pages of
// 0x4000..0xBFFF from `page` on, each showing bank n after a start, the ROM wrapping above its
// size. Without registers the ROM lies at 0x4000 on.
struct RegisterRange {
    std::uint16_t from, to;
    int page, pages;
};
struct BoardModel {
    QByteArray rom;
    std::vector<RegisterRange> registers;
    std::vector<int> banks;

    void restart()
    {
        banks.clear();
        for (std::size_t i = 0; i < registers.size(); ++i)
            banks.push_back(int(i));
    }
    void write(std::uint16_t address, std::uint8_t value)
    {
        for (std::size_t i = 0; i < registers.size(); ++i)
            if (address >= registers[i].from && address <= registers[i].to)
                banks[i] = value;
    }
    std::uint8_t at(std::uint32_t a) const
    {
        if (a < 0x4000 || a >= 0xC000)
            return 0xFF;
        const int page = int(a - 0x4000) / 0x2000;
        if (registers.empty())
            return int(a - 0x4000) < rom.size() ? std::uint8_t(rom[int(a - 0x4000)]) : 0xFF;
        for (std::size_t i = 0; i < registers.size(); ++i) {
            const RegisterRange &r = registers[i];
            if (page < r.page || page >= r.page + r.pages)
                continue;
            const int unit = r.pages * 0x2000;
            const int bank = banks[i] % (rom.size() / unit);
            return std::uint8_t(rom[bank * unit + (page - r.page) * 0x2000 + int(a % 0x2000)]);
        }
        return 0xFF;
    }
};

// The analysis fed with what such a board shows; the read numbered `disagreeAt` gives two
// readings that differ.
MsxAnalysis analyseBoard(BoardModel board, int disagreeAt)
{
    MsxProbe p;
    MsxAnalysis a = msx_analyse(p, Table<MsxRecord>{});
    board.restart();
    for (int n = 0, reads = 0; n < 10000 && a.need.kind == MsxNeed::Step; ++n) {
        MsxStep step = a.need.step;
        if (step.kind == MsxStep::Restart) {
            board.restart();
        } else if (step.kind == MsxStep::Write) {
            board.write(step.address, step.value);
        } else {
            for (std::uint32_t i = 0; i < step.length; ++i)
                step.bytes.push_back(board.at(step.address + i));
            step.agreed = reads++ != disagreeAt;
        }
        p.steps.push_back(step);
        a = msx_analyse(p, Table<MsxRecord>{});
    }
    return a;
}

} // namespace
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(sim::Board)
Q_DECLARE_METATYPE(std::vector<RegisterRange>)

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
    void identifyByProbing_data();
    void identifyByProbing();
    void lookalikesAreNamed_data();
    void lookalikesAreNamed();
    void plainLayouts_data();
    void plainLayouts();
    void probingLeavesTheSaveRamAlone_data();
    void probingLeavesTheSaveRamAlone();
    void dumpAfterAnotherConsolesInfo();
    void flakyIdentifyNeverGivesAWrongAnswer_data();
    void flakyIdentifyNeverGivesAWrongAnswer();
    void reportNamesTheRegisterBytes_data();
    void reportNamesTheRegisterBytes();
    void boardFromBytes_data();
    void boardFromBytes();
};

void TestMsx::identify_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("which"); // which table the test installs
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");

    // Each block twice: a key read once through dirty contacts proves nothing.
    const QStringList at4000 = {"r 4000 2000", "r 4000 2000"};
    const QStringList at8000 = at4000 + QStringList{"r 8000 2000", "r 8000 2000"};
    const QStringList at6000 = at8000 + QStringList{"r 6000 2000", "r 6000 2000"};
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
    // Not in the database: the slot is read and its bank registers probed (plain here).
    QTest::newRow("miss: probed, a plain 32 KiB ROM")
        << CodeAt4000 << 4 << at4000
        << QStringList{"--MSX Cartridge information--", "No 'AB' header at 0x4000, 0x8000 or 0x0000.",
                       "Mapper: 0 (standard (no mapper))", "ROM SIZE: 32 KB"}
        << QStringList{"rom 32768", "mmc 0"};
    QTest::newRow("built-in record at 0x6000")
        << BuiltInAt6000 << 4 << at6000
        << QStringList{"Name: Eagle Fighter", "Company: Casio", "Year: 1985", "Mapper: 0"}
        << QStringList{"rom 32768", "mmc 0"};
    // The table holds the empty block's key and the 0x6000 block's key: neither is looked up; the
    // probe finds a ROM that starts at 0x6000, which no plain cartridge does.
    QTest::newRow("both pages empty: no lookup")
        << OtherAt6000 << 5 << at6000
        << QStringList{"--MSX Cartridge information--", "No 'AB' header at 0x4000, 0x8000 or 0x0000.",
                       "The ROM lies where no cartridge without mapper puts it."} + kNotDetected
        << QStringList{};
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
    // The start command and the identification reads; a cartridge the database does not know
    // is then read whole and probed.
    const QStringList events = trace(s.reader());
    QCOMPARE(events.mid(0, reads.size() + 1), QStringList{"cmd 0114"} + reads);
    if (!expected.first().startsWith("--MSX"))
        QCOMPARE(events.size(), reads.size() + 1);
}

void TestMsx::identifyReadFailurePresetsNothing()
{
    const QByteArray rom = identificationImage(BuiltInAt6000);
    sim::ScopedSimReader s(msxCart(Board::MsxPlain, rom));
    sim::Faults f;
    f.failReadNumber = 4; // the first read at 0x6000 (0x4000 and 0x8000 are each read twice)
    s.reader().setFaults(f);
    msxThreadInfo worker;
    const WorkerRun run = runWorker(worker);

    QVERIFY(run.presets.isEmpty());
    // The link's own reason, then what failed.
    QCOMPARE(run.log.size(), kDeviceLines.size() + 2);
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
    // The dump puts the reader in MSX mode itself (an earlier run may have left another mode).
    QCOMPARE(r.trace.filter("cmd"), QStringList{"cmd 0114"});
    QCOMPARE(r.trace.first(), QString("cmd 0114"));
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
    QCOMPARE(r.trace, QStringList{"cmd 0114"} + expected);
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
    QCOMPARE(r.trace, QStringList{"cmd 0114"} + reads);
    QCOMPARE(r.run.progress, progressOf(size, {size}));
    QCOMPARE(r.file, expected);
}

void TestMsx::debugDumpReadsTheWholeSlot()
{
    const QByteArray rom = pattern(0x10000, 64);
    const RunResult r = dumpThrough(msxCart(Board::MsxPlain, rom), 0, 0x10000, path("debug"));
    QCOMPARE(r.run.errors, QVector<int>{1});
    QCOMPARE(r.run.log.first(), QString("Debug dump 64K."));
    QCOMPARE(r.trace, (QStringList{"cmd 0114", "r 0 10000"}));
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

    // Info, then Dump with what it proposed, nothing set by hand (the database has none of them).
    sim::ScopedSimReader s(msxCart(board, rom));
    const InfoThenDump id = infoThenDump(msx_console(), path(QTest::currentDataTag()) + ".identified");
    QVERIFY2(id.file == rom, qPrintable(id.info.log.join(" | ")));
    QCOMPARE(id.romSize, rom.size());
}

namespace {
// A patterned image with an 'AB' header at its start (bank 0, shown at 0x4000).
QByteArray msxImage(int size, quint32 seed)
{
    std::vector<std::uint8_t> rom = sim::testrom::patterned(std::size_t(size), seed);
    sim::testrom::put_msx_header(rom, 0, 0x4010);
    return QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
}
// A plain image with its header where the BIOS looks for it: init in page 1, or BASIC text in page 2.
QByteArray plainImage(int size, std::size_t headerAt, std::uint16_t init, std::uint16_t text, quint32 seed)
{
    std::vector<std::uint8_t> rom = sim::testrom::patterned(std::size_t(size), seed);
    sim::testrom::put_msx_header(rom, headerAt, init, text);
    return QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
}
const QString kNoCartridge = "No MSX cartridge answers: check that it is seated and that MSX/MSX2 is the console selected.";
} // namespace

// Not in the database: the mapper and the ROM size by probing; then Info, Dump with nothing set
// by hand gives the image bit for bit. Boards whose twins read alike are proposed as the twin
// without save RAM.
void TestMsx::identifyByProbing_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("type"); // proposed; -1: no cartridge answers

    QTest::newRow("plain 8 KiB") << Board::MsxPlain << plainImage(0x2000, 0, 0x4010, 0, 1) << 0;
    QTest::newRow("plain 16 KiB") << Board::MsxPlain << plainImage(0x4000, 0, 0x4010, 0, 2) << 0;
    QTest::newRow("plain 16 KiB BASIC cartridge at 0x8000") << Board::MsxPlain << plainImage(0x4000, 0, 0, 0x8010, 3) << 0;
    QTest::newRow("plain 32 KiB") << Board::MsxPlain << plainImage(0x8000, 0, 0x4010, 0, 4) << 0;
    QTest::newRow("plain 48 KiB") << Board::MsxPlain << plainImage(0xC000, 0x4000, 0x4010, 0, 5) << 0;
    QTest::newRow("plain 64 KiB") << Board::MsxPlain << plainImage(0x10000, 0x4000, 0x4010, 0, 6) << 0;
    const struct {
        const char *name;
        Board board;
        int type;
        int from, to;
    } mapped[] = {
        {"ascii8", Board::MsxAscii8, 4, 0x10000, 0x200000},
        {"ascii16", Board::MsxAscii16, 5, 0x10000, 0x200000},
        {"konami", Board::MsxKonami, 3, 0x10000, 0x200000},
        {"konami scc", Board::MsxKonamiScc, 2, 0x10000, 0x200000},
        {"ascii8 with save RAM", Board::MsxAscii8Sram, 4, 0x20000, 0x100000},
        {"ascii16 with save RAM", Board::MsxAscii16Sram, 5, 0x20000, 0x40000},
        {"konami mah-jong", Board::MsxKonamiMahjong2, 3, 0x20000, 0x20000},
        {"game master 2", Board::MsxGameMaster2, 6, 0x20000, 0x20000},
        {"msx-dos 2", Board::MsxDos2, 1, 0x10000, 0x10000},
    };
    for (const auto &m : mapped)
        for (int size = m.from; size <= m.to; size *= 2)
            QTest::addRow("%s %d KiB", m.name, size >> 10) << m.board << msxImage(size, quint32(size + m.type)) << m.type;
    QTest::newRow("r-type 384 KiB") << Board::MsxRType << msxImage(0x60000, 9) << 9;
    // Boards the registers do not show, known by their own first bytes.
    QByteArray fmpac = msxImage(0x10000, 10);
    fmpac.replace(0x18, 8, "PAC2OPLL");
    QTest::newRow("FM-PAC 64 KiB, by its name at 0x4018") << Board::MsxFmPac << fmpac << 11;
    QByteArray disk = msxImage(0x4000, 11);
    for (int i = 0; i < 6; ++i)
        disk[0x10 + 3 * i] = char(0xC3);
    QTest::newRow("disk ROM 16 KiB, by its driver's jumps") << Board::MsxDiskRom << disk << 15;
    QTest::newRow("all 0xFF") << Board::MsxPlain << QByteArray(0x8000, '\xFF') << -1;
}

void TestMsx::identifyByProbing()
{
    QFETCH(Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(int, type);

    sim::ScopedSimReader s(msxCart(board, rom));
    {
        // The probe writes only the registers at 0x6000, 0x7000 and 0x7800, and those of the
        // boards that look like a ROM without mapper to them (0x7FF7, 0x0000, 0x4001), and ends
        // with a fresh start of the cartridge.
        msxThreadInfo worker;
        runWorker(worker);
        const QStringList events = trace(s.reader());
        for (const QString &e : events)
            QVERIFY2(!e.startsWith("w ") || e.startsWith("w 6000 ") || e.startsWith("w 7000 ") || e.startsWith("w 7800 ") ||
                         e.startsWith("w 7ff7 ") || e.startsWith("w 0 ") || e.startsWith("w 4001 "),
                     qPrintable(e));
        QCOMPARE(events.last(), type < 0 ? QString("r 0 10000") : QString("cmd 0114"));
    }
    const InfoThenDump r = infoThenDump(msx_console(), path(QTest::currentDataTag()));
    if (type < 0) {
        QCOMPARE(r.info.log, kDeviceLines + QStringList{kNoCartridge});
        QVERIFY(r.info.presets.isEmpty());
        return;
    }
    QCOMPARE(r.info.presets, (QStringList{QString("rom %1").arg(rom.size()), QString("mmc %1").arg(type)}));
    QCOMPARE(r.dump.errors, QVector<int>{1});
    QVERIFY(r.file == rom);
}

// Boards the register probes can not tell from a ROM without mapper, with no signature of their
// own: the log names them, and the dump at the plain size is not called good.
void TestMsx::lookalikesAreNamed_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("type");

    QTest::newRow("FM-PAC without its name") << Board::MsxFmPac << msxImage(0x10000, 12) << 11;
    QTest::newRow("Super Load Runner") << Board::MsxSuperLoadRunner << plainImage(0x8000, 0, 0, 0x8010, 13) << 12;
    QTest::newRow("Korean 80-in-1") << Board::MsxKorean80in1 << msxImage(0x40000, 15) << 16;
    QTest::newRow("Korean 126-in-1") << Board::MsxKorean126in1 << msxImage(0x20000, 14) << 17;
    // A ROM without mapper on which every such register switches nothing: no lookalike named.
    QTest::newRow("plain 16 KiB") << Board::MsxPlain << plainImage(0x4000, 0, 0x4010, 0, 16) << 0;
    QTest::newRow("plain 32 KiB") << Board::MsxPlain << plainImage(0x8000, 0, 0x4010, 0, 17) << 0;
}

// Boards that look like a ROM without mapper to the probes of 0x6000, 0x7000 and 0x7800 are
// found by the register each has (it used to save them cut short, with no warning).
void TestMsx::lookalikesAreNamed()
{
    QFETCH(Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(int, type);

    sim::ScopedSimReader s(msxCart(board, rom));
    const InfoThenDump r = infoThenDump(msx_console(), path(QTest::currentDataTag()));
    QCOMPARE(r.mmcType, type);
    QVERIFY2(r.file == rom, qPrintable(r.info.log.join(" | ")));
    QVERIFY(r.info.log.filter("These boards answer the probes").isEmpty());
}

// Where a ROM without mapper lies, from the slot alone, and what can not be told apart.
void TestMsx::plainLayouts_data()
{
    QTest::addColumn<QByteArray>("slot"); // the 64 KiB the window shows
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("otherSize");

    const QByteArray empty16(0x4000, '\xFF');
    const QByteArray code8 = pattern(0x2000, 1), code16 = pattern(0x4000, 2);
    // A program of less than 8 KiB, padded with 0xFF, that keeps its variables at `ram`.
    auto padded = [](std::uint16_t ram) {
        QByteArray p(0x4000, '\xFF');
        for (int i = 0; i < 20; ++i) {
            p[0x10 + 3 * i] = char(0x32); // LD (ram),A
            p[0x11 + 3 * i] = char(ram & 0xFF);
            p[0x12 + 3 * i] = char(ram >> 8);
        }
        return p;
    };
    QTest::newRow("8 KiB repeated in page 1") << empty16 + code8 + code8 + empty16 + empty16 << 0x2000 << 0;
    QTest::newRow("16 KiB in page 1") << empty16 + code16 + empty16 + empty16 << 0x4000 << 0x8000;
    QTest::newRow("16 KiB in page 2") << empty16 + empty16 + code16 + empty16 << 0x4000 << 0;
    QTest::newRow("32 KiB in pages 1 and 2") << empty16 + code16 + pattern(0x4000, 3) + empty16 << 0x8000 << 0;
    QTest::newRow("48 KiB from page 0") << code16 + pattern(0x4000, 4) + pattern(0x4000, 5) + empty16 << 0xC000 << 0x10000;
    QTest::newRow("64 KiB") << code16 + pattern(0x4000, 4) + pattern(0x4000, 5) + pattern(0x4000, 6) << 0x10000 << 0;
    QTest::newRow("one 16 KiB ROM in every page") << code16 + code16 + code16 + code16 << 0x4000 << 0;
    QTest::newRow("padded program, variables at 0x8000: 16 KiB") << empty16 + padded(0x8000) + empty16 + empty16 << 0x4000 << 0x8000;
    QTest::newRow("padded program, variables at 0xC000: 32 KiB") << empty16 + padded(0xC000) + empty16 + empty16 << 0x8000 << 0x4000;
    QTest::newRow("code starts at 0x6000: no plain layout") << empty16 + QByteArray(0x2000, '\xFF') + code8 + empty16 + empty16 << 0 << 0;
    QTest::newRow("page 0 alone: no plain layout") << code16 + empty16 + empty16 + empty16 << 0 << 0;
}

void TestMsx::plainLayouts()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, size);
    QFETCH(int, otherSize);
    QCOMPARE(slot.size(), 0x10000);
    const MsxPlainLayout l = msx_plain_layout(reinterpret_cast<const std::uint8_t *>(slot.constData()));
    QCOMPARE(int(l.size), size);
    QCOMPARE(int(l.otherSize), otherSize);
}

// On every board of the list with save RAM, at every size whose select bit differs: identify
// probes the bank registers and leaves the save RAM byte for byte as it was, never once
// putting it into view.
void TestMsx::probingLeavesTheSaveRamAlone_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::newRow("game master 2") << Board::MsxGameMaster2 << 0x20000;
    for (int size = 0x20000; size <= 0x100000; size *= 2)
        QTest::addRow("ascii8 with save RAM, %d KiB", size >> 10) << Board::MsxAscii8Sram << size;
    QTest::newRow("ascii16 with save RAM, 128 KiB") << Board::MsxAscii16Sram << 0x20000;
    QTest::newRow("ascii16 with save RAM, 256 KiB") << Board::MsxAscii16Sram << 0x40000;
    QTest::newRow("fm-pac") << Board::MsxFmPac << 0x10000;
}

void TestMsx::probingLeavesTheSaveRamAlone()
{
    QFETCH(Board, board);
    QFETCH(int, size);
    sim::ScopedSimReader s(msxCart(board, msxImage(size, 77)));
    std::vector<std::uint8_t> *ram = s.reader().saveRam();
    QVERIFY(ram && !ram->empty());
    for (std::size_t i = 0; i < ram->size(); ++i)
        (*ram)[i] = std::uint8_t(i * 13 + 5);
    const std::vector<std::uint8_t> before = *ram;
    msxThreadInfo worker;
    const WorkerRun run = runWorker(worker);
    QVERIFY2(run.logged("--MSX Cartridge information--"), qPrintable(run.log.join(" | ")));
    QVERIFY(*s.reader().saveRam() == before);
    QCOMPARE(s.reader().saveRamEnables(), std::size_t(0));
}

// MSX Info, Game Boy Info, MSX Dump: the Game Boy Info leaves the reader in Game Boy mode, and
// the dump puts it back in MSX mode before its first read.
void TestMsx::dumpAfterAnotherConsolesInfo()
{
    const QByteArray rom = msxImage(0x20000, 31);
    sim::ScopedSimReader s(msxCart(Board::MsxAscii16, rom));
    msxThreadInfo msx;
    QVERIFY(runWorker(msx).logged("ROM SIZE: 128 KB"));
    gbcThreadInfo gb;
    runWorker(gb);
    QCOMPARE(s.reader().mode().value_or(sim::Console::Msx), sim::Console::GameBoy);
    msxThreadDump worker;
    worker.fileName = path("after another console");
    worker.romSize = rom.size();
    worker.mapper = MsxMapper::Ascii16;
    QCOMPARE(runWorker(worker).errors, QVector<int>{1});
    QVERIFY(fileBytes(worker.fileName) == rom);
}

// Dirty contacts during identify: a few of the probe's reads come back with a bit flipped. A
// cartridge the database does not know is then found with its own board and size, or neither
// is proposed; never another board or size. The twins of a board read alike and count as it.
// The boards that show a plain ROM's pages at power-on (the Korean multi-carts, Super Load
// Runner) are the hard ones: a flipped bit while their register is tried must not leave them
// taken for the plain ROM they look like.
void TestMsx::flakyIdentifyNeverGivesAWrongAnswer_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("listed"); // the database knows it by its block at 0x4000
    QTest::addColumn<double>("readRate");
    QTest::newRow("ascii16 256 KiB") << Board::MsxAscii16 << msxImage(0x40000, 41) << 5 << false << 0.05;
    QTest::newRow("konami scc 128 KiB") << Board::MsxKonamiScc << msxImage(0x20000, 42) << 2 << false << 0.05;
    QTest::newRow("ascii8 512 KiB") << Board::MsxAscii8 << msxImage(0x80000, 43) << 4 << false << 0.05;
    QTest::newRow("plain 32 KiB") << Board::MsxPlain << plainImage(0x8000, 0, 0x4010, 0, 44) << 0 << false << 0.05;
    // The probes take the synthesizer for a plain 32 KiB cartridge: only the database names it.
    QTest::newRow("synthesizer, in the database") << Board::MsxSynthesizer << msxImage(0x8000, 45) << 13 << true << 0.05;
    for (const double rate : {0.02, 0.05, 0.08}) {
        const QByteArray percent = QByteArray::number(int(rate * 100)) + " %";
        QTest::newRow("korean 80-in-1 512 KiB, " + percent)
            << Board::MsxKorean80in1 << msxImage(0x80000, 46) << 16 << false << rate;
        QTest::newRow("super load runner 128 KiB, " + percent)
            << Board::MsxSuperLoadRunner << plainImage(0x20000, 0, 0, 0x8010, 47) << 12 << false << rate;
    }
}

void TestMsx::flakyIdentifyNeverGivesAWrongAnswer()
{
    QFETCH(Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(int, type);
    QFETCH(bool, listed);
    QFETCH(double, readRate);
    const MsxRecord record = {std::uint32_t(rom.size()), crcOf(rom.left(0x2000)), u"Synthesizer", u"Konami", u"1986",
                              MsxMapper(type)};
    const QString fault = flakyIdentify<msxThreadInfo>(
        msxCart(board, rom), 150, readRate, 0.0002, rom.size(), type, [&](msxThreadInfo &w) {
            w.databases.msx = listed ? Table<MsxRecord>{&record, 1} : Table<MsxRecord>{};
        }).fault();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// An FM-PAC and a disk interface answer reads of a few bytes of every bank with their registers:
// the report, text and JSON, says which bytes of the image those are and whose; a board without
// such registers has no such part.
void TestMsx::reportNamesTheRegisterBytes_data()
{
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("offsets");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("what");
    QTest::newRow("FM-PAC 64 KiB") << Board::MsxFmPac << 0x10000 << 11 << QVector<int>{0x3FF6, 0x7FF6, 0xBFF6, 0xFFF6} << 2
                                   << "the FM-PAC's sound enable and bank registers";
    QTest::newRow("disk interface ROM") << Board::MsxDiskRom << 0x4000 << 15 << QVector<int>{0x3FF8} << 8
                                        << "the disk controller's registers";
    QTest::newRow("ASCII 16 KiB: none") << Board::MsxAscii16 << 0x20000 << 5 << QVector<int>{} << 0 << "";
}

void TestMsx::reportNamesTheRegisterBytes()
{
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(QVector<int>, offsets);
    QFETCH(int, length);
    QFETCH(QString, what);
    sim::ScopedSimReader s(msxCart(board, msxImage(size, 48)));
    QStringList places;
    QJsonArray expected;
    for (int at : offsets) {
        places << QString("0x%1-0x%2").arg(at, 0, 16).arg(at + length - 1, 0, 16);
        expected.append(QJsonObject{{"offset", at}, {"length", length}, {"what", what}});
    }
    for (const ReportFormat format : {ReportFormat::Text, ReportFormat::Json}) {
        msxThreadDump worker;
        worker.fileName = path(QTest::currentDataTag());
        worker.romSize = size;
        worker.mapper = MsxMapper(type);
        worker.report = format;
        QCOMPARE(runWorker(worker).errors, QVector<int>{1});
        if (format == ReportFormat::Text) {
            const QString text = QString::fromUtf8(fileBytes(worker.fileName + ".txt"));
            QVERIFY2(offsets.isEmpty() ? !text.contains("Registers, not ROM")
                                       : text.contains("\n  " + places.join(", ") + ": " + what + "\n"),
                     qPrintable(text));
        } else {
            const QJsonObject o = QJsonDocument::fromJson(fileBytes(worker.fileName + ".json")).object();
            QCOMPARE(o["registers"].toArray(), expected);
        }
    }
}

// The analysis alone, on the bytes a board shows: the pages a write to 0x6000, 0x7000 and 0x7800
// switches name the mapper, the bank that shows bank 0 again its size; a read whose two
// readings differ leaves the board unknown.
void TestMsx::boardFromBytes_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<std::vector<RegisterRange>>("registers");
    QTest::addColumn<int>("disagreeAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");

    const std::vector<RegisterRange> ascii8 = {{0x6000, 0x67FF, 0, 1}, {0x6800, 0x6FFF, 1, 1}, {0x7000, 0x77FF, 2, 1},
                                               {0x7800, 0x7FFF, 3, 1}};
    const std::vector<RegisterRange> ascii16 = {{0x6000, 0x67FF, 0, 2}, {0x7000, 0x77FF, 2, 2}};
    const std::vector<RegisterRange> konamiScc = {{0x5000, 0x57FF, 0, 1}, {0x7000, 0x77FF, 1, 1},
                                                  {0x9000, 0x97FF, 2, 1}, {0xB000, 0xB7FF, 3, 1}};
    const int found = int(MsxAnalysis::Found);
    QTest::newRow("no register switches anything: 32 KB without mapper")
        << pattern(0x8000, 7) << std::vector<RegisterRange>{} << -1 << found << int(MsxMapper::Plain) << 0x8000;
    QTest::newRow("ASCII 8 KB, 128 KB") << pattern(0x20000, 8) << ascii8 << -1 << found << int(MsxMapper::Ascii8)
                                        << 0x20000;
    QTest::newRow("ASCII 16 KB, 256 KB") << pattern(0x40000, 9) << ascii16 << -1 << found << int(MsxMapper::Ascii16)
                                         << 0x40000;
    QTest::newRow("Konami SCC, 512 KB") << pattern(0x80000, 10) << konamiScc << -1 << found
                                        << int(MsxMapper::KonamiScc) << 0x80000;
    QTest::newRow("a page read differently while the registers are tried")
        << pattern(0x20000, 8) << ascii8 << 3 << int(MsxAnalysis::ReadsDisagree) << 0 << 0;
}

void TestMsx::boardFromBytes()
{
    QFETCH(QByteArray, rom);
    QFETCH(std::vector<RegisterRange>, registers);
    QFETCH(int, disagreeAt);
    QFETCH(int, outcome);
    QFETCH(int, type);
    QFETCH(int, size);

    const MsxAnalysis a = analyseBoard({rom, registers, {}}, disagreeAt);
    QCOMPARE(a.need.kind, MsxNeed::Nothing);
    QCOMPARE(int(a.outcome), outcome);
    if (a.outcome != MsxAnalysis::Found)
        return;
    QCOMPARE(int(a.type), type);
    QCOMPARE(a.size, std::uint32_t(size));
}

QTEST_GUILESS_MAIN(TestMsx)
#include "tst_msx.moc"
