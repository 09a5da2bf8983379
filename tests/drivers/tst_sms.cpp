// SPDX-License-Identifier: GPL-3.0-or-later
// The Master System driver end to end through the simulated reader: the firmware rules, the
// bank register writes, the three-read path and the banked passes, the database lookup.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/sms/sms.h"
#include "sim/reader.h"
#include "sim/testroms.h"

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

// A 512 KiB ROM built as the same 256 KiB twice, its TMR SEGA header (range 512 KiB) in both
// halves. The byte sum over the range leaves out the first header's 16 bytes but counts the
// second half's copy, stored checksum included; the header's two reserved bytes (counted once,
// through that copy) are set so that the stored value comes out right. Computed here on its own.
// `checksumRight` false: a data byte of both halves changed afterwards.
QByteArray smsEqualHalves(bool checksumRight)
{
    std::vector<std::uint8_t> half = sim::testrom::patterned(0x40000, 31);
    sim::testrom::put_sms_header(half, 0x7FF0, 7055, 0x1);
    quint32 base = 0; // everything but the first header, and the second half's reserved and checksum bytes
    for (int i = 0; i < 0x80000; ++i)
        if (!(i >= 0x7FF0 && i < 0x8000) && !(i >= 0x47FF8 && i < 0x47FFC))
            base += half[std::size_t(i % 0x40000)];
    // Stored value c = 256 hi + lo counts itself once: 255 hi = base + reserved bytes (mod 2^16).
    for (quint32 hi = 0; hi < 256; ++hi) {
        const quint32 need = (255 * hi - base) & 0xFFFF;
        if (need > 510)
            continue;
        half[0x7FF8] = std::uint8_t(std::min<quint32>(need, 255));
        half[0x7FF9] = std::uint8_t(need - half[0x7FF8]);
        half[0x7FFA] = 0;
        half[0x7FFB] = std::uint8_t(hi);
        break;
    }
    QByteArray h(reinterpret_cast<const char *>(half.data()), int(half.size()));
    if (!checksumRight)
        h[0x2000] = char(h[0x2000] ^ 0x01);
    return h + h;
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
    void identifyFromTheCartridge_data();
    void identifyFromTheCartridge();
    void headerLines();
    void probingLeavesTheSaveRamAlone();
    void checksums_data();
    void checksums();
    void dump_data();
    void dump();
    void realImages();
    void sizesEndToEnd_data();
    void sizesEndToEnd();
    void flakyIdentifyNeverGivesAWrongSize();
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
        QStringList expected = deviceLines(identity) + QStringList{line};
        // Such a firmware dumps the cartridge all the same, at a size given by hand.
        if (identity.endsWith("FW309"))
            expected << "This firmware identifies no Master System cartridge, but it can dump one: set the ROM size by hand.";
        QCOMPARE(run.log, expected);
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
                                                 "ROM SIZE: 256 Kbytes"}
                                  << QStringList{"rom 262144"};
    QTest::newRow("key twice: the first record wins")
        << 1 << QStringList{"Find game: First", "ROM SIZE: 432 Kbytes"}
        << QStringList{"rom 442368"};
    QTest::newRow("size 0 counts as not found")
        << 2 << QStringList{"Can not auto detect cartridge information",
                            "Please set ROM SIZE by yourself to dump the ROM", "\r\n"}
        << QStringList{};
    // Not in the database: the cartridge itself tells its size through the mapper.
    QTest::newRow("miss: the mapper tells the size")
        << 3 << QStringList{"--SMS Cartridge information--", "No TMR SEGA header: the ROM size comes from the mapper alone.",
                            "ROM SIZE: 256 Kbytes"}
        << QStringList{"rom 262144"};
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
    // Master System mode, slots 0..2 at banks 0..2, then the first 8 KiB, twice (and, for a
    // cartridge the database does not know, the probe).
    const QStringList events = trace(s.reader());
    QCOMPARE(events.mid(0, 6), QStringList{"cmd 0112"} + kFirstBanks + QStringList({"r 0 2000", "r 0 2000"}));
    if (which != 3)
        QCOMPARE(events.size(), 6);
}

