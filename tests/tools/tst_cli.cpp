// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-cli as a user meets it: the program run as a process against the simulated reader
// mounted with carvex-sim, one console after the other; its output, its files and its exit status.
#include "sim/reader.h"
#include "tests/device/smalldisk.h"
#include "tests/simmount.h"
#include "sim/testroms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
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

bool canMount() { return SimMount::possible(); }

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

// The simulated reader mounted for one test case.
class Mount : public SimMount {
public:
    Mount(const QString &parent, const QString &console, const QByteArray &image, const QStringList &more = {})
        : SimMount(kSim, parent, console, image, more)
    {
    }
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

Run finish(QProcess &p)
{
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

Run runCli(const QStringList &args, const QString &noReader)
{
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader));
    p.start(kCli, args);
    return finish(p);
}

// Waits while `p` runs until `ready` says yes; false when `p` ended first.
bool waitUntil(QProcess &p, const std::function<bool()> &ready)
{
    for (int i = 0; i < 3000 && p.state() != QProcess::NotRunning; ++i) {
        if (ready())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The threads of process `pid`.
int threadsOf(qint64 pid) { return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

// A folder that stands in for the reader, with its three files; `fifo` names the one of them
// that is a FIFO instead, `folder` the one that is a folder instead.
bool plainReader(const QString &dir, const QString &fifo, const QString &folder)
{
    QDir().mkpath(dir);
    QByteArray identity(0x8000, '\xFF');
    identity += QByteArray("GEN_PCB02_FW310").leftJustified(0x800, '\0');
    const QByteArray window = bytes(sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "PLAIN"));
    const std::pair<QString, QByteArray> files[] = {
        {"V-DRIVER.DMP", identity}, {"CMD.CMD", QByteArray(512, '\0')}, {"DUMP.ROM", window}};
    for (const auto &f : files) {
        const QString path = dir + "/" + f.first;
        if (f.first == fifo) {
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                return false;
        } else if (f.first == folder) {
            if (!QDir().mkpath(path))
                return false;
        } else if (!writeFile(path, f.second)) {
            return false;
        }
    }
    return true;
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
    void noRomSizeStopsBeforeTheDump_data();
    void noRomSizeStopsBeforeTheDump();
    void usageErrors_data();
    void usageErrors();
    void helpDocumentsEveryOption();
    void readerAbsent_data();
    void readerAbsent();
    void pulledOutDuringTheDump();
    void ctrlCCancelsTheDumpAndLeavesNoFile();
    void evidenceAndRefusals_data();
    void evidenceAndRefusals();
    void identifyFailsForAReasonOfTheReader_data();
    void identifyFailsForAReasonOfTheReader();
    void oneOperationAtATimePerReader_data();
    void oneOperationAtATimePerReader();
    void aReaderThatDoesNotAnswer_data();
    void aReaderThatDoesNotAnswer();
    void namesAreTakenByteForByte();
    void filesBesideTheImage_data();
    void filesBesideTheImage();
    void aHoldThatCannotBeTakenStopsTheRun();
    void namesAreShownSafely();
    void aReaderClosedToThisUserIsNotCalledAbsent();
    void aClosedOutputDoesNotLoseTheDump();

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

// Per console: info prints the workers' lines as plain text, the proposed settings and what speaks
// for each size identify considered; dump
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
                                       "  ROM size: 128 Kbytes", "ROM size evidence:",
                                       "  128 KB (probe): the header's ROM range ends at 128 KB; probe: the ROM's start "
                                       "shows again at 128 KB; probe: the data ends at 128 KB, only 0xFF above it"})
        << QStringList{} << QStringList{"  ROM size: 128 Kbytes (identified: probe)"};
    QTest::newRow("sms: probed through the mapper, size with a K unit")
        << "sms" << QStringList{} << bytes(sim::testrom::patterned(0x20000, 2))
        << (kDeviceLines + QStringList{"--SMS Cartridge information--", "ROM SIZE: 128 Kbytes",
                                       "Proposed settings:", "  ROM size: 128 Kbytes", "ROM size evidence:",
                                       "  128 KB (probe): probe through the mapper: the banks show 128 KB of ROM (a "
                                       "mirror or an empty bus above)"})
        << QStringList{"--rom-size", "128k"} << QStringList{"  ROM size: 128 Kbytes (given)"};
    QTest::newRow("msx: ASCII 16 board found by probing, mapper by name")
        << "msx" << QStringList{"--board", "ascii16"} << bytes(sim::testrom::patterned(0x20000, 3))
        << (kDeviceLines + QStringList{"--MSX Cartridge information--", "Mapper: 5 (Ascii/16kb)", "ROM SIZE: 128 KB",
                                       "Proposed settings:", "  ROM size: 128 Kbytes", "  MMC type: Ascii/16kb",
                                       "ROM size evidence:", "  128 KB (probe): probe: bank 8 of the mapper shows bank 0 again"})
        << QStringList{"--rom-size", "128K", "--mmc", "Ascii/16kb"}
        << QStringList{"  ROM size: 128 Kbytes (given)", "  MMC type: Ascii/16kb (given)"};
    QTest::newRow("sfc: HiROM header, everything identified")
        << "sfc" << QStringList{} << bytes(sim::testrom::sfc_image(sim::Board::SfcHiRom, 0x100000, "CARVEX CLI SFC TEST 1"))
        << (kDeviceLines + QStringList{"--SFC/SNES Cartridge information--", "Title: CARVEX CLI SFC TEST 1", "ROM SIZE: 8Mbit",
                                       "RAM SIZE: 0Kbytes", "Proposed settings:", "  ROM size: 8 Mbit",
                                       "  MMC type: HIROM", "  RAM size: NONE", "ROM size evidence:",
                                       "  1 MB (header): the header's ROM size code 0x0a"})
        << QStringList{} << QStringList{"  ROM size: 8 Mbit (identified: header)", "  MMC type: HIROM (identified: header)"};
    QTest::newRow("gb: MBC5 header, everything identified")
        << "gb" << QStringList{} << gbImage(sim::Board::GbMbc5, 0x40000, "CLI GB TEST")
        << (kDeviceLines + QStringList{"--GB/GBC Cartridge information--", "Title: CLI GB TEST", "ROM SIZE: 256 KB",
                                       "RAM SIZE: 0 Bytes", "Proposed settings:", "  ROM size: 256KB",
                                       "  MMC type: MBC5", "  RAM size: NONE", "ROM size evidence:",
                                       "  256 KB (header): the header's ROM size code 0x03"})
        << QStringList{} << QStringList{"  ROM size: 256KB (identified: header)", "  MMC type: MBC5 (identified: header)"};

    // A game code of the database: its size is 8 MiB, the image here only 1 MiB, which the
    // cartridge shows (the bus's address pattern past it): the cartridge's own size is proposed.
    std::vector<std::uint8_t> gba = sim::testrom::patterned(0x100000, 6);
    sim::testrom::put_gba_header(gba, "CLI GBA", "BZPJ");
    QTest::newRow("gba: database hit with save type, smaller size given as option text")
        << "gba" << QStringList{} << bytes(gba)
        << (kDeviceLines + QStringList{"--GBA Cartridge information--", "Title: Dr. Mario & Panel de Pon (Japan)",
                                       "ROM SIZE: 64Mbit", "RAM SIZE: 512 bytes",
                                       // the test cartridge holds 1 MiB: the list's size is checked against it
                                       "The list gives 64Mbit, but the cartridge shows the bus's address pattern "
                                       "from 8Mbit on: the size read from the cartridge is proposed.",
                                       "Proposed settings:", "  ROM size: 8Mbit", "  RAM type: EEP",
                                       "  RAM size: 512 bytes", "ROM size evidence:",
                                       "  8 MB (database): the list's entry for game code BZPJ",
                                       "  1 MB (probe): probe: the bus's address pattern from 1 MB on"})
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
    VERIFY_LINES(info.out, infoLines);
    QVERIFY2(!info.out.join('\n').contains("<hr>"), qPrintable(info.out.join('\n')));
    // No cartridge answered: info says so, and fails.
    const bool identified = !infoLines.contains(kNoMegaDrive);
    QCOMPARE(info.status, identified ? 0 : 1);
    QCOMPARE(info.err, identified ? QString() : "carvex-cli: the cartridge was not identified: " + kNoMegaDrive + "\n");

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
    // Every image here holds what the cartridge showed: no advice to dump again (the Game Boy
    // Advance list's larger size is not advised, the cartridge showed the bus from 8 Mbit on).
    QVERIFY2(!dump.out.join('\n').contains("dump it again with --rom-size"), qPrintable(dump.out.join('\n')));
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
        << QStringList{"  ROM size: 2048KB (identified: header)", "  MMC type: MBC5 (given)"};
    QTest::newRow("MMC type by number, size as option text")
        << QStringList{"--mmc", "4", "--rom-size", "256KB"} << 0x40000
        << QStringList{"  ROM size: 256KB (given)", "  MMC type: MBC5 (given)",
                       "The header says the cartridge holds 2 MB, more than was read: dump it again with --rom-size 2M"};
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

// Identify found nothing: info and dump fail with the real cause, not the ROM size; a reader
// whose firmware identifies no Master System cartridge still dumps one at a size given by hand.
void TestCli::noRomSizeStopsBeforeTheDump_data()
{
    QTest::addColumn<QString>("console");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("sizeByHand"); // dumps with this
    QTest::newRow("no Mega Drive cartridge answers") << "md" << QStringList{} << kNoMegaDrive << QStringList{};
    QTest::newRow("firmware 309 identifies no Master System cartridge")
        << "sms" << QStringList{"--identity", "GEN_PCB02_FW309"}
        << "This firmware identifies no Master System cartridge, but it can dump one: set the ROM size by hand."
        << QStringList{"--rom-size", "128K"};
}

void TestCli::noRomSizeStopsBeforeTheDump()
{
    QFETCH(QString, console);
    QFETCH(QStringList, simOptions);
    QFETCH(QString, cause);
    QFETCH(QStringList, sizeByHand);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QByteArray rom = bytes(sim::testrom::patterned(0x20000, 9));
    Mount m(work, console, rom, simOptions);
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString output = work + "/dump." + console;
    const Run info = runCli({"info", "--console", console, "--device", m.dir()}, noReader());
    QCOMPARE(info.status, 1);
    QCOMPARE(info.err, "carvex-cli: the cartridge was not identified: " + cause + "\n");
    const Run r = runCli({"dump", "--console", console, "--device", m.dir(), "-o", output}, noReader());
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, "carvex-cli: the cartridge was not identified, nothing was read: " + cause + "\n");
    VERIFY_LINES(r.out, (QStringList{"--Device information--", cause}));
    QVERIFY(!r.out.join('\n').contains("Reading data from ROM"));
    QVERIFY(!QFileInfo::exists(output));
    if (sizeByHand.isEmpty())
        return;
    const Run byHand = runCli(QStringList{"dump", "--console", console, "--device", m.dir(), "-o", output} + sizeByHand,
                              noReader());
    QVERIFY2(byHand.status == 0, qPrintable(byHand.err));
    QCOMPARE(readFile(output), rom);
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("says");
    const QString out = "@out";
    QTest::newRow("unknown option") << QStringList{"info", "--console", "gb", "--fast"} << QStringList{"fast", "Usage:"};
    QTest::newRow("no command") << QStringList{"--console", "gb"} << QStringList{"info, dump or collection"};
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
                                             << QStringList{"33554432"};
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
    // No reader: nothing was read because of the reader itself (3); a missing size is the run's own (1).
    QCOMPARE(r.status, says == "no reader found" ? 3 : 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(output));
}

