// The Master System driver end to end through the simulated reader: the firmware rules, the
// bank register writes, the three-read path and the banked passes, the database lookup.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/sms/sms.h"
#include "sim/reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

sim::Cartridge smsCart(const QByteArray &rom)
{
    return {sim::Console::MasterSystem, sim::Board::SegaMapper, {rom.begin(), rom.end()}};
}

// What the reader was asked, one line per event: "start 0112", "w fffe 4", "r 4000 8000".
QStringList trace(const sim::Reader &reader)
{
    QStringList out;
    for (const sim::Event &e : reader.events()) {
        if (e.kind == sim::Event::Read)
            out << QString("r %1 %2").arg(e.offset, 0, 16).arg(e.length, 0, 16);
        else if (e.word() == cmd::kSmsWrite && e.sector.getLe(8, 2) == 1)
            out << QString("w %1 %2").arg(e.sector.getLe(4, 4), 0, 16).arg(e.sector.bytes[12]);
        else
            out << QString("cmd %1").arg(e.word(), 4, 16, QChar('0'));
    }
    return out;
}

QStringList deviceLines(const QString &identity)
{
    return {"--Device information--", "Driver label: CARVEX", "Device firmware: " + identity, "\r\n"};
}

const QStringList kFirstBanks = {"w fffd 0", "w fffe 1", "w ffff 2"};

std::array<std::uint8_t, 16> identity(const QByteArray &text)
{
    std::array<std::uint8_t, 16> r{};
    std::copy_n(text.begin(), std::min<int>(text.size(), 16), r.begin());
    return r;
}

} // namespace

class TestSms : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void deviceIdentity_data();
    void deviceIdentity();
    void refusedDevice_data();
    void refusedDevice();
    void olderFirmwareDumpsInMegaDriveMode();
    void identify_data();
    void identify();
    void dump_data();
    void dump();
    void realImages();
};

void TestSms::deviceIdentity_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("firmware");

    QTest::newRow("FW310") << QByteArray("GEN_PCB02_FW310") << true << 310;
    QTest::newRow("FW309") << QByteArray("GEN_PCB02_FW309") << true << 309;
    QTest::newRow("four digits, no NUL") << QByteArray("GEN_PCB02_FW1000") << true << 1000;
    QTest::newRow("digits end at a letter") << QByteArray("GEN_PCB02_FW31b") << true << 31;
    QTest::newRow("no digit") << QByteArray("GEN_PCB02_FW") << true << 0;
    QTest::newRow("bytes 10..11 are not examined") << QByteArray("GEN_PCB02_xx400") << true << 400;
    QTest::newRow("other board") << QByteArray("GEN_PCB03_FW310") << false << 310;
    QTest::newRow("prefix cut short") << QByteArray("GEN_PCB02") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void TestSms::deviceIdentity()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, supported);
    QFETCH(int, firmware);
    const SmsDevice d = sms_device(identity(text));
    QCOMPARE(d.supported, supported);
    QCOMPARE(d.firmware, firmware);
}

void TestSms::refusedDevice_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<bool>("dumpRefused");
    QTest::addColumn<QString>("line");

    QTest::newRow("FW309") << "GEN_PCB02_FW309" << false << "Device only support:GEN_PCB02_FW310 or newer";
    QTest::newRow("PCB03") << "GEN_PCB03_FW310" << true << "Device not support:GEN_PCB03_FW310";
}

// Identify refuses both before it sends anything; the dump refuses only another board.
void TestSms::refusedDevice()
{
    QFETCH(QString, identity);
    QFETCH(bool, dumpRefused);
    QFETCH(QString, line);

    const QByteArray rom = pattern(0x10000, 1);
    const SmsRecord table[] = {{"Game", 0x10000, crcOf(rom.left(0x2000))}};
    sim::ScopedSimReader s(smsCart(rom));
    s.reader().setIdentity(identity.toStdString());
    {
        smsThreadInfo worker;
        worker.databases.sms = {table, 1};
        const WorkerRun run = runWorker(worker);
        QCOMPARE(run.log, deviceLines(identity) + QStringList{line});
        QVERIFY(run.presets.isEmpty());
        QVERIFY(run.errors.isEmpty());
        QVERIFY(s.reader().events().empty());
    }
    if (!dumpRefused)
        return;
    smsThreadDump worker;
    worker.fileName = tmp.filePath("refused.sms");
    worker.romSize = 0x10000;
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.log, QStringList{line});
    QCOMPARE(run.progress, (QVector<QPair<int, int>>{{1, 1}}));
    QCOMPARE(run.errors, QVector<int>{0});
    QVERIFY(s.reader().events().empty());
    QVERIFY(!QFile::exists(worker.fileName));
}

void TestSms::olderFirmwareDumpsInMegaDriveMode()
{
    const QByteArray rom = pattern(0x20000, 2);
    sim::ScopedSimReader s(smsCart(rom));
    s.reader().setIdentity("GEN_PCB02_FW309");
    smsThreadDump worker;
    worker.fileName = tmp.filePath("fw309.sms");
    worker.romSize = rom.size();
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(trace(s.reader()).mid(0, 5), (QStringList{"cmd 0113", "w fffc 0"} + kFirstBanks));
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
}

