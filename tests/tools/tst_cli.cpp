// carvex-cli as a user meets it: the program run as a process against the simulated reader
// mounted with carvex-sim, one console after the other; its output, its files and its exit status.
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QtTest>

#include <signal.h>
#include <zlib.h>

namespace {

const QString kCli = QStringLiteral(CARVEX_CLI_BINARY);
const QString kSim = QStringLiteral(CARVEX_SIM_BINARY);

QByteArray bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

QString crcOf(const QByteArray &data)
{
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return QString::number(crc, 16);
}

bool canMount()
{
    return QFileInfo::exists("/dev/fuse") && !QStandardPaths::findExecutable("fusermount3").isEmpty();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// carvex-sim in the foreground on a mount point of its own, named CARVEX (the drive's label),
// unmounted at the end.
class Mount {
public:
    Mount(const QString &parent, const QString &console, const QByteArray &image, const QStringList &more = {})
        : dir_(parent + "/CARVEX")
    {
        QDir().mkpath(dir_);
        const QString rom = parent + "/cartridge.bin";
        if (!writeFile(rom, image))
            return;
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(kSim, QStringList{"--console", console, "--rom", rom} << more << "-f" << dir_);
        proc_.waitForStarted(60000);
        for (int i = 0; i < 600 && proc_.state() != QProcess::NotRunning; ++i) {
            if (QFileInfo::exists(dir_ + "/V-DRIVER.DMP"))
                return;
            QThread::msleep(20);
        }
    }
    ~Mount()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        QProcess::execute("fusermount3", {"-u", "-q", dir_});
        if (!proc_.waitForFinished(30000)) {
            proc_.kill();
            proc_.waitForFinished(10000);
            QProcess::execute("fusermount3", {"-u", "-z", "-q", dir_});
        }
    }
    bool ready() const { return proc_.state() == QProcess::Running && QFileInfo::exists(dir_ + "/V-DRIVER.DMP"); }
    QString dir() const { return dir_; }

private:
    QString dir_;
    QProcess proc_;
};

struct Run {
    int status = -1;
    QStringList out; // standard output, line by line
    QString err;
};

// The environment names an empty folder as the reader's place, so that no run of the program
// ever looks at this machine's real drives; --device overrides it.
QProcessEnvironment cliEnvironment(const QString &noReader)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CARVEX_DEVICE", noReader);
    return env;
}

Run runCli(const QStringList &args, const QString &noReader)
{
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader));
    p.start(kCli, args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "carvex-cli did not finish";
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (!r.out.isEmpty() && r.out.last().isEmpty())
        r.out.removeLast();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every expected line occurs as a whole line, in this order (other lines may lie between).
bool inOrder(const QStringList &lines, const QStringList &expected, QString &missing)
{
    int at = 0;
    for (const QString &want : expected) {
        while (at < lines.size() && lines[at] != want)
            ++at;
        if (at == lines.size()) {
            missing = want;
            return false;
        }
        ++at;
    }
    return true;
}

#define VERIFY_LINES(lines, expected)                                                                 \
    do {                                                                                              \
        QString missing_;                                                                             \
        QVERIFY2(inOrder(lines, expected, missing_),                                                  \
                 qPrintable("missing or out of order: \"" + missing_ + "\" in:\n" + (lines).join('\n'))); \
    } while (0)

const QStringList kDeviceLines = {"--Device information--", "Driver label: CARVEX", "Device firmware: GEN_PCB02_FW310", ""};
const QString kRule = QString(40, '-');
const QString kNoMegaDrive =
    "No Mega Drive cartridge answers: check that it is seated and that MD/GEN is the console selected.";

QByteArray gbImage(sim::Board board, std::size_t size, const char *title)
{
    return bytes(sim::testrom::gb_image(board, size, title));
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void infoThenDump_data();
    void infoThenDump();
    void optionsOverrideTheProposal_data();
    void optionsOverrideTheProposal();
    void noRomSizeStopsBeforeTheDump();
    void usageErrors_data();
    void usageErrors();
    void helpDocumentsEveryOption();
    void readerAbsent_data();
    void readerAbsent();
    void pulledOutDuringTheDump();
    void ctrlCCancelsTheDumpAndLeavesNoFile();

private:
    QString noReader() const { return tmp.filePath("no-reader"); }
    QTemporaryDir tmp;
    QString work; // a fresh folder per test case
    int cases = 0;
};

void TestCli::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
    QVERIFY2(QFileInfo(kSim).isExecutable(), qPrintable(kSim));
    QVERIFY(QDir().mkpath(noReader()));
}

void TestCli::init()
{
    work = tmp.filePath(QString::number(++cases));
    QVERIFY(QDir().mkpath(work));
}