void TestCli::pulledOutDuringTheDump()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    // Identify reads the header and checks the size the header gives (some 60 operations): the
    // reader goes during the dump that follows.
    Mount m(work, "gb", gbImage(sim::Board::GbMbc5, 0x80000, "CLI PULLED"), {"--pull-out-after", "120"});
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
    QCOMPARE(p.exitCode(), 130); // as a shell reports a program that Ctrl-C ended
    QVERIFY2(err.contains("canceled: no file was written"), qPrintable(err));
    QVERIFY2(out.contains("Dump canceled at image offset 0x"), out.constData());
    QVERIFY(!out.contains("Save file success."));
    QCOMPARE(readFile(output), QByteArray("an earlier dump"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.gb"});
}

// Read twice on dirty contacts with a JSON report; a blank slot or a folder that takes no file
// ends with status 1 and the reason, before or instead of a file.
void TestCli::evidenceAndRefusals_data()
{
    QTest::addColumn<QString>("console");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output"); // "" for a file in the test's folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // in standard error (status 1) or standard output (status 0)

    const QByteArray gb = gbImage(sim::Board::GbMbc5, 0x80000, "CLI FLAKY");
    QTest::newRow("read twice on dirty contacts, JSON report")
        << "gb" << gb << QStringList{"--flaky", "0.2,0.0005,3"} << QStringList{"--verify-read", "--report", "json"} << ""
        << 0 << "Read twice: ";
    const QByteArray blank(0x40000, char(0xFF));
    const QStringList bySize = {"--rom-size", "256K", "--no-identify"};
    QTest::newRow("blank slot: no file") << "md" << blank << QStringList{} << bySize << "" << 1
                                         << "Every byte of the image reads 0xff";
    QTest::newRow("blank flash cartridge kept") << "md" << blank << QStringList{} << bySize + QStringList{"--keep-blank"}
                                                << "" << 0 << "Save file success.";
    QTest::newRow("a folder that takes no file: nothing read")
        << "md" << bytes(sim::testrom::patterned(0x40000, 3)) << QStringList{} << bySize << "/sys/dump.md" << 1
        << "can not be saved there";
}

void TestCli::evidenceAndRefusals()
{
    QFETCH(QString, console);
    QFETCH(QByteArray, image);
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QString, said);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    Mount m(work, console, image, simOptions);
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    if (output.isEmpty())
        output = work + "/dump." + console;
    const Run r = runCli(QStringList{"dump", "--console", console, "--device", m.dir(), "-o", output} + options,
                         noReader());
    QCOMPARE(r.status, status);
    QVERIFY2((status ? r.err : r.out.join('\n')).contains(said), qPrintable(r.err + r.out.join('\n')));
    QCOMPARE(QFileInfo::exists(output), status == 0);
    if (status == 0 && options.contains("json")) {
        QCOMPARE(readFile(output), image);
        const QJsonObject report = QJsonDocument::fromJson(readFile(output + ".json")).object();
        QCOMPARE(report["hashes"].toObject()["crc32"].toString(), crcOf(image).rightJustified(8, '0'));
        QVERIFY(report["verification"].toObject()["readTwice"].toBool());
        // Identify took the ROM size and the mapper from the cartridge's header.
        const QJsonArray settings = report["settings"].toArray();
        QCOMPARE(settings.size(), 2);
        for (const QJsonValue &setting : settings)
            QCOMPARE(setting.toObject()["origin"].toString(), QString("header"));
    }
}

