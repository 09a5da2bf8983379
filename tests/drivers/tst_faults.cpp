// SPDX-License-Identifier: GPL-3.0-or-later
// What every console's workers do when the reader or the disk fails: a dump that fails or stops
// writes no file and leaves an earlier one as it was; an identify run whose command or read
// fails says so and presets nothing. One table over console and fault.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "device/platform.h"
#include "drivers/consoles.h"
#include "sim/reader.h"
#include "tests/device/smalldisk.h"

#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <optional>

namespace {

enum Fault {
    NoReader,       // nothing mounted
    PulledOut,      // gone after the first chunk
    ReadError,      // the read after the first chunk fails
    ShortReads,     // from the first chunk on, reads deliver half
    CommandRefused, // the first command after the first chunk does not reach the reader
    Canceled,       // Cancel pressed after the first chunk
    MissingFolder,  // the output folder does not exist
    DeviceNode,     // the output path is a device node
    RefusedFolder,  // the system refuses new files in the output folder
    FullDisk,       // the output disk has less room than the image needs
    ReaderBusy,     // another operation holds the reader
    SaveCutShort,   // the save's write ends early (a file size limit: the check before the read passes)
    NoRomSize,      // no ROM size set
};

// A limit on the size of the files this process writes, for as long as the object lives; a write
// past it fails with EFBIG instead of raising SIGXFSZ.
struct FileSizeLimit {
    struct rlimit before {};
    bool set = false;
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
            return;
        struct rlimit tight = before;
        tight.rlim_cur = bytes;
        set = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            ::setrlimit(RLIMIT_FSIZE, &before);
    }
};

// Faults of the output found before the first read.
bool beforeTheRead(Fault f) { return f == MissingFolder || f == DeviceNode || f == RefusedFolder || f == FullDisk; }



// A cartridge of each console, with the settings a dump of it takes.
struct Case {
    ConsoleCode code;
    sim::Cartridge cart;
    int romSize;
    int mmcType;
};

Case caseOf(ConsoleCode code)
{
    using sim::Board;
    using sim::Console;
    const auto cart = [](Console c, Board b, int size) { return sim::Cartridge{c, b, bytes(pattern(size, 9))}; };
    switch (code) {
    case kConsoleMd: return {code, cart(Console::MegaDrive, Board::Linear, 0x80000), 0x80000, 0};
    case kConsoleSms: return {code, cart(Console::MasterSystem, Board::SegaMapper, 0x40000), 0x40000, 0};
    case kConsoleMsx: return {code, cart(Console::Msx, Board::MsxAscii16, 0x20000), 0x20000, 5};
    case kConsoleSfc: return {code, cart(Console::SuperFamicom, Board::SfcHiRom, 0x80000), 0x80000, 2};
    case kConsoleGb: return {code, cart(Console::GameBoy, Board::GbMbc5, 0x40000), 0x40000, 4};
    case kConsoleGba: return {code, cart(Console::GameBoyAdvance, Board::Linear, 0x40000), 0x40000, 0};
    }
    return {code, {}, 0, 0};
}

// The line that says why, by its start; a reader that goes away mid-dump fails the next command
// or the next read, whichever that console's chunk begins with.
QStringList linesFor(Fault fault)
{
    switch (fault) {
    case NoReader: return {"No reader found: connect the Carvex reader and check that its drive is mounted."};
    case PulledOut:
        return {"Reading the cartridge failed at image offset 0x",
                "The reader did not accept a command at image offset 0x"};
    case ReadError: return {"Reading the cartridge failed at image offset 0x"};
    case ShortReads: return {"The reader returned "};
    case CommandRefused: return {"The reader did not accept a command at image offset 0x"};
    case Canceled: return {"Dump canceled at image offset 0x"};
    case MissingFolder: return {"The image can not be saved there (the folder does not exist): nothing was read."};
    case DeviceNode: return {"The image can not be saved there (it is not a regular file): nothing was read."};
    case RefusedFolder: return {"The image can not be saved there ("};
    case FullDisk: return {"The disk has "};
    case ReaderBusy: return {"The reader is busy with another operation"};
    // The file may not grow that large: said in words of ours, with the system's own.
    case SaveCutShort: return {"The file could not be written: there is no room for it (File too large)"};
    case NoRomSize: return {"No ROM size is set"};
    }
    return {};
}