// Per console: info prints the workers' lines as plain text and the proposed settings; dump
// takes them (or the options) and writes the cartridge's image.
void TestCli::infoThenDump_data()
{
    QTest::addColumn<QString>("console");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QStringList>("infoLines");
    QTest::addColumn<QStringList>("dumpOptions");
    QTest::addColumn<QStringList>("dumpLines");

    // Mega Drive, Master System and MSX cartridges in no database are identified from themselves:
    // an image without a Mega Drive header is no cartridge, the others are probed.
    QTest::newRow("md: no header, no cartridge answers; size as option text")
        << "md" << QStringList{} << bytes(sim::testrom::patterned(0x40000, 1))
        << (kDeviceLines + QStringList{kNoMegaDrive, "Proposed settings: none (the cartridge was not identified)"})
        << QStringList{"--rom-size", "256 Kbytes"} << QStringList{"  ROM size: 256 Kbytes (given)"};
    std::vector<std::uint8_t> md = sim::testrom::patterned(0x20000, 4);
    sim::testrom::put_md_header(md, "CLI MD TEST", "GM T-12345 -00");
    QTest::newRow("md: header, the size read from the cartridge")
        << "md" << QStringList{} << bytes(md)
        << (kDeviceLines + QStringList{"--MD/GENS Cartridge information--", "Overseas name: CLI MD TEST",
                                       "Serial: GM T-12345 -00", "Size: 128KB", "Proposed settings:",
                                       "  ROM size: 128 Kbytes"})
        << QStringList{} << QStringList{"  ROM size: 128 Kbytes (identified)"};
    QTest::newRow("sms: probed through the mapper, size with a K unit")
        << "sms" << QStringList{} << bytes(sim::testrom::patterned(0x20000, 2))
        << (kDeviceLines + QStringList{"--SMS Cartridge information--", "Please set ROM SIZE to 128 Kbytes to dump ROM.",
                                       "Proposed settings:", "  ROM size: 128 Kbytes"})
        << QStringList{"--rom-size", "128k"} << QStringList{"  ROM size: 128 Kbytes (given)"};
    QTest::newRow("msx: ASCII 16 board found by probing, mapper by name")
        << "msx" << QStringList{"--board", "ascii16"} << bytes(sim::testrom::patterned(0x20000, 3))
        << (kDeviceLines + QStringList{"--MSX Cartridge information--", "Mapper: 5 (Ascii/16kb)", "ROM SIZE: 128 KB",
                                       "Proposed settings:", "  ROM size: 128 Kbytes", "  MMC type: Ascii/16kb"})
        << QStringList{"--rom-size", "128K", "--mmc", "Ascii/16kb"}
        << QStringList{"  ROM size: 128 Kbytes (given)", "  MMC type: Ascii/16kb (given)"};
    QTest::newRow("sfc: HiROM header, everything identified")
        << "sfc" << QStringList{} << bytes(sim::testrom::sfc_image(sim::Board::SfcHiRom, 0x100000, "CARVEX CLI SFC TEST 1"))
        << (kDeviceLines + QStringList{"--SFC/SNES Cartridge information--", "Title: CARVEX CLI SFC TEST 1", "ROM SIZE: 8Mbit",
                                       "RAM SIZE: 0Kbytes", kRule, "Proposed settings:", "  ROM size: 8 Mbit",
                                       "  MMC type: HIROM", "  RAM size: NONE"})
        << QStringList{} << QStringList{"  ROM size: 8 Mbit (identified)", "  MMC type: HIROM (identified)"};
    QTest::newRow("gb: MBC5 header, everything identified")
        << "gb" << QStringList{} << gbImage(sim::Board::GbMbc5, 0x40000, "CLI GB TEST")
        << (kDeviceLines + QStringList{"--GB/GBC Cartridge information--", "Title: CLI GB TEST", "ROM SIZE: 256 KB",
                                       "RAM SIZE: 0 Bytes", "Proposed settings:", "  ROM size: 256KB",
                                       "  MMC type: MBC5", "  RAM size: NONE"})
        << QStringList{} << QStringList{"  ROM size: 256KB (identified)", "  MMC type: MBC5 (identified)"};

    // A game code of the database: its size is 8 MiB, the image here only 1 MiB.
    std::vector<std::uint8_t> gba = sim::testrom::patterned(0x100000, 6);
    sim::testrom::put_gba_header(gba, "CLI GBA", "BZPJ");
    QTest::newRow("gba: database hit with save type, smaller size given as option text")
        << "gba" << QStringList{} << bytes(gba)
        << (kDeviceLines + QStringList{"--GBA Cartridge information--", "Title: Dr. Mario & Panel de Pon (Japan)",
                                       "ROM SIZE: 64Mbit", "RAM SIZE: 512Bytes", kRule, "Proposed settings:",
                                       "  ROM size: 64Mbit", "  RAM type: EEP", "  RAM size: 512 bytes"})
        << QStringList{"--rom-size", "8mbit"} << QStringList{"  ROM size: 8Mbit (given)"};
}