// When the reader fails identify (pulled out, a command file that takes nothing, a device file
// that is a FIFO), info and dump end with status 1 and say what failed; nothing hangs.
void TestCli::identifyFailsForAReasonOfTheReader_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reader"); // "pulled": carvex-sim pulled out early; else a plain folder
    QTest::addColumn<QString>("fifo");   // the device file that is a FIFO
    QTest::addColumn<QString>("folder"); // the device file that is a folder
    QTest::addColumn<QString>("says");
    const QString commandRefused = "The reader did not accept a command: the cartridge was not identified.";
    const QString readFailed = "Reading the cartridge failed at window offset 0x";
    for (const QString command : {"info", "dump"}) {
        const QString failed = command == "info" ? "identify failed: " : "identify failed, nothing was read: ";
        QTest::addRow("%s: pulled out during identify", qPrintable(command))
            << command << "pulled" << "" << "" << failed;
        QTest::addRow("%s: the command file is a folder", qPrintable(command))
            << command << "plain" << "" << "CMD.CMD" << failed + commandRefused;
        QTest::addRow("%s: the command file is a FIFO", qPrintable(command))
            << command << "plain" << "CMD.CMD" << "" << failed + commandRefused;
        QTest::addRow("%s: the data window is a FIFO", qPrintable(command))
            << command << "plain" << "DUMP.ROM" << "" << failed + readFailed;
        QTest::addRow("%s: the identity file is a FIFO", qPrintable(command))
            << command << "plain" << "V-DRIVER.DMP" << "" << "no reader found";
    }
}