namespace {
QByteArray withHeader(QByteArray rom, std::size_t at, std::uint32_t code, std::uint8_t sizeCode)
{
    std::vector<std::uint8_t> v = bytes(rom);
    sim::testrom::put_sms_header(v, at, code, sizeCode);
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}
// `size` bytes with a TMR SEGA header at 0x7FF0 (range `sizeCode`, the whole image) whose
// checksum is the 16-bit sum of every byte but the header's 16, byte 0x8000 non-zero; or, with
// `with8000` false, of those bytes less byte 0x8000.
QByteArray biosSummed(int size, std::uint8_t sizeCode, bool with8000)
{
    QByteArray rom = withHeader(pattern(size, 41), 0x7FF0, 7080, sizeCode);
    rom[0x8000] = char(0xA5);
    quint16 sum = 0;
    for (int i = 0; i < size; ++i)
        if ((i < 0x7FF0 || i >= 0x8000) && (with8000 || i != 0x8000))
            sum = quint16(sum + quint8(rom[i]));
    rom[0x7FFA] = char(sum & 0xFF);
    rom[0x7FFB] = char(sum >> 8);
    return rom;
}
const QString kNoCartridge =
    "No Master System cartridge answers: check that it is seated and that SMS is the console selected.";
} // namespace

// Not in the database: the size from the mapper (the first bank count whose banks repeat the
// first ones, less the banks at the top where nothing answers); then a dump with what Info
// proposed gives the image. A slot that reads blank is no cartridge.
void TestSms::identifyFromTheCartridge_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("size"); // 0: no cartridge answers

    QTest::newRow("8 KiB, no header") << pattern(0x2000, 1) << 0x2000;
    QTest::newRow("16 KiB, header at 0x3FF0") << withHeader(pattern(0x4000, 2), 0x3FF0, 1234, 0xB) << 0x4000;
    QTest::newRow("32 KiB, header at 0x7FF0") << withHeader(pattern(0x8000, 3), 0x7FF0, 5055, 0xC) << 0x8000;
    QTest::newRow("48 KiB: the fourth bank answers nothing") << withHeader(pattern(0xC000, 4), 0x7FF0, 7054, 0xD) << 0xC000;
    QTest::newRow("256 KiB") << withHeader(pattern(0x40000, 5), 0x7FF0, 41008, 0x0) << 0x40000;
    QTest::newRow("512 KiB whose size code names 256 KiB (its checksum's range)")
        << withHeader(pattern(0x80000, 6), 0x7FF0, 9999, 0x0) << 0x80000;
    QTest::newRow("432 KiB, 27 banks") << pattern(0x6C000, 7) << 0x6C000;
    QTest::newRow("1 MiB") << pattern(0x100000, 8) << 0x100000;
    QTest::newRow("all 0xFF") << QByteArray(0x8000, '\xFF') << 0;
    QTest::newRow("all 0x00") << QByteArray(0x8000, '\0') << 0;
}

void TestSms::identifyFromTheCartridge()
{
    QFETCH(QByteArray, rom);
    QFETCH(int, size);
    sim::ScopedSimReader s(smsCart(rom));
    const InfoThenDump r = infoThenDump(sms_console(), tmp.filePath(QTest::currentDataTag()));
    if (size == 0) {
        QCOMPARE(r.info.log, kDeviceLines + QStringList{kNoCartridge});
        QVERIFY(r.info.presets.isEmpty());
        return;
    }
    QCOMPARE(r.info.presets, QStringList{QString("rom %1").arg(size)});
    QVERIFY(r.info.logged(QString("ROM SIZE: %1 Kbytes").arg(size >> 10)));
    QCOMPARE(r.dump.errors, QVector<int>{1});
    QVERIFY(r.file == rom);
}