void TestCli::infoThenDump()
{
    QFETCH(QString, console);
    QFETCH(QStringList, simOptions);
    QFETCH(QByteArray, image);
    QFETCH(QStringList, infoLines);
    QFETCH(QStringList, dumpOptions);
    QFETCH(QStringList, dumpLines);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    Mount m(work, console, image, simOptions);
    QVERIFY2(m.ready(), "carvex-sim did not mount");

    const Run info = runCli({"info", "--console", console, "--device", m.dir()}, noReader());
    QCOMPARE(info.status, 0);
    VERIFY_LINES(info.out, infoLines);
    QVERIFY2(!info.out.join('\n').contains("<hr>"), qPrintable(info.out.join('\n')));
    QCOMPARE(info.err, QString());

    const QString output = work + "/dump.bin";
    const Run dump = runCli(QStringList{"dump", "--console", console, "--device", m.dir(), "--output", output} + dumpOptions,
                            noReader());
    QVERIFY2(dump.status == 0, qPrintable(dump.err));
    const QByteArray saved = readFile(output);
    const int size = saved.size();
    QVERIFY(size > 0 && size <= image.size());
    QCOMPARE(crcOf(saved), crcOf(image.left(size)));
    dumpLines << "Reading data from ROM to file: " + output << "Save file success." + output
              << "File CRC: 0x" + crcOf(saved);
    VERIFY_LINES(dump.out, dumpLines);
    // Standard error is no terminal here: no progress, no complaint.
    QCOMPARE(dump.err, QString());
}

// The command line wins over identify: a Game Boy MBC5 board whose header claims ROM only.
void TestCli::optionsOverrideTheProposal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("MMC type by name, size from identify")
        << QStringList{"--mmc", "mbc5"} << 0x200000
        << QStringList{"  ROM size: 2048KB (identified)", "  MMC type: MBC5 (given)"};
    QTest::newRow("MMC type by number, size as option text")
        << QStringList{"--mmc", "4", "--rom-size", "256KB"} << 0x40000
        << QStringList{"  ROM size: 256KB (given)", "  MMC type: MBC5 (given)"};
    QTest::newRow("size with an M unit")
        << QStringList{"--mmc", "MBC5", "--rom-size", "1M"} << 0x100000
        << QStringList{"  ROM size: 1024KB (given)", "  MMC type: MBC5 (given)"};
    QTest::newRow("odd byte count without identify")
        << QStringList{"--no-identify", "--mmc", "MBC5", "--rom-size", "0x30000"} << 0x30000
        << QStringList{"  ROM size: 196608 bytes (no ROM size option of GB/GBC carries this value) (given)",
                       "  MMC type: MBC5 (given)"};
}

void TestCli::optionsOverrideTheProposal()
{
    QFETCH(QStringList, options);
    QFETCH(int, size);
    QFETCH(QStringList, lines);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x200000, "CLI OVERRIDE");
    sim::testrom::put_gb_header(rom, "CLI OVERRIDE", 0x00); // ROM only, says the header
    Mount m(work, "gb", bytes(rom), {"--board", "mbc5"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");

    const QString output = work + "/dump.gb";
    const Run r = runCli(QStringList{"dump", "--console", "gb", "--device", m.dir(), "-o", output} + options, noReader());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    VERIFY_LINES(r.out, lines);
    QCOMPARE(crcOf(readFile(output)), crcOf(bytes(rom).left(size)));
}

void TestCli::noRomSizeStopsBeforeTheDump()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    Mount m(work, "md", bytes(sim::testrom::patterned(0x20000, 9)));
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString output = work + "/dump.md";
    const Run r = runCli({"dump", "--console", "md", "--device", m.dir(), "-o", output}, noReader());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("ROM size is not known"), qPrintable(r.err));
    const QStringList identified = kDeviceLines + QStringList{kNoMegaDrive};
    VERIFY_LINES(r.out, identified);
    QVERIFY(!r.out.join('\n').contains("Reading data from ROM"));
    QVERIFY(!QFileInfo::exists(output));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("says");
    const QString out = "@out";
    QTest::newRow("unknown option") << QStringList{"info", "--console", "gb", "--fast"} << QStringList{"fast", "Usage:"};
    QTest::newRow("no command") << QStringList{"--console", "gb"} << QStringList{"info or dump"};
    QTest::newRow("unknown command") << QStringList{"flash", "--console", "gb"} << QStringList{"flash"};
    QTest::newRow("no console") << QStringList{"info"} << QStringList{"--console", "md, sms, msx, sfc, gb, gba"};
    QTest::newRow("unknown console") << QStringList{"info", "--console", "nes"} << QStringList{"\"nes\"", "gba"};
    QTest::newRow("dump without --output") << QStringList{"dump", "--console", "gb"} << QStringList{"--output"};
    QTest::newRow("dump option with info") << QStringList{"info", "--console", "gb", "--rom-size", "32K"}
                                           << QStringList{"--rom-size", "dump"};
    QTest::newRow("size no option carries") << QStringList{"dump", "--console", "gb", "-o", out, "--rom-size", "48K"}
                                            << QStringList{"\"48K\"", "32KB, 64KB", "8192KB", "byte count"};
    QTest::newRow("size text of another console")
        << QStringList{"dump", "--console", "gb", "-o", out, "--rom-size", "12 Mbit"} << QStringList{"\"12 Mbit\""};
    QTest::newRow("byte count without its unit") << QStringList{"dump", "--console", "msx", "-o", out, "--rom-size", "32"}
                                                 << QStringList{"32K"};
    QTest::newRow("more than any cartridge") << QStringList{"dump", "--console", "gba", "-o", out, "--rom-size", "0x8000000"}
                                             << QStringList{"67108864"};
    QTest::newRow("MMC type no option carries") << QStringList{"dump", "--console", "gb", "-o", out, "--mmc", "MBC9"}
                                                << QStringList{"\"MBC9\"", "4 (MBC5)"};
    QTest::newRow("MMC type for a dump without one") << QStringList{"dump", "--console", "md", "-o", out, "--mmc", "0"}
                                                     << QStringList{"MD/GEN", "no MMC type"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, says);
    const QString output = work + "/never.bin";
    args.replaceInStrings("@out", output);
    const Run r = runCli(args, noReader());
    QCOMPARE(r.status, 2);
    for (const QString &text : says)
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