void TestCli::identifyFailsForAReasonOfTheReader()
{
    QFETCH(QString, command);
    QFETCH(QString, reader);
    QFETCH(QString, fifo);
    QFETCH(QString, folder);
    QFETCH(QString, says);
    std::unique_ptr<Mount> m;
    QString dir = work + "/PLAIN";
    if (reader == "pulled") {
        if (!canMount())
            QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
        m = std::make_unique<Mount>(work, "gb", gbImage(sim::Board::GbMbc5, 0x40000, "CLI PULLED"),
                                    QStringList{"--pull-out-after", "1"});
        QVERIFY2(m->ready(), "carvex-sim did not mount");
        dir = m->dir();
    } else {
        QVERIFY(plainReader(dir, fifo, folder));
    }
    const QString output = work + "/dump.gb";
    QStringList args{command, "--console", "gb", "--device", dir};
    if (command == "dump")
        args << "-o" << output;
    const Run r = runCli(args, noReader());
    // A folder that is no reader is as good as none (3); a reader that fails a read or a command
    // was there (1).
    QCOMPARE(r.status, says == "no reader found" ? 3 : 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY2(!r.err.contains("ROM size"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(output));
}

// A reader serves one operation at a time, across programs: while one dump runs (held still
// here, its reader in mid-dump), a second operation says that the reader is busy and changes
// nothing; the first then ends with the right image.
void TestCli::oneOperationAtATimePerReader_data()
{
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("who"); // "same": the same environment; "runtime": another runtime folder;
                                      // "user": another user
    QTest::addColumn<QString>("says");
    QTest::newRow("a dump with identify") << QStringList{"dump", "-o", "@out"} << "same"
                                          << "identify failed, nothing was read: The reader is busy";
    QTest::newRow("a dump without identify")
        << QStringList{"dump", "-o", "@out", "--no-identify", "--rom-size", "4M", "--mmc", "MBC5"} << "same"
        << "the dump failed: The reader is busy";
    QTest::newRow("info") << QStringList{"info"} << "same" << "identify failed: The reader is busy";
    QTest::newRow("a dump with another runtime folder")
        << QStringList{"dump", "-o", "@out", "--no-identify", "--rom-size", "4M", "--mmc", "MBC5"} << "runtime"
        << "the dump failed: The reader is busy";
    QTest::newRow("info of another user") << QStringList{"info"} << "user" << "identify failed: The reader is busy";
}

void TestCli::oneOperationAtATimePerReader()
{
    QFETCH(QStringList, second);
    QFETCH(QString, who);
    QFETCH(QString, says);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    if (who == "user" && (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty()))
        QSKIP("Another user's process needs root and setpriv here.");
    const QString record = work + "/reader.rec";
    const QByteArray image = gbImage(sim::Board::GbMbc5, 0x400000, "CLI TWO AT ONCE");
    // Another user reaches the reader through its folders, as a user of a desktop reaches a
    // mounted USB drive.
    if (who == "user")
        for (const QString &d : {tmp.path(), work})
            QVERIFY(QFile::setPermissions(d, QFile::permissions(d) | QFile::ExeOther | QFile::ReadOther));
    Mount m(work, "gb", image,
            who == "user" ? QStringList{"--record", record, "-o", "allow_other"} : QStringList{"--record", record});
    QVERIFY2(m.ready(), "carvex-sim did not mount");

    const QString firstOutput = work + "/first.gb";
    QProcess first;
    QTemporaryDir runtimeA, runtimeB;
    QProcessEnvironment env = cliEnvironment(noReader());
    env.insert("XDG_RUNTIME_DIR", runtimeA.path());
    first.setProcessEnvironment(env);
    first.start(kCli, {"dump", "--console", "gb", "--device", m.dir(), "-o", firstOutput, "--no-identify",
                       "--rom-size", "4M", "--mmc", "MBC5"});
    QVERIFY(first.waitForStarted(60000));
    // Its first window read is recorded: the dump runs, and holds the reader.
    QVERIFY(waitUntil(first, [&] { return readFile(record).contains("\nR ") || readFile(record).startsWith("R "); }));
    ::kill(pid_t(first.processId()), SIGSTOP);

    const QString secondOutput = work + "/second.gb";
    second.replaceInStrings("@out", secondOutput);
    second << "--console" << "gb" << "--device" << m.dir();
    QProcess other;
    QProcessEnvironment otherEnv = cliEnvironment(noReader());
    if (who != "same")
        otherEnv.insert("XDG_RUNTIME_DIR", runtimeB.path());
    other.setProcessEnvironment(otherEnv);
    if (who == "user")
        other.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", kCli} + second);
    else
        other.start(kCli, second);
    const Run r = finish(other);
    ::kill(pid_t(first.processId()), SIGCONT);
    QCOMPARE(r.status, 3); // busy: nothing was read, try again later
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(secondOutput));

    const Run done = finish(first);
    QVERIFY2(done.status == 0, qPrintable(done.err));
    QCOMPARE(crcOf(readFile(firstOutput)), crcOf(image));
    // The hold ended with the first program.
    QCOMPARE(runCli({"info", "--console", "gb", "--device", m.dir()}, noReader()).status, 0);
}

// A reader that does not answer (its simulation stopped): Ctrl-C or SIGTERM ends the program,
// which says so, even while it is still looking for the reader.
void TestCli::aReaderThatDoesNotAnswer_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("says");
    const QString stuck = "the reader does not answer";
    QTest::newRow("info, Ctrl-C") << QStringList{"info"} << int(SIGINT) << stuck;
    QTest::newRow("info, SIGTERM") << QStringList{"info"} << int(SIGTERM) << stuck;
    QTest::newRow("dump, Ctrl-C")
        << QStringList{"dump", "-o", "@out", "--no-identify", "--rom-size", "256K", "--mmc", "MBC5"} << int(SIGINT)
        << stuck;
}