bool startsWithAny(const QString &line, const QStringList &starts)
{
    for (const QString &s : starts)
        if (line.startsWith(s))
            return true;
    return false;
}

} // namespace
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(ConsoleCode)

class TestFaults : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void init() { default_device_link().reset(); }
    void dumpThatFailsWritesNothing_data();
    void dumpThatFailsWritesNothing();
    void identifyThatFailsPresetsNothing_data();
    void identifyThatFailsPresetsNothing();
    void anExceptionEndsTheRunAsAFailure();
};

namespace {
// A backend that fails as no system call does: with an exception.
class ThrowingPlatform : public platform::Platform {
public:
    std::vector<platform::Volume> volumes() override { throw std::runtime_error("the volume list broke"); }
    bool describe(const std::string &, platform::Volume &) override { return false; }
    platform::IoResult readDirect(const std::string &, void *, std::size_t, std::uint64_t) override
    {
        return platform::IoResult::failed(EIO);
    }
    platform::IoResult writeFile(const std::string &, const void *, std::size_t) override
    {
        return platform::IoResult::failed(EIO);
    }
};
} // namespace

// Whatever a run meets, it ends: a dump with its failure line and error(0), an identify with
// a failed result, each with the exception's own text.
void TestFaults::anExceptionEndsTheRunAsAFailure()
{
    ThrowingPlatform throwing;
    platform::install(&throwing);
    std::unique_ptr<DumpThread> dump(console_by_code(kConsoleMd)->makeDump());
    dump->fileName = tmp.filePath("never.md");
    dump->romSize = 0x20000;
    const WorkerRun dumped = runWorker(*dump);
    std::unique_ptr<InfoThread> info(console_by_code(kConsoleMd)->makeInfo());
    const WorkerRun identified = runWorker(*info);
    platform::install(nullptr);

    QCOMPARE(dumped.errors, QVector<int>{0});
    QCOMPARE(dumped.log.last(), QString("The dump failed: the volume list broke. No file was written."));
    QVERIFY(!QFile::exists(dump->fileName));
    QCOMPARE(identified.identifiedCount, 1);
    QVERIFY(!identified.identification.usable());
    QCOMPARE(identified.log.last(), QString("The identify run failed: the volume list broke"));
}

void TestFaults::dumpThatFailsWritesNothing_data()
{
    QTest::addColumn<ConsoleCode>("code");
    QTest::addColumn<Fault>("fault");

    const std::pair<Fault, const char *> faults[] = {
        {NoReader, "no reader"},          {PulledOut, "pulled out mid-dump"},
        {ReadError, "read error"},        {ShortReads, "short reads"},
        {CommandRefused, "command refused mid-dump"}, {Canceled, "canceled"},
        {MissingFolder, "folder missing"}, {DeviceNode, "device node"},
        {RefusedFolder, "folder refused"}, {FullDisk, "disk full"},
        {ReaderBusy, "reader busy"},       {SaveCutShort, "save cut short"},
        {NoRomSize, "no ROM size"},
    };
    for (const ConsoleDescriptor &c : consoles())
        for (const auto &[fault, name] : faults) {
            // The Mega Drive chunks are plain reads: after the first one no command goes out.
            if (fault == CommandRefused && c.code == kConsoleMd)
                continue;
            QTest::addRow("%s: %s", c.name(), name) << c.code << fault;
        }
}