void TestCli::helpDocumentsEveryOption()
{
    const Run r = runCli({"--help"}, noReader());
    QCOMPARE(r.status, 0);
    const QString text = r.out.join('\n');
    for (const char *option : {"--console", "--output", "--rom-size", "--mmc", "--no-identify", "--device", "Examples:",
                               "Exit status"})
        QVERIFY2(text.contains(option), option);
    QVERIFY(text.startsWith("Usage: carvex-cli"));
}

void TestCli::readerAbsent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("info") << QStringList{"info", "--console", "gb"} << "no reader found";
    QTest::newRow("dump, --device names an empty folder")
        << QStringList{"dump", "--console", "sfc", "-o", "@out", "--rom-size", "4 Mbit", "--device", "@empty"}
        << "no reader found";
    QTest::newRow("dump without identify needs a ROM size before it looks")
        << QStringList{"dump", "--console", "sfc", "-o", "@out", "--no-identify"} << "no ROM size";
}

void TestCli::readerAbsent()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const QString output = work + "/never.bin";
    args.replaceInStrings("@out", output);
    args.replaceInStrings("@empty", noReader());
    const Run r = runCli(args, noReader());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(output));
}

void TestCli::pulledOutDuringTheDump()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    Mount m(work, "gb", gbImage(sim::Board::GbMbc5, 0x80000, "CLI PULLED"), {"--pull-out-after", "40"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString output = work + "/dump.gb";
    const Run r = runCli({"dump", "--console", "gb", "--device", m.dir(), "-o", output}, noReader());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("the dump failed: ") && r.err.contains("no file was written"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(output));
}

// Ctrl-C while a slow reader is being read: the dump stops, the file that was there stays as
// it was, nothing else is left beside it.
void TestCli::ctrlCCancelsTheDumpAndLeavesNoFile()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    // 128 chunks of 16 KiB at 20 ms each: the dump would take seconds, the cancel stops it at once.
    Mount m(work, "gb", gbImage(sim::Board::GbMbc5, 0x200000, "CLI CANCEL"), {"--read-delay-us", "20000"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString folder = work + "/out";
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/dump.gb";
    QVERIFY(writeFile(output, "an earlier dump"));

    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader()));
    p.start(kCli, {"dump", "--console", "gb", "--device", m.dir(), "-o", output, "--no-identify", "--rom-size", "2M",
                   "--mmc", "MBC5"});
    QVERIFY(p.waitForStarted(60000));
    QByteArray out;
    while (!out.contains("Reading data from ROM to file:") && p.state() == QProcess::Running && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    QVERIFY2(out.contains("Reading data from ROM to file:"), out.constData());
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(60000));
    out += p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());

    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("canceled: no file was written"), qPrintable(err));
    QVERIFY2(out.contains("Dump canceled at image offset 0x"), out.constData());
    QVERIFY(!out.contains("Save file success."));
    QCOMPARE(readFile(output), QByteArray("an earlier dump"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.gb"});
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