void TestCli::aReaderThatDoesNotAnswer()
{
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    QFETCH(QString, says);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    Mount m(work, "gb", gbImage(sim::Board::GbMbc5, 0x40000, "CLI STUCK"));
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    m.freeze();

    const QString output = work + "/dump.gb";
    args.replaceInStrings("@out", output);
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader()));
    p.start(kCli, args + QStringList{"--console", "gb", "--device", m.dir()});
    QVERIFY(p.waitForStarted(60000));
    // A second thread: the search for the reader has started, off the thread that takes signals
    // (which are handled from before the first thread starts).
    waitUntil(p, [&] { return threadsOf(p.processId()) > 1; });
    ::kill(pid_t(p.processId()), signal);
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished(60000);
    }
    m.resume();
    QVERIFY2(ended, "carvex-cli did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + signal); // 130 for Ctrl-C, 143 for SIGTERM
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY(!QFileInfo::exists(output));
}

// A folder name with ':' in it is one folder, and an output name that is not UTF-8 is written
// under its own bytes.
void TestCli::namesAreTakenByteForByte()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QString parent = work + "/a:b";
    const QByteArray image = gbImage(sim::Board::GbMbc5, 0x40000, "CLI NAMES");
    Mount m(parent, "gb", image);
    QVERIFY2(m.ready(), "carvex-sim did not mount");

    // Bytes that are no UTF-8 cannot pass through QProcess's arguments: the shell makes them.
    QProcess p;
    QProcessEnvironment env = cliEnvironment(noReader());
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start("/bin/sh", {"-c", "exec \"$0\" dump --console gb --device \"$1\" -o \"$2/bad$(printf '\\377\\376').gb\"",
                        kCli, m.dir(), work});
    const Run r = finish(p);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QByteArray name = QFile::encodeName(work) + "/bad\xFF\xFE.gb";
    struct stat st;
    QVERIFY2(::stat(name.constData(), &st) == 0, "no file under the name as given");
    QCOMPARE(qint64(st.st_size), qint64(image.size()));
    // And under no other name (Qt does not list a name that is not UTF-8: read the folder as is).
    QList<QByteArray> names;
    if (DIR *d = ::opendir(QFile::encodeName(work).constData())) {
        while (const dirent *e = ::readdir(d))
            if (e->d_type == DT_REG)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    // The image, and its report beside it under the same bytes.
    QCOMPARE(names, (QList<QByteArray>{"bad\xFF\xFE.gb", "bad\xFF\xFE.gb.txt"}));
}