void TestFaults::dumpThatFailsWritesNothing()
{
    QFETCH(ConsoleCode, code);
    QFETCH(Fault, fault);
    const Case c = caseOf(code);

    sim::ScopedSimReader s(c.cart);
    sim::SimPlatform empty;
    if (fault == NoReader)
        platform::install(&empty);

    // An earlier dump sits at the path: a failed run must leave it as it was.
    QString path = tmp.filePath(QString("earlier-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_').remove(':'));
    QVERIFY(writeEarlierDump(path));
    if (fault == MissingFolder)
        path = tmp.filePath("no/such/folder/game.bin");
    if (fault == DeviceNode)
        path = "/dev/full";
    if (fault == RefusedFolder)
        path = "/sys/game.bin"; // sysfs takes no new files, not even from root
    // A disk with room for the earlier dump, not for the new one beside it.
    const QString smallFolder = tmp.filePath(QString("small-%1").arg(code));
    std::optional<SmallDisk> small;
    if (fault == FullDisk) {
        small.emplace(smallFolder, 64);
        if (!small->mounted())
            QSKIP("A small tmpfs can not be mounted here: the disk-full case needs one.");
        path = smallFolder + "/earlier.bin";
        QVERIFY(writeEarlierDump(path));
    }
    // Another operation holds the reader.
    ReaderHold other;
    if (fault == ReaderBusy) {
        QVERIFY(default_device_link().find());
        other = default_device_link().reserve();
        QVERIFY(other.held());
    }

    const QStringList filesBefore = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    std::optional<FileSizeLimit> limit;
    if (fault == SaveCutShort)
        limit.emplace(0x10000);

    std::unique_ptr<DumpThread> worker(console_by_code(code)->makeDump());
    worker->fileName = path;
    worker->romSize = fault == NoRomSize ? 0 : c.romSize;
    if (auto *mapped = qobject_cast<MappedDumpThread *>(worker.get()))
        mapped->mapper = mapper_from_option(code, c.mmcType);
    bool struck = false;
    const WorkerRun run = runWorker(*worker, [&](int ile, int max) {
        if (struck || max != c.romSize || ile <= 1)
            return; // the first chunk is in: strike now
        struck = true;
        sim::Faults f;
        switch (fault) {
        case PulledOut: f.pullOutAfter = 0; break;
        case ReadError: f.failReadNumber = 0; break;
        case ShortReads: f.shortReads = true; break;
        case CommandRefused: f.failCommandNumber = 0; break;
        case Canceled: worker->canceled(); return;
        default: return;
        }
        s.reader().setFaults(f);
    });

    limit.reset();
    QCOMPARE(run.errors, QVector<int>{0});
    QCOMPARE(run.progress.last(), qMakePair(1, 1));
    QVERIFY2(startsWithAny(run.log.last(), linesFor(fault)), qPrintable(run.log.join(" | ")));
    // The result says how the dump ended, in the words of its last line, and holds no file.
    const QMap<Fault, DumpEnd> ends{
        {NoReader, DumpEnd::NoReader},         {PulledOut, DumpEnd::ReadFailed},
        {ReadError, DumpEnd::ReadFailed},      {ShortReads, DumpEnd::ReadFailed},
        {CommandRefused, DumpEnd::ReadFailed}, {Canceled, DumpEnd::Canceled},
        {MissingFolder, DumpEnd::TargetRefused}, {DeviceNode, DumpEnd::TargetRefused},
        {RefusedFolder, DumpEnd::TargetRefused}, {FullDisk, DumpEnd::TargetRefused},
        {ReaderBusy, DumpEnd::ReaderBusy},     {SaveCutShort, DumpEnd::SaveFailed},
        {NoRomSize, DumpEnd::NotSet},
    };
    QCOMPARE(run.results.size(), 1);
    const DumpResult &result = run.results[0];
    QVERIFY2(result.end == ends.value(fault), dump_end_name(result.end));
    QCOMPARE(result.why, run.log.last());
    QVERIFY(!result.saved() && result.imagePath.isEmpty() && result.reportPath.isEmpty());
    if (fault == SaveCutShort) // the earlier dump, and nothing left beside it
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    if (beforeTheRead(fault)) {
        for (const sim::Event &e : s.reader().events())
            QVERIFY2(e.kind != sim::Event::Read, "the cartridge was read before the save was known to fail");
    }
    if (fault == MissingFolder || fault == RefusedFolder)
        QVERIFY(!QFile::exists(path));
    else if (fault == DeviceNode)
        QVERIFY(!QFileInfo(path).isFile());
    else
        QCOMPARE(fileBytes(path), kEarlierDump);
    if (fault == FullDisk) // nothing left beside it
        QCOMPARE(QDir(smallFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"earlier.bin"});
    if (fault == ReaderBusy) // not one command or read reached the reader
        QCOMPARE(int(s.reader().events().size()), 0);
    platform::install(nullptr);
}

void TestFaults::identifyThatFailsPresetsNothing_data()
{
    QTest::addColumn<ConsoleCode>("code");
    QTest::addColumn<Fault>("fault");
    for (const ConsoleDescriptor &c : consoles()) {
        QTest::addRow("%s: reader busy", c.name()) << c.code << ReaderBusy;
        QTest::addRow("%s: first read fails", c.name()) << c.code << ReadError;
        QTest::addRow("%s: first command refused", c.name()) << c.code << CommandRefused;
        QTest::addRow("%s: no reader", c.name()) << c.code << NoReader;
    }
}

void TestFaults::identifyThatFailsPresetsNothing()
{
    QFETCH(ConsoleCode, code);
    QFETCH(Fault, fault);

    sim::ScopedSimReader s(caseOf(code).cart);
    sim::SimPlatform empty;
    if (fault == NoReader)
        platform::install(&empty);
    sim::Faults f;
    f.failReadNumber = fault == ReadError ? 0 : -1;
    f.failCommandNumber = fault == CommandRefused ? 0 : -1;
    s.reader().setFaults(f);
    ReaderHold other;
    if (fault == ReaderBusy) {
        QVERIFY(default_device_link().find());
        other = default_device_link().reserve();
        QVERIFY(other.held());
    }

    std::unique_ptr<InfoThread> worker(console_by_code(code)->makeInfo());
    const WorkerRun run = runWorker(*worker);
    platform::install(nullptr);

    QVERIFY2(run.presets.isEmpty(), qPrintable(run.presets.join(", ")));
    QVERIFY(run.errors.isEmpty());
    const QString why = fault == NoReader     ? "No reader found: connect the Carvex reader"
                        : fault == ReaderBusy ? "The reader is busy with another operation"
                        : fault == ReadError  ? "Reading the cartridge failed at window offset 0x"
                                              : "The reader did not accept a command: the cartridge was not identified.";
    QVERIFY2(run.log.last().startsWith(why), qPrintable(run.log.join(" | ")));
    // No reader: "Can not open dump device." and why.
    // A failed command or read: the link's own reason ("The reader can not be used (Input/output
    // error).") before what failed.
    QCOMPARE(run.log.size(), fault == NoReader ? 2 : fault == ReaderBusy ? 1 : kDeviceLines.size() + 2);
    if (fault != NoReader && fault != ReaderBusy)
        QVERIFY2(run.log[run.log.size() - 2].startsWith("The reader "), qPrintable(run.log.join(" | ")));
    // One result, after the last line, whose failure is typed: nobody compares log texts.
    QCOMPARE(run.identifiedCount, 1);
    const IdentifyFailure kind = fault == NoReader     ? IdentifyFailure::NoReader
                                 : fault == ReaderBusy ? IdentifyFailure::ReaderBusy
                                 : fault == ReadError  ? IdentifyFailure::ReadFailed
                                                       : IdentifyFailure::CommandFailed;
    QCOMPARE(int(run.identification.failure), int(kind));
    QCOMPARE(run.identification.failureLine, run.log.last());
    QVERIFY(!run.identification.usable());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
