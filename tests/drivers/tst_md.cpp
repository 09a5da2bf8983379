// The Mega Drive driver end to end through the simulated reader, and the rules every dump
// follows: checked reads, Cancel, atomic saves.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/md/md.h"
#include "sim/reader.h"
#include "tests/device/smalldisk.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <QtTest>

namespace {

sim::Cartridge mdCart(const QByteArray &rom) { return {sim::Console::MegaDrive, sim::Board::Linear, bytes(rom)}; }

enum Failure { NoReader, PulledOut, ReadFailsOnce, ShortReads, MissingFolder, DeviceNode, DiskFull, Canceled, NoRomSize, ReaderBusy };

} // namespace
Q_DECLARE_METATYPE(Failure)

class TestMd : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void identify_data();
    void identify();
    void identifyReadFailurePresetsNothing();
    void dumpReadsChunksAndSavesTheImage();
    void dumpThatFailsWritesNothing_data();
    void dumpThatFailsWritesNothing();
    void cancelIsClearedForTheNextRun();
    void imageTooLargeForMemoryEndsCleanly();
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
    QTest::newRow("miss") << QStringList{"Can not auto detect cartridge information",
                                         "Please set ROM SIZE by yourself to dump the ROM", "\r\n"}
                          << QStringList{} << 3;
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
    worker.database = {tables[which], 2};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());

    // One console start command, then the identification block at window offset 0.
    const auto events = s.reader().events();
    QCOMPARE(int(events.size()), 2);
    QCOMPARE(events[0].kind, sim::Event::Command);
    QCOMPARE(events[0].word(), std::uint16_t(0x0113));
    QCOMPARE(events[1].kind, sim::Event::Read);
    QCOMPARE(events[1].offset, 0u);
    QCOMPARE(events[1].length, 0x2000u);
}

void TestMd::identifyReadFailurePresetsNothing()
{
    const QByteArray rom = pattern(0x20000, 3);
    const MdRecord table[] = {{"T", "1990", "P", "", 0x20000, crcOf(rom.left(0x2000))}};
    sim::ScopedSimReader s(mdCart(rom));
    sim::Faults f;
    f.failReadNumber = 0;
    s.reader().setFaults(f);
    mdThreadInfo worker;
    worker.database = {table, 1};
    const WorkerRun run = runWorker(worker);

    QVERIFY(run.presets.isEmpty());
    QCOMPARE(run.log.size(), kDeviceLines.size() + 1);
    QVERIFY2(run.log.last().startsWith("Reading the cartridge failed"), qPrintable(run.log.last()));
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
    const WorkerRun run = runWorker(worker);

    const QVector<QPair<int, int>> progress = {{1, 524288}, {0, 524288}, {131072, 524288}, {262144, 524288},
                                               {393216, 524288}, {1, 1}};
    QCOMPARE(run.progress, progress);
    QCOMPARE(run.errors, QVector<int>{1});
    QVERIFY(run.logged("Save file success." + worker.fileName));
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crc, 16)));
    QCOMPARE(QString::number(crc, 16).size(), 7);
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crc);

    // No command: four reads of 128 KiB at their own offsets.
    const auto events = s.reader().events();
    QCOMPARE(int(events.size()), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(events[i].kind, sim::Event::Read);
        QCOMPARE(events[i].offset, std::uint32_t(i * 0x20000));
        QCOMPARE(events[i].length, 0x20000u);
    }
}

void TestMd::dumpThatFailsWritesNothing_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("line"); // start of the line that says why

    QTest::newRow("no reader") << NoReader << "Can not open dump device.";
    QTest::newRow("pulled out mid-dump") << PulledOut << "Reading the cartridge failed at image offset 0x40000";
    QTest::newRow("read error") << ReadFailsOnce << "Reading the cartridge failed at image offset 0x20000";
    QTest::newRow("short read") << ShortReads << "The reader returned 65536 of 131072 bytes at image offset 0x0";
    QTest::newRow("folder missing") << MissingFolder << "Save file error.";
    QTest::newRow("device node") << DeviceNode << "Save file error./dev/full";
    QTest::newRow("disk full") << DiskFull << "Save file error.@: no space left on the disk";
    QTest::newRow("reader busy with another operation") << ReaderBusy << "The reader is busy with another operation";
    QTest::newRow("canceled") << Canceled << "Dump canceled at image offset 0x40000";
    QTest::newRow("no ROM size") << NoRomSize << "No ROM size is set";
}

void TestMd::dumpThatFailsWritesNothing()
{
    QFETCH(Failure, failure);
    QFETCH(QString, line);

    const QByteArray rom = pattern(0x80000, 5);
    sim::ScopedSimReader s(mdCart(rom));
    sim::SimPlatform empty;
    if (failure == NoReader) {
        platform::install(&empty);
        reset_device();
    }
    sim::Faults f;
    if (failure == PulledOut)
        f.pullOutAfter = 2; // two chunks, then gone
    if (failure == ReadFailsOnce)
        f.failReadNumber = 1;
    if (failure == ShortReads)
        f.shortReads = true;
    s.reader().setFaults(f);

    // An earlier dump sits at the path: a failed run must leave it as it was.
    QString path = tmp.filePath("earlier.md");
    QVERIFY(writeEarlierDump(path));
    if (failure == MissingFolder)
        path = tmp.filePath("no/such/folder/game.md");
    if (failure == DeviceNode)
        path = "/dev/full";
    // A disk with room for the earlier dump, not for the new one beside it.
    const QString small = tmp.filePath("small");
    std::unique_ptr<SmallDisk> disk;
    if (failure == DiskFull) {
        disk = std::make_unique<SmallDisk>(small, 64);
        if (!disk->mounted())
            QSKIP("A small tmpfs cannot be mounted here: no full disk to save to.");
        path = small + "/earlier.md";
        QVERIFY(writeEarlierDump(path));
        line.replace("@", path);
    }
    // Another operation holds the reader.
    ReaderHold other;
    if (failure == ReaderBusy) {
        QVERIFY(find_device());
        other = reserve_device();
        QVERIFY(other.held());
    }

    mdThreadDump worker;
    worker.fileName = path;
    worker.romSize = failure == NoRomSize ? 0 : 0x80000;
    const WorkerRun run = runWorker(worker, [&](int ile, int max) {
        if (failure == Canceled && max == 0x80000 && ile == 0x20000)
            worker.canceled();
    });

    QCOMPARE(run.errors, QVector<int>{0});
    QCOMPARE(run.progress.last(), qMakePair(1, 1));
    QVERIFY2(run.log.last().startsWith(line), qPrintable(run.log.last()));
    QVERIFY(!run.log.join('\n').contains("Save file success."));
    if (failure == NoReader)
        platform::install(nullptr);
    if (failure == MissingFolder)
        QVERIFY(!QFile::exists(path));
    else if (failure == DeviceNode)
        QVERIFY(!QFileInfo("/dev/full").isFile());
    else
        QCOMPARE(fileBytes(path), kEarlierDump);
    if (failure == DiskFull) // nothing left beside it
        QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"earlier.md"});
    if (failure == ReaderBusy) // not one command or read reached the reader
        QCOMPARE(int(s.reader().events().size()), 0);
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

QTEST_GUILESS_MAIN(TestMd)
#include "tst_md.moc"