void TestSms::identify_data()
{
    QTest::addColumn<int>("which"); // which table the test installs
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");

    QTest::newRow("hit, 256 KiB") << 0
                                  << QStringList{"Find game: Sample Quest (Korea) (Unl)",
                                                 "Please set ROM SIZE to 256 Kbytes to dump ROM."}
                                  << QStringList{"rom 262144"};
    QTest::newRow("key twice: the first record wins")
        << 1 << QStringList{"Find game: First", "Please set ROM SIZE to 432 Kbytes to dump ROM."}
        << QStringList{"rom 442368"};
    QTest::newRow("size 0 counts as not found")
        << 2 << QStringList{"Can not auto detect cartridge information",
                            "Please set ROM SIZE by yourself to dump the ROM", "\r\n"}
        << QStringList{};
    QTest::newRow("miss") << 3
                          << QStringList{"Can not auto detect cartridge information",
                                         "Please set ROM SIZE by yourself to dump the ROM", "\r\n"}
                          << QStringList{};
}

void TestSms::identify()
{
    QFETCH(int, which);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, presets);

    const QByteArray rom = pattern(0x40000, 3);
    const quint32 key = crcOf(rom.left(0x2000));
    const SmsRecord tables[4][2] = {
        {{"Other", 0x8000, key ^ 1}, {"Sample Quest (Korea) (Unl)", 0x40000, key}},
        {{"First", 442368, key}, {"Second", 0x10000, key}},
        {{"Broken row", 0, key}, {"Other", 0x8000, key ^ 1}},
        {{"Other", 0x8000, key ^ 1}, {"Other 2", 0x10000, key + 1}},
    };

    sim::ScopedSimReader s(smsCart(rom));
    smsThreadInfo worker;
    worker.databases.sms = {tables[which], 2};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());
    // Master System mode, slots 0..2 at banks 0..2, then the first 8 KiB.
    QCOMPARE(trace(s.reader()), QStringList{"cmd 0112"} + kFirstBanks + QStringList{"r 0 2000"});
}

void TestSms::dump_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("passes"); // what follows the start and the four register writes
    QTest::addColumn<QVector<int>>("progress"); // ile values between (1, size) and (1, 1)

    const QStringList threeReads = {"r 0 4000", "r 4000 4000", "r 8000 4000"};
    const QVector<int> threeSteps = {0x4000, 0x8000, 0xC000};
    QTest::newRow("8 KiB") << 0x2000 << threeReads << threeSteps;
    QTest::newRow("48 KiB") << 0xC000 << threeReads << threeSteps;
    QTest::newRow("64 KiB") << 0x10000
                            << QStringList{"w fffe 0", "w ffff 1", "r 4000 8000", "w fffe 2", "w ffff 3", "r 4000 8000"}
                            << QVector<int>{0, 0x8000};

    QStringList passes256;
    QVector<int> steps256;
    for (int bank = 0; bank < 16; bank += 2) {
        passes256 << QString("w fffe %1").arg(bank) << QString("w ffff %1").arg(bank + 1) << "r 4000 8000";
        steps256 << bank * 0x4000;
    }
    QTest::newRow("256 KiB") << 0x40000 << passes256 << steps256;

    // 27 banks: the last pass reads slot 1 alone, so every read stays inside the ROM size.
    QStringList passes432;
    QVector<int> steps432;
    for (int bank = 0; bank < 27; bank += 2) {
        passes432 << QString("w fffe %1").arg(bank) << QString("w ffff %1").arg(bank + 1)
                  << (bank == 26 ? "r 4000 4000" : "r 4000 8000");
        steps432 << bank * 0x4000;
    }
    QTest::newRow("432 KiB") << 442368 << passes432 << steps432;
    // Not a whole number of banks: the last 8 KiB are read too, not left as zeros.
    QTest::newRow("72 KiB") << 0x12000
                            << QStringList{"w fffe 0", "w ffff 1", "r 4000 8000", "w fffe 2", "w ffff 3", "r 4000 8000",
                                           "w fffe 4", "w ffff 5", "r 4000 2000"}
                            << QVector<int>{0, 0x8000, 0x10000};
}

void TestSms::dump()
{
    QFETCH(int, size);
    QFETCH(QStringList, passes);
    QFETCH(QVector<int>, progress);

    const QByteArray rom = pattern(size, quint32(size));
    sim::ScopedSimReader s(smsCart(rom));
    smsThreadDump worker;
    worker.fileName = tmp.filePath(QString("dump%1.sms").arg(size));
    worker.romSize = size;
    const WorkerRun run = runWorker(worker);

    QVector<QPair<int, int>> expectedProgress = {{1, size}};
    for (int ile : progress)
        expectedProgress.append({ile, size});
    expectedProgress.append({1, 1});
    QCOMPARE(run.progress, expectedProgress);
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(trace(s.reader()), (QStringList{"cmd 0112", "w fffc 0"} + kFirstBanks + passes));

    const QByteArray file = fileBytes(worker.fileName);
    QCOMPARE(file.size(), size);
    QCOMPARE(crcOf(file), crcOf(rom));
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crcOf(rom), 16)));
}

// Real homebrew images as their authors published them, dumped through the simulated reader.
void TestSms::realImages()
{
    const QDir dir(qEnvironmentVariable("CARVEX_SHARED") + "/roms/sms");
    const QStringList names = dir.entryList({"*.sms"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        QSKIP(qPrintable("No Master System test images in " + dir.path() + " (set CARVEX_SHARED)"));
    for (const QString &name : names) {
        const QByteArray rom = fileBytes(dir.filePath(name));
        sim::ScopedSimReader s(smsCart(rom));
        smsThreadDump worker;
        worker.fileName = tmp.filePath(name);
        worker.romSize = rom.size();
        const WorkerRun run = runWorker(worker);
        QVERIFY2(run.lastError() == 1, qPrintable(name + ": " + run.log.join(" | ")));
        QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
    }
}

QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