void TestSms::headerLines()
{
    const QByteArray rom = withHeader(pattern(0x20000, 9), 0x7FF0, 7054, 0xF);
    const SerialRecord serials[] = {{"7054", "Sample Quest (Europe)", "1989", "Sega"}, {"7055", "Other", "1990", "Sega"}};
    sim::ScopedSimReader s(smsCart(rom));
    smsThreadInfo worker;
    worker.databases.smsSerials = {serials, 2};
    const WorkerRun run = runWorker(worker);
    const QStringList expected = kDeviceLines + QStringList{"--SMS Cartridge information--",
                                                            "TMR SEGA header at 0x7ff0",
                                                            "Product code: 7054",
                                                            "Version: 0",
                                                            "Region: SMS Export",
                                                            "Checksum range: 128 KB",
                                                            "Probably: Sample Quest (Europe) (1989, Sega)",
                                                            "ROM SIZE: 128 Kbytes"};
    QCOMPARE(run.log, expected);
    // The probe writes slot 2's bank register only, and puts it back at bank 2.
    const QStringList events = trace(s.reader());
    for (const QString &e : events.mid(6))
        QVERIFY2(!e.startsWith("w ") || e.startsWith("w ffff "), qPrintable(e));
    QCOMPARE(events.filter("w ").last(), QString("w ffff 2"));
}

// The cartridge's RAM sits behind bit 3 of the mapper control: identify never writes it, nor
// anything into the cartridge space, so a save in that RAM is left byte for byte.
void TestSms::probingLeavesTheSaveRamAlone()
{
    sim::ScopedSimReader s(smsCart(pattern(0x40000, 10)));
    std::vector<std::uint8_t> &ram = *s.reader().saveRam();
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = std::uint8_t(i * 7 + 3);
    const std::vector<std::uint8_t> before = ram;
    smsThreadInfo worker;
    QVERIFY(runWorker(worker).logged("ROM SIZE: 256 Kbytes"));
    QVERIFY(*s.reader().saveRam() == before);
    QCOMPARE(s.reader().saveRamEnables(), std::size_t(0));
}

void TestSms::checksums_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("agrees");

    const QByteArray good = withHeader(pattern(0x20000, 11), 0x7FF0, 5055, 0xF);
    QByteArray wrong = good, outside = good, inside = good;
    wrong[0x7FFA] = char(wrong[0x7FFA] ^ 0x10);
    inside[0x1FFFF] = char(inside[0x1FFFF] + 1);
    outside.append(QByteArray(0x20000, 'x')); // past the 128 KiB the size code names
    QTest::newRow("the header's checksum") << good << 1 << true;
    QTest::newRow("a wrong stored checksum") << wrong << 1 << false;
    QTest::newRow("a byte in the range changed") << inside << 1 << false;
    QTest::newRow("bytes past the range do not count") << outside << 1 << true;
    QTest::newRow("16 KiB, header at 0x3FF0") << withHeader(pattern(0x4000, 12), 0x3FF0, 1, 0xB) << 1 << true;
    QTest::newRow("no TMR SEGA header: nothing checked") << pattern(0x8000, 13) << 0 << true;
    QTest::newRow("a size code that names no range") << withHeader(pattern(0x8000, 14), 0x7FF0, 1, 0x5) << 0 << true;
    // Above the first 32 KiB the range runs on from 0x8000: only the header's 16 bytes at
    // 0x7FF0 are left out. The sums are worked out here, byte by byte, as the console's BIOS
    // adds them.
    for (int size : {0x10000, 0x40000}) {
        const std::uint8_t code = size == 0x10000 ? 0xE : 0x0;
        QTest::addRow("%d KiB, byte 0x8000 counted", size >> 10) << biosSummed(size, code, true) << 1 << true;
        QTest::addRow("%d KiB, a sum without byte 0x8000", size >> 10) << biosSummed(size, code, false) << 1 << false;
    }
}