// The files a dump writes: the image, and its report under the image's whole name with ".txt"
// added. A file of the user's is never replaced unasked, nor written through a link; what cannot
// be saved is found before the first read, with the system's own words for the cause; a report
// that fails after the image was saved keeps the image and fails the run.
void TestCli::filesBesideTheImage_data()
{
    QTest::addColumn<QString>("output");  // in the test's folder, unless it starts with '/'
    QTest::addColumn<QStringList>("before"); // NAME=CONTENT files made first; NAME->TARGET links
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");     // in standard error
    QTest::addColumn<QStringList>("after"); // NAME=CONTENT the files hold afterwards; NAME=@image
    const QString longName = QString(250, 'n') + ".gb"; // 253 bytes: the report's 257 are too long
    QTest::newRow("another file of the same stem survives")
        << "notes.md" << QStringList{"notes.txt=mine", "notes.json=mine too"} << 0 << ""
        << QStringList{"notes.md=@image", "notes.txt=mine", "notes.json=mine too", "notes.md.txt=@report"};
    QTest::newRow("a report of that name, and the image replaces no file: nothing read")
        << "game.gb" << QStringList{"game.gb.txt=mine"} << 1 << "a file of that name is there already"
        << QStringList{"game.gb.txt=mine"};
    QTest::newRow("the image replaces a file: its report too")
        << "game.gb" << QStringList{"game.gb=old", "game.gb.txt=old report"} << 0 << ""
        << QStringList{"game.gb=@image", "game.gb.txt=@report"};
    QTest::newRow("a report name that is a link: refused, the file it names kept")
        << "game.gb" << QStringList{"notes=mine", "game.gb=old", "game.gb.txt->notes"} << 1 << "it is a symbolic link"
        << QStringList{"notes=mine", "game.gb=old"};
    QTest::newRow("a report name too long: found before the first read")
        << longName << QStringList{} << 1 << "File name too long" << QStringList{};
    QTest::newRow("the kernel's process table takes no files")
        << "/proc/game.gb" << QStringList{} << 1 << "Operation not supported" << QStringList{};
    QTest::newRow("the disk fills with the image: the image kept, the report fails the run")
        << "small/game.gb" << QStringList{} << 1
        << "the image was saved, but its report could not be: there is no room for it (No space left on device)"
        << QStringList{"small/game.gb=@image"};
}

void TestCli::filesBesideTheImage()
{
    QFETCH(QString, output);
    QFETCH(QStringList, before);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QStringList, after);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QByteArray image = gbImage(sim::Board::GbMbc5, 0x40000, "CLI BESIDE");
    Mount m(work, "gb", image);
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString out = work + "/out";
    QVERIFY(QDir().mkpath(out));
    std::unique_ptr<SmallDisk> small;
    if (output.startsWith("small/")) {
        // Room for the image (256 KiB), not for its report as well.
        small = std::make_unique<SmallDisk>(out + "/small", 256);
        if (!small->mounted())
            QSKIP("A small tmpfs cannot be mounted here: no disk to fill.");
    }
    for (const QString &b : before) {
        if (b.contains("->"))
            QVERIFY(QFile::link(out + "/" + b.section("->", 1), out + "/" + b.section("->", 0, 0)));
        else
            QVERIFY(writeFile(out + "/" + b.section('=', 0, 0), b.section('=', 1).toUtf8()));
    }
    const QString path = output.startsWith('/') ? output : out + "/" + output;
    const Run r = runCli({"dump", "--console", "gb", "--device", m.dir(), "-o", path}, noReader());
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    if (status != 0 && !output.startsWith("small/"))
        QVERIFY2(r.err.contains("nothing was read"), qPrintable(r.err));
    QStringList expected;
    for (const QString &a : after) {
        const QString name = a.section('=', 0, 0), content = a.section('=', 1);
        expected << name.section('/', -1);
        if (content == "@image")
            QCOMPARE(readFile(out + "/" + name), image);
        else if (content == "@report")
            QVERIFY2(readFile(out + "/" + name).startsWith("Dump report\n"), qPrintable(name));
        else
            QCOMPARE(readFile(out + "/" + name), content.toUtf8());
    }
    const QString where = output.startsWith("small/") ? out + "/small" : out;
    QStringList files = QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &b : before)
        if (b.contains("->"))
            expected << b.section("->", 0, 0);
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(files, expected);
}