void TestSms::checksums()
{
    QFETCH(QByteArray, image);
    QFETCH(int, entries);
    QFETCH(bool, agrees);
    const auto checks = sms_console().driver.checkImage(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                                        std::size_t(image.size()));
    QCOMPARE(int(checks.size()), entries);
    if (entries) {
        QCOMPARE(QString(checks[0].name), QString("header checksum"));
        QCOMPARE(checks[0].agrees(), agrees);
    }
    // The size check asks the same sum whether the image ends where its range does.
    const SmsHeader h = sms_decode_header(reinterpret_cast<const std::uint8_t *>(image.constData()), std::size_t(image.size()));
    if (entries && h.checksumEnd() == std::uint32_t(image.size()))
        QCOMPARE(sms_checksum_at(reinterpret_cast<const std::uint8_t *>(image.constData()), std::size_t(image.size())),
                 agrees);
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
    worker.singleRead = true; // one pass: the reads a dump makes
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
        {
            sim::ScopedSimReader s(smsCart(rom));
            smsThreadDump worker;
            worker.fileName = tmp.filePath(name);
            worker.romSize = rom.size();
            const WorkerRun run = runWorker(worker);
            QVERIFY2(run.lastError() == 1, qPrintable(name + ": " + run.log.join(" | ")));
            QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
        }
        // Info, then Dump with what it proposed, nothing set by hand.
        sim::ScopedSimReader s(sim::make_cartridge(sim::Console::MasterSystem, bytes(rom)));
        const InfoThenDump r = infoThenDump(sms_console(), tmp.filePath("identified-" + name));
        QCOMPARE(r.romSize, rom.size());
        QVERIFY2(r.file == rom, qPrintable(name));
        // Its checksum where it has a header; the SMSSampleApp has none.
        const auto checks = sms_check_image(reinterpret_cast<const std::uint8_t *>(rom.constData()), std::size_t(rom.size()));
        for (const ImageChecksum &c : checks)
            QVERIFY2(c.agrees(), qPrintable(name));
    }
}

// Info, then Dump with what it proposed and nothing set by hand: the exact image, or one that
// says what the cartridge leaves open and is not called verified or consistent.
void TestSms::sizesEndToEnd_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("consistent");

    const QByteArray halves = smsEqualHalves(true);
    QTest::newRow("512 KiB whose halves are equal, the header's checksum over 512 KiB")
        << halves << halves << QString() << true;
    const QByteArray wrong = smsEqualHalves(false);
    QTest::newRow("halves equal, checksum wrong: the mirror is cut and named")
        << wrong << wrong.left(0x40000)
        << "The image was read at 512 KB, but from 256 KB on it shows a mirror of lower banks: the cartridge holds "
           "256 KB, and 256 KB were saved (decided by what the cartridge shows past its end)."
        << false;
    std::vector<std::uint8_t> k256 = sim::testrom::patterned(0x40000, 32);
    sim::testrom::put_sms_header(k256, 0x7FF0, 7056, 0x0);
    const QByteArray plain(reinterpret_cast<const char *>(k256.data()), int(k256.size()));
    QTest::newRow("256 KiB") << plain << plain << QString() << true;
    const QByteArray noHeader = pattern(0x20000, 33);
    QTest::newRow("128 KiB without a header") << noHeader << noHeader << QString() << false;
}

void TestSms::sizesEndToEnd()
{
    QFETCH(QByteArray, rom);
    QFETCH(QByteArray, saved);
    QFETCH(QString, said);
    QFETCH(bool, consistent);

    sim::ScopedSimReader s(smsCart(rom));
    const InfoThenDump r = infoThenDump(sms_console(), tmp.filePath("sizes.sms"), [](InfoThread &w) {
        w.databases.sms = {};
    });
    const QString log = r.info.log.join('\n') + "\n---\n" + r.dump.log.join('\n');
    QCOMPARE(r.dump.errors, QVector<int>{1});
    QVERIFY2(r.file == saved, qPrintable(QString("%1 bytes saved\n").arg(r.file.size()) + log));
    if (!said.isEmpty())
        QVERIFY2(r.dump.logged(said), qPrintable(log));
    QCOMPARE(r.dump.logged("Verdict: not in the reference list, but the cartridge's own checksums agree."), consistent);
}

// Dirty contacts during identify: a few hundred seeded runs give the right size or none.
void TestSms::flakyIdentifyNeverGivesAWrongSize()
{
    std::vector<std::uint8_t> rom = sim::testrom::patterned(0x40000, 34);
    sim::testrom::put_sms_header(rom, 0x7FF0, 7057, 0x0);
    const QString fault = flakyIdentify<smsThreadInfo>(
        {sim::Console::MasterSystem, sim::Board::SegaMapper, rom}, 300, 0.03, 0.0005, int(rom.size()), -1,
        [](smsThreadInfo &w) { w.databases.sms = {}; }).fault();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