// A reader whose hold cannot be taken (its identity file a link, so that the lock is refused)
// runs nothing: info and dump say why and fail.
void TestCli::aHoldThatCannotBeTakenStopsTheRun()
{
    const QString dir = work + "/PLAIN";
    QVERIFY(plainReader(dir, "", ""));
    QVERIFY(QFile::rename(dir + "/V-DRIVER.DMP", work + "/identity"));
    QVERIFY(QFile::link(work + "/identity", dir + "/V-DRIVER.DMP"));
    const QString output = work + "/dump.gb";
    for (const QStringList &args : {QStringList{"info"}, QStringList{"dump", "-o", output}}) {
        const Run r = runCli(args + QStringList{"--console", "gb", "--device", dir}, noReader());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("The reader's identity file is not a regular file"), qPrintable(r.err));
        QVERIFY2(!r.out.join('\n').contains("--Device information--"), qPrintable(r.out.join('\n')));
    }
    QVERIFY(!QFileInfo::exists(output));
}

// A name the user typed reaches the terminal and the report as device text does: an escape
// sequence, a line break and a direction mark show as visible placeholders, on one line.
void TestCli::namesAreShownSafely()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QByteArray image = gbImage(sim::Board::GbMbc5, 0x40000, "CLI SHOWN");
    Mount m(work, "gb", image);
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString name = QString::fromUtf8("evil\x1b[31m\nname\u202E.gb");
    const QString shown = QString::fromUtf8("evil\u241B[31m\u240Aname[U+202E].gb");
    const Run r = runCli({"dump", "--console", "gb", "--device", m.dir(), "-o", work + "/" + name}, noReader());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(readFile(work + "/" + name), image);
    QVERIFY2(r.out.contains("Save file success." + work + "/" + shown), qPrintable(r.out.join('\n')));
    QVERIFY2(r.out.contains("Reading data from ROM to file: " + work + "/" + shown), qPrintable(r.out.join('\n')));
    const QString all = r.out.join('\n') + r.err;
    QVERIFY(!all.contains(QChar(0x1b)) && !all.contains(QChar(0x202E)));
    const QStringList report = QString::fromUtf8(readFile(work + "/" + name + ".txt")).split('\n');
    QVERIFY2(report.contains("Image:           " + shown), qPrintable(report.join('\n')));
}

// A reader that is there but closed to this user (another user's mount) says "permission
// denied", not "no reader found".
void TestCli::aReaderClosedToThisUserIsNotCalledAbsent()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("Another user's process needs root and setpriv here.");
    for (const QString &d : {tmp.path(), work})
        QVERIFY(QFile::setPermissions(d, QFile::permissions(d) | QFile::ExeOther | QFile::ReadOther));
    Mount m(work, "gb", gbImage(sim::Board::GbMbc5, 0x40000, "CLI CLOSED"));
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader()));
    p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", kCli, "info", "--console", "gb", "--device",
                        m.dir()});
    const Run r = finish(p);
    QCOMPARE(r.status, 3);
    QCOMPARE(r.err, QString("carvex-cli: the reader can not be opened: permission denied (Permission denied)\n"));
}

// The log piped into a program that reads two lines and ends (`| head -2`): the lines after
// them have nowhere to go, and the dump goes on all the same, saves the image and its report,
// and ends as it would have.
void TestCli::aClosedOutputDoesNotLoseTheDump()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    // Slow enough that head has long ended before the lines that follow the first two.
    const QByteArray image = gbImage(sim::Board::GbMbc5, 0x80000, "CLI PIPED");
    Mount m(work, "gb", image, {"--read-delay-us", "2000"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QString output = work + "/dump.gb", status = work + "/status";
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(noReader()));
    p.start("/bin/sh", {"-c", "(\"$0\" dump --console gb --device \"$1\" -o \"$2\"; echo $? > \"$3\") | head -2", kCli,
                        m.dir(), output, status});
    const Run r = finish(p);
    QCOMPARE(r.out, (QStringList{"--Device information--", "Driver label: CARVEX"}));
    QCOMPARE(QString::fromLatin1(readFile(status)).trimmed(), QString("0"));
    QCOMPARE(readFile(output), image);
    QVERIFY(QFileInfo::exists(output + ".txt"));
    QVERIFY2(r.err.contains("standard output"), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
