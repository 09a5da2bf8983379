// SPDX-License-Identifier: GPL-3.0-or-later
// The reader as the device link meets it: which sectors it takes, what it records, how it
// fails, which board it picks for an image, and the chips that make careless dumps wrong.
#include "simtest.h"

#include "sim/recording.h"

#include <QtTest>

#include <cerrno>
#include <functional>

using sim::Board;
using sim::Console;
using namespace simtest;

// Lets a Board travel in a QVariant, which the data-driven tests need for addColumn and QFETCH.
// The declaration has to stand at global scope and come before the first use.
Q_DECLARE_METATYPE(sim::Board)
Q_DECLARE_METATYPE(sim::Console)

namespace {

// The board is stated outright, so the image needs no header for it. image(size) gives the same
// bytes on each call, which lets the tests call it again to work out what a bank should hold.
sim::Cartridge gbCart(Board board, std::size_t size) { return {Console::GameBoy, board, image(size)}; }

// The result is cut to the byte count that the link reports, so a failed read shows as an empty
// array and a short one as a short array, and one comparison with the image checks both length and
// content.
QByteArray readThroughLink(std::uint32_t offset, std::size_t length)
{
    // The filler stands out from zeros: a byte that is counted as read but was not written would
    // reach the comparison as 0x55.
    QByteArray out(int(length), '\x55');
    const std::size_t got = default_device_link().readWindow(offset, out.data(), length).bytes;
    out.resize(int(got));
    return out;
}

// The sector goes in without stamped(), unlike the sectors that other tests hand straight to the
// reader. True means that the link took the whole sector.
bool sendThroughLink(CommandSector s) { return default_device_link().sendCommands(s.data(), s.bytes.size()).bytes == s.bytes.size(); }

// Turns events into short strings that compare as one list: a read of 0x4000 bytes at 0x4000
// becomes "r 4000 4000", a command its four-digit word. Parameters are left out, so bank switches
// to different banks look alike here and tests that care look at the sector bytes as well.
QStringList describe(const std::vector<sim::Event> &events)
{
    QStringList out;
    for (const sim::Event &e : events) {
        if (e.kind == sim::Event::Read)
            out << QString("r %1 %2").arg(e.offset, 0, 16).arg(e.length, 0, 16);
        else
            out << QString("c %1").arg(e.word(), 4, 16, QChar('0'));
    }
    return out;
}

// A dump as a chunk reader would make it: `chunk` sends its commands and reads one chunk.
using ChunkReader = std::function<void(sim::Reader &, std::uint32_t offset, std::uint8_t *out)>;

// Calls chunk once for each chunkSize step, 16 times for 0x40000 bytes in steps of 0x4000. The
// size must be a multiple of chunkSize, because each call fills a whole chunk at its place in the
// buffer and a partial last one would run past the end.
std::vector<std::uint8_t> dumpWith(sim::Reader &reader, std::size_t size, std::uint32_t chunkSize, const ChunkReader &chunk)
{
    std::vector<std::uint8_t> out(size);
    for (std::uint32_t a = 0; a < size; a += chunkSize)
        chunk(reader, a, out.data() + a);
    return out;
}

// A failing QCOMPARE marks the test as failed but returns from this helper only, so the dump loop
// that called it carries on with its next chunk.
void readInto(sim::Reader &reader, std::uint32_t offset, std::uint8_t *out, std::size_t length)
{
    QCOMPARE(reader.readWindow(offset, out, length), (long long)length);
}

} // namespace

// Each slot builds a reader of its own, so no cartridge state passes from one test to the next.
// Some tests talk to sim::Reader directly, others go through default_device_link() with a
// ScopedSimReader in place.
class TestReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row. Renaming one without the other breaks the pair.
    void sectorCheck_data();
    void sectorCheck();
    void commandFileWrittenInPieces();
    void linkSeesTheReaderAndItsRecordOfEvents();
    void faults_data();
    void faults();
    void identityFileFaults_data();
    void identityFileFaults();
    void firmwareDecidesTheMasterSystemMode_data();
    void firmwareDecidesTheMasterSystemMode();
    void hostFilesPassThrough();
    void recordingLines_data();
    void recordingLines();
    void recordingReadsBack();
    void boardFromTheImage_data();
    void boardFromTheImage();
    void testImagesCarryValidHeaders();
    void logosMatchRealCartridges();
    void chipsThatMakeCarelessDumpsWrong_data();
    void chipsThatMakeCarelessDumpsWrong();

private:
    // Holds the one file that hostFilesPassThrough saves, and is removed together with the test
    // object.
    QTemporaryDir tmp;
};

// --- command sectors ---

void TestReader::sectorCheck_data()
{
    QTest::addColumn<int>("damage"); // 0 none, 1 byte 0, 2 CRC byte, 3 a parameter after stamping
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a stamped sector is executed") << 0 << true;
    QTest::newRow("byte 0 not 'Z'") << 1 << false;
    QTest::newRow("a wrong CRC") << 2 << false;
    QTest::newRow("a parameter changed after the CRC") << 3 << false;
}

// Sends one bank switch to a started cartridge, damaged in one of three ways, and judges the
// result three times over: by the rejection count, by the events and by the bank that the window
// then shows.
void TestReader::sectorCheck()
{
    QFETCH(int, damage);
    QFETCH(bool, accepted);

    sim::Reader reader(gbCart(Board::GbMbc1, 0x80000));
    start(reader);
    reader.clearEvents();
    // Damage is done after stamping, so the CRC in the sector still belongs to the undamaged
    // bytes. Byte 5 carries the value to store, here the bank number.
    CommandSector s = stamped(writeByte(Console::GameBoy, 0x2000, 5));
    if (damage == 1)
        s.bytes[0] = 'Y';
    else if (damage == 2)
        s.bytes[511] ^= 0x01;
    else if (damage == 3)
        s.bytes[5] = 6;
    // A rejected sector still counts as written in full: the refusal shows in rejectedSectors()
    // and not as a write error.
    QCOMPARE(reader.writeCommandFile(s.data(), s.bytes.size()), 512LL);

    QCOMPARE(reader.rejectedSectors(), std::size_t(accepted ? 0 : 1));
    QCOMPARE(reader.events().size(), std::size_t(accepted ? 1 : 0));
    // A rejected sector switches nothing: bank 1 is still at 0x4000.
    QCOMPARE(window(reader, 0x4000, 0x4000), bytes(image(0x80000)).mid((accepted ? 5 : 1) * 0x4000, 0x4000));
}

void TestReader::commandFileWrittenInPieces()
{
    // A file system hands writes on as they come: a sector runs once all of it has arrived.
    sim::Reader reader(gbCart(Board::GbMbc1, 0x80000));
    // Starting the cartridge sends commands of its own; clearing the events afterwards lets the
    // counts below start from zero.
    start(reader);
    reader.clearEvents();
    const CommandSector a = stamped(writeByte(Console::GameBoy, 0x2000, 3));
    const CommandSector b = stamped(writeByte(Console::GameBoy, 0x2000, 4));

    // An empty write to an empty file changes nothing (found by the command-sector fuzzer: it
    // copied zero bytes into a file that had no storage yet).
    reader.truncateCommandFile();
    QCOMPARE(reader.writeCommandFileAt(0, a.data(), 0), 0LL);
    QCOMPARE(reader.writeCommandFile(a.data(), 0), 0LL);
    QCOMPARE(reader.commandFileSize(), 0u);
    QVERIFY(reader.events().empty());

    reader.truncateCommandFile();
    // The pieces arrive out of order: bytes 0 to 99, then 300 to 511, and last the gap from 100 to
    // 299. Only that third write completes the 512 bytes, so the single event must appear after it
    // and not before, although the end of the sector is already there.
    QCOMPARE(reader.writeCommandFileAt(0, a.data(), 100), 100LL);
    QCOMPARE(reader.writeCommandFileAt(300, a.data() + 300, 212), 212LL);
    QVERIFY(reader.events().empty());
    QCOMPARE(reader.writeCommandFileAt(100, a.data() + 100, 200), 200LL);
    QCOMPARE(reader.events().size(), std::size_t(1));
    QCOMPARE(reader.commandFileSize(), std::uint64_t(512));

    // The same sector written again over it is a new command.
    QCOMPARE(reader.writeCommandFileAt(0, b.data(), 512), 512LL);
    // Bank 4 in the window proves that the second sector ran with its own contents. This look at
    // the window is itself recorded, as the read in the list further down.
    QCOMPARE(reader.events().size(), std::size_t(2));
    QCOMPARE(window(reader, 0x4000, 0x10), bytes(image(0x80000)).mid(4 * 0x4000, 0x10));

    // Two sectors in one write run in file order; a torn sector never runs.
    std::vector<std::uint8_t> two(a.bytes.begin(), a.bytes.end());
    two.insert(two.end(), b.bytes.begin(), b.bytes.end());
    QCOMPARE(reader.writeCommandFile(two.data(), two.size()), 1024LL);
    const std::vector<sim::Event> events = reader.events();
    // Entries 0 and 1 are the earlier switches, 2 is the window read, 3 and 4 come from the double
    // sector. All four commands share the word 0d02, so only byte 5, bank 3 and then bank 4, can
    // show the order.
    QCOMPARE(describe(events), (QStringList{"c 0d02", "c 0d02", "r 4000 10", "c 0d02", "c 0d02"}));
    QCOMPARE(events[3].sector.bytes[5], std::uint8_t(3));
    QCOMPARE(events[4].sector.bytes[5], std::uint8_t(4));
    QCOMPARE(reader.writeCommandFile(a.data(), 300), 300LL);
    QCOMPARE(reader.events().size(), std::size_t(5));
    // The count of one belongs to the torn 300 bytes just written. The sector that came in pieces
    // was incomplete for a while too, but was not counted as rejected.
    QCOMPARE(reader.rejectedSectors(), std::size_t(1));

    // Nothing lets the file grow without bound.
    QVERIFY(reader.writeCommandFileAt(std::uint64_t(1) << 40, a.data(), 512) < 0);
}

void TestReader::linkSeesTheReaderAndItsRecordOfEvents()
{
    sim::ScopedSimReader s(gbCart(Board::GbMbc1, 0x80000));
    s.reader().setLabel("SIMLABEL");
    s.reader().setIdentity("GEN_PCB02_FW312");
    // A second volume that is not the reader makes find() choose; the label checked below shows
    // that it chose the right one.
    s.platform().addVolume("/sim/fixed", false, "SYSTEM");

    // Finding the drive and reading its identity leave no event: the list compared below starts
    // with the console select.
    QVERIFY(default_device_link().find());
    const DeviceInfo info = default_device_link().info();
    QCOMPARE(QString::fromStdString(info.label), QString("SIMLABEL"));
    QCOMPARE(QString::fromStdString(info.identityText()), QString("GEN_PCB02_FW312"));

    QVERIFY(sendThroughLink(CommandSector(cmd::handheldSelect(kConsoleGb))));
    QVERIFY(sendThroughLink(CommandSector(cmd::start(kConsoleGb))));
    QVERIFY(sendThroughLink(writeByte(Console::GameBoy, 0x2000, 9)));
    QCOMPARE(readThroughLink(0x4000, 0x4000), bytes(image(0x80000)).mid(9 * 0x4000, 0x4000));
    QCOMPARE(readThroughLink(0x0147, 1), QByteArray(1, char(image(0x80000)[0x147])));

    // Every accepted sector and every window read, in order, as the reader saw them: the small
    // read fetched the 2 KiB around its byte.
    QCOMPARE(describe(s.reader().events()), (QStringList{"c 02f0", "c 0102", "c 0d02", "r 4000 4000", "r 0 800"}));
    const sim::Event write = s.reader().events()[2];
    QCOMPARE(write.sector.bytes[0], std::uint8_t('Z'));
    // The address sits in bytes 3 and 4, low byte first, and the value in byte 5: a store of 9 to
    // 0x2000, as it was sent.
    QCOMPARE(write.sector.getLe(3, 2), 0x2000u);
    QCOMPARE(write.sector.bytes[5], std::uint8_t(9));
    QCOMPARE(s.reader().rejectedSectors(), std::size_t(0));
}

// --- faults ---

void TestReader::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("pulled out after three commands and reads") << "pulled";
    QTest::newRow("one window read fails once") << "fail";
    QTest::newRow("reads come back short") << "short";
    QTest::newRow("every read is slow but right") << "slow";
}

// All four faults meet the same five steps: switch to bank 2, read, switch to bank 3, read, read
// again. The repeated read without a new switch tells a passing failure from a lasting one.
void TestReader::faults()
{
    QFETCH(QString, fault);
    sim::ScopedSimReader s(gbCart(Board::GbMbc5, 0x80000));
    QVERIFY(default_device_link().find());
    // The cartridge is started before the faults are set, so these commands do not use up the
    // pull-out count.
    start(s.reader());
    s.reader().clearEvents();
    sim::Faults f;
    if (fault == "pulled")
        f.pullOutAfter = 3;
    else if (fault == "fail")
        f.failReadNumber = 1;
    else if (fault == "short")
        f.shortReads = true;
    else
        f.readDelayUs = 2000;
    // Commands and reads share the pull-out count, so 3 allows switch, read, switch and then
    // nothing. Window reads are numbered from 0, so failReadNumber 1 hits the second one.
    s.reader().setFaults(f);

    const QByteArray rom = bytes(image(0x80000));
    QVERIFY(sendThroughLink(writeByte(Console::GameBoy, 0x2000, 2)));
    const QByteArray first = readThroughLink(0x4000, 0x4000);
    QVERIFY(sendThroughLink(writeByte(Console::GameBoy, 0x2000, 3)));
    const QByteArray second = readThroughLink(0x4000, 0x4000);
    const QByteArray third = readThroughLink(0x4000, 0x4000);

    if (fault == "pulled") {
        QCOMPARE(first, rom.mid(2 * 0x4000, 0x4000));
        QVERIFY(second.isEmpty());
        QVERIFY(third.isEmpty());
        QVERIFY(s.reader().pulledOut());
        QVERIFY(!default_device_link().find());
        QVERIFY(s.platform().volumes().empty());
        // What is asked of the reader after it is gone leaves no trace: two reads were refused,
        // and neither is recorded.
        QCOMPARE(describe(s.reader().events()), (QStringList{"c 0d02", "r 4000 4000", "c 0d02"}));
    } else if (fault == "fail") {
        QCOMPARE(first, rom.mid(2 * 0x4000, 0x4000));
        QVERIFY(second.isEmpty());
        // Bank 3 is still in view, so the failed read did not disturb the mapping and repeating it
        // is enough.
        QCOMPARE(third, rom.mid(3 * 0x4000, 0x4000));
        QVERIFY(default_device_link().find());
    } else if (fault == "short") {
        // Half of the 0x4000 bytes asked for come back, and the link passes on that count instead
        // of filling up the rest.
        QCOMPARE(first, rom.mid(2 * 0x4000, 0x2000));
        QCOMPARE(third, rom.mid(3 * 0x4000, 0x2000));
    } else {
        QCOMPARE(first, rom.mid(2 * 0x4000, 0x4000));
        QCOMPARE(third, rom.mid(3 * 0x4000, 0x4000));
    }
}

void TestReader::identityFileFaults_data()
{
    QTest::addColumn<bool>("missing");
    QTest::newRow("identity file missing") << true;
    QTest::newRow("identity file unreadable") << false;
}

void TestReader::identityFileFaults()
{
    QFETCH(bool, missing);
    sim::ScopedSimReader s(gbCart(Board::GbMbc1, 0x80000));
    sim::Faults f;
    (missing ? f.identityMissing : f.identityUnreadable) = true;
    s.reader().setFaults(f);
    // An unreadable identity file is still present; only the missing one is not. The link must
    // refuse the drive in both cases.
    QCOMPARE(s.reader().identityFilePresent(), !missing);
    QVERIFY(!default_device_link().find());
    // The faults act only while they are set: with them cleared and the link reset, the same
    // reader is found.
    s.reader().setFaults({});
    default_device_link().reset();
    QVERIFY(default_device_link().find());
}

// --- firmware ---

void TestReader::firmwareDecidesTheMasterSystemMode_data()
{
    // Scripts run step by step: "m" starts a console mode and "w" stores a byte, both numbers in
    // hexadecimal. A store of 3 to 0xFFFE puts bank 3 at 0x4000, but only if the firmware drives
    // the cartridge in that mode.
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("served");
    QTest::newRow("310: the Master System start command") << "GEN_PCB02_FW310" << "m sms; w fffe 03" << true;
    QTest::newRow("310: Mega Drive mode leaves the cartridge alone") << "GEN_PCB02_FW310" << "m md; w fffe 03" << false;
    QTest::newRow("309: Mega Drive mode drives it") << "GEN_PCB02_FW309" << "m md; w fffe 03" << true;
    // The Game Boy mode comes first so that the reader is not in Mega Drive mode, where this
    // firmware would serve the cartridge. The Master System start must then change nothing.
    QTest::newRow("309 knows no Master System start command") << "GEN_PCB02_FW309" << "m gb; m sms; w fffe 03" << false;
}

void TestReader::firmwareDecidesTheMasterSystemMode()
{
    QFETCH(QString, identity);
    QFETCH(QString, script);
    QFETCH(bool, served);
    sim::Reader reader({Console::MasterSystem, Board::SegaMapper, image(0x40000)});
    reader.setIdentity(identity.toStdString());
    run(reader, script);
    // Served means the 0x4000 bytes from 0xC000 of the image, which is bank 3. An undriven
    // cartridge reads as 0xFF throughout.
    QCOMPARE(window(reader, 0x4000, 0x4000), served ? bytes(image(0x40000)).mid(3 * 0x4000, 0x4000) : QByteArray(0x4000, '\xFF'));
}

void TestReader::hostFilesPassThrough()
{
    // A saved image is a host file: the simulated backend hands it to the system's.
    sim::ScopedSimReader s(gbCart(Board::GbMbc1, 0x80000));
    const std::string path = tmp.filePath("saved.gb").toStdString();
    const QByteArray data(3000, 'x');
    QCOMPARE(save_file(path, data.constData(), std::size_t(data.size())).bytes, std::size_t(3000));
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);
    // The reader takes no file but its command file.
    QCOMPARE(s.platform().writeFile("/sim/reader/OTHER.BIN", data.constData(), 10).error, EROFS);
    // The two refusals differ: a name that the drive does not hold gives EROFS, while the window,
    // which exists, gives EACCES.
    QCOMPARE(s.platform().writeFile("/sim/reader/DUMP.ROM", data.constData(), 10).error, EACCES);
}

// --- recordings ---

void TestReader::recordingLines_data()
{
    // A read line holds offset and length in decimal; a command line holds 512 bytes as 1024 hex
    // digits. The parser looks at the form alone: 1024 zeros are valid although such a sector does
    // not start with 'Z'. 4294967296 is 2^32, one more than the offset can hold.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::newRow("read") << "R 16384 32768" << true;
    QTest::newRow("command") << ("C " + QString(1024, '0')) << true;
    QTest::newRow("comment") << "# end" << false;
    QTest::newRow("short command") << ("C " + QString(1022, '0')) << false;
    QTest::newRow("not hex") << ("C " + QString(1023, '0') + "g") << false;
    QTest::newRow("read without length") << "R 16384" << false;
    QTest::newRow("read with more") << "R 1 2 3" << false;
    QTest::newRow("offset past 32 bits") << "R 4294967296 1" << false;
    QTest::newRow("negative") << "R -1 1" << false;
}

void TestReader::recordingLines()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    sim::Event e;
    // For a valid line the way back is checked too: formatting the parsed event must give the same
    // text, which pins the spacing and the number base.
    QCOMPARE(sim::parse_event(line.toStdString(), e), valid);
    if (valid)
        QCOMPARE(QString::fromStdString(sim::format_event(e)), line);
}

void TestReader::recordingReadsBack()
{
    // Whatever the reader records reads back as itself.
    sim::Reader reader(gbCart(Board::GbMbc1, 0x80000));
    run(reader, "m gb; w 2000 05");
    // The bytes are not needed; the call is there to put a read among the recorded commands.
    window(reader, 0x4000, 0x4000);
    // All fields are compared whatever the kind, so those that a kind does not use must keep their
    // defaults. That is why a new Event is made for each round.
    for (const sim::Event &recorded : reader.events()) {
        sim::Event back;
        QVERIFY(sim::parse_event(sim::format_event(recorded), back));
        QCOMPARE(back.kind, recorded.kind);
        QVERIFY(back.sector.bytes == recorded.sector.bytes);
        QCOMPARE(back.offset, recorded.offset);
        QCOMPARE(back.length, recorded.length);
    }
}

// --- boards from images ---

void TestReader::boardFromTheImage_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size"); // of the cartridge's ROM

    // Gives a patterned image a Game Boy header whose cartridge type is the only thing that
    // changes between rows, so the type byte alone must decide the board.
    const auto gb = [](std::uint8_t type, int size) {
        std::vector<std::uint8_t> rom = sim::testrom::patterned(std::size_t(size));
        sim::testrom::put_gb_header(rom, "T", type);
        return bytes(rom);
    };
    const std::pair<std::uint8_t, Board> types[] = {
        {0x00, Board::GbRomOnly}, {0x01, Board::GbMbc1}, {0x03, Board::GbMbc1}, {0x04, Board::GbMbc5},
        {0x05, Board::GbMbc2}, {0x06, Board::GbMbc2}, {0x08, Board::GbRomOnly}, {0x0F, Board::GbMbc3},
        {0x13, Board::GbMbc3}, {0x19, Board::GbMbc5}, {0x1E, Board::GbMbc5}, {0x1F, Board::GbMbc5}};
    // The row name is built printf-style from the type, for example "gb type 0x1e", so a failure
    // names the byte that was misjudged.
    for (const auto &t : types)
        QTest::addRow("gb type 0x%02x", t.first) << Console::GameBoy << gb(t.first, 0x40000) << t.second << 0x40000;

    const auto sfc = [](Board b, int size) { return bytes(sim::testrom::sfc_image(b, std::size_t(size))); };
    QTest::newRow("sfc lorom") << Console::SuperFamicom << sfc(Board::SfcLoRom, 0x100000) << Board::SfcLoRom << 0x100000;
    QTest::newRow("sfc hirom") << Console::SuperFamicom << sfc(Board::SfcHiRom, 0x100000) << Board::SfcHiRom << 0x100000;
    QTest::newRow("sfc exhirom") << Console::SuperFamicom << sfc(Board::SfcExHiRom, 0x600000) << Board::SfcExHiRom << 0x600000;
    // Built as an ordinary LoROM image but 6 MiB long, which is 48 Mbit. The size moves it to the
    // banked board; the 1 MiB LoROM row above stays as it is.
    QTest::newRow("sfc 48 Mbit lorom") << Console::SuperFamicom << sfc(Board::SfcLoRom, 0x600000) << Board::SfcLoRom48Banked << 0x600000;
    // 0x200 bytes in front make the file 0x80200 long. The expected size of 0x80000 shows that
    // they are cut off before the ROM goes into the cartridge.
    QTest::newRow("sfc copier header dropped") << Console::SuperFamicom << QByteArray(0x200, '\0') + sfc(Board::SfcHiRom, 0x80000)
                                               << Board::SfcHiRom << 0x80000;

    // Plants store instructions one after another from 0x100, address low byte first: 0x6800
    // becomes 32 00 68. The pattern's own 0x32 bytes must be blanked before that, since afterwards
    // the loop would wipe out the planted ones as well.
    const auto msx = [](std::initializer_list<std::uint16_t> stores) {
        std::vector<std::uint8_t> rom = sim::testrom::patterned(0x20000, 9);
        for (std::size_t i = 0; i < rom.size(); ++i)
            if (rom[i] == 0x32)
                rom[i] = 0x00; // no stray stores in the pattern
        std::size_t at = 0x100;
        for (std::uint16_t a : stores) {
            rom[at] = 0x32; // LD (nnnn),A
            rom[at + 1] = std::uint8_t(a);
            rom[at + 2] = std::uint8_t(a >> 8);
            at += 3;
        }
        return bytes(rom);
    };
    QTest::newRow("msx 32 KiB: plain") << Console::Msx << bytes(image(0x8000)) << Board::MsxPlain << 0x8000;
    // One address is not enough to decide: 0x6000 occurs in three of these four rows and 0x7000 in
    // two. It takes the set as a whole, with 0x5000, 0xA000, 0x6800 or 0x77FF to tell them apart.
    QTest::newRow("msx stores to 0x5000/0x7000/0x9000: Konami SCC") << Console::Msx << msx({0x5000, 0x7000, 0x9000}) << Board::MsxKonamiScc << 0x20000;
    QTest::newRow("msx stores to 0x6000/0x8000/0xA000: Konami") << Console::Msx << msx({0x6000, 0x8000, 0xA000}) << Board::MsxKonami << 0x20000;
    QTest::newRow("msx stores to 0x6000/0x6800/0x7000: ASCII 8") << Console::Msx << msx({0x6000, 0x6800, 0x7000}) << Board::MsxAscii8 << 0x20000;
    QTest::newRow("msx stores to 0x6000/0x77FF: ASCII 16") << Console::Msx << msx({0x6000, 0x77FF}) << Board::MsxAscii16 << 0x20000;

    // This row and the two after it use the same image, so the different boards can only come from
    // the console.
    QTest::newRow("md: the usual board, whose ROM repeats above itself") << Console::MegaDrive << bytes(image(0x20000)) << Board::MdMirrored << 0x20000;
    QTest::newRow("gba") << Console::GameBoyAdvance << bytes(image(0x20000)) << Board::Linear << 0x20000;
    QTest::newRow("sms") << Console::MasterSystem << bytes(image(0x20000)) << Board::SegaMapper << 0x20000;
}

void TestReader::boardFromTheImage()
{
    QFETCH(Console, console);
    QFETCH(QByteArray, rom);
    QFETCH(Board, board);
    QFETCH(int, size);
    const sim::Cartridge cart = sim::make_cartridge(console, {rom.begin(), rom.end()});
    QCOMPARE(cart.console, console);
    // Names are compared instead of enum values so that a failure prints which board was picked.
    QCOMPARE(QString(sim::board_name(cart.board)), QString(sim::board_name(board)));
    QCOMPARE(int(cart.rom.size()), size);
}

// --- test images ---

void TestReader::testImagesCarryValidHeaders()
{
    // Game Boy: the header checksum the boot ROM checks, and the global checksum.
    const std::vector<std::uint8_t> demo = sim::testrom::demo_cartridge();
    QCOMPARE(demo.size(), std::size_t(0x80000));
    std::uint8_t check = 0;
    // Each of the 25 bytes is subtracted along with one more, modulo 256: if all were zero the
    // result would be 256 - 25 = 0xE7.
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        check = std::uint8_t(check - demo[i] - 1);
    QCOMPARE(demo[0x14D], check);
    std::uint16_t global = 0;
    // The sum leaves out its own two bytes, which hold it high byte first, unlike the Super
    // Famicom fields further down.
    for (std::size_t i = 0; i < demo.size(); ++i)
        if (i != 0x14E && i != 0x14F)
            global = std::uint16_t(global + demo[i]);
    QCOMPARE(std::uint16_t(demo[0x14E] << 8 | demo[0x14F]), global);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&demo[0x134]), 11), QByteArray("CARVEX DEMO"));
    QCOMPARE(demo[0x147], std::uint8_t(0x01));
    QCOMPARE(demo[0x148], std::uint8_t(0x04)); // 512 KiB
    const sim::Cartridge cart = sim::make_cartridge(Console::GameBoy, demo);
    QCOMPARE(cart.board, Board::GbMbc1);
    // Every bank differs from every other.
    QSet<QByteArray> banks;
    // The set drops duplicates, so 512 KiB in steps of 16 KiB gives 32 entries only if no two
    // banks are equal. With equal banks, a dump could show the wrong one unnoticed.
    for (std::size_t b = 0; b < demo.size(); b += 0x4000)
        banks.insert(QByteArray(reinterpret_cast<const char *>(&demo[b]), 0x4000));
    QCOMPARE(banks.size(), 32);

    // Super Famicom: checksum plus complement is 0xFFFF, and the checksum is the byte sum.
    const std::vector<std::uint8_t> sfc = sim::testrom::sfc_image(Board::SfcHiRom, 0x100000, "SIM HIROM");
    const std::uint8_t *h = &sfc[0xFFC0];
    // Both fields are stored low byte first, the complement ahead of the checksum.
    const unsigned complement = h[0x1C] | h[0x1D] << 8, checksum = h[0x1E] | h[0x1F] << 8;
    QCOMPARE(complement ^ checksum, 0xFFFFu);
    // The four checksum bytes can stay in the sum: each byte and its complement add up to 0xFF, so
    // together they give 0x1FE whatever the checksum is.
    std::uint16_t sum = 0;
    for (std::uint8_t b : sfc)
        sum = std::uint16_t(sum + b);
    QCOMPARE(unsigned(sum), checksum);
    QCOMPARE(h[0x15], std::uint8_t(0x21));
    // The size byte is a power of two in KiB: 1 KiB shifted left by 10 is 1 MiB.
    QCOMPARE(h[0x17], std::uint8_t(0x0A)); // 1 MiB

    // Game Boy Advance: the complement check over 0xA0..0xBC.
    std::vector<std::uint8_t> gba = image(0x8000);
    sim::testrom::put_gba_header(gba, "SIMTEST", "ASMX", "01");
    std::uint8_t c = 0;
    // The 29 bytes are subtracted from zero modulo 256, and 0x19 is taken off at the end; all
    // zeros would give 0xE7.
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        c = std::uint8_t(c - gba[i]);
    QCOMPARE(gba[0xBD], std::uint8_t(c - 0x19));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&gba[0xAC]), 4), QByteArray("ASMX"));
}

void TestReader::logosMatchRealCartridges()
{
    const QString shared = qEnvironmentVariable("CARVEX_SHARED");
    QFile gb(shared + "/roms/gb/mooneye_tim00.gb"), gba(shared + "/roms/gba/jsmolka_arm_arm.gba");
    // An unset variable is tested first, so that no path starting at the root directory is opened
    // by accident.
    if (shared.isEmpty() || !gb.open(QIODevice::ReadOnly) || !gba.open(QIODevice::ReadOnly))
        QSKIP("The shared ROM folder (CARVEX_SHARED/roms) is absent: no real cartridge to compare the logos with.");
    const QByteArray g = gb.readAll(), a = gba.readAll();
    QCOMPARE(g.mid(0x104, 48), QByteArray(reinterpret_cast<const char *>(sim::testrom::kGbLogo.data()), 48));
    QCOMPARE(a.mid(0x04, 156), QByteArray(reinterpret_cast<const char *>(sim::testrom::kGbaLogo.data()), 156));
}

// --- chips that make careless dumps wrong ---

void TestReader::chipsThatMakeCarelessDumpsWrong_data()
{
    // "reader" names a way of dumping and "right" says whether it must yield the image. Rows that
    // expect false matter as much as the others: they fail if the simulated chip is more forgiving
    // than it should be.
    QTest::addColumn<Console>("console");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("right");

    const auto row = [](const char *name, Console c, Board b, int size, const char *reader, bool right) {
        QTest::newRow(name) << c << b << size << QString(reader) << right;
    };
    row("mbc1 1 MiB: bank 0x20 through 0x4000 only", Console::GameBoy, Board::GbMbc1, 0x100000, "mbc1 plain", false);
    row("mbc1 1 MiB: banks 0x20.. through mode 1", Console::GameBoy, Board::GbMbc1, 0x100000, "mbc1 mode1", true);
    row("mbc1 2 MiB: banks 0x20/0x40/0x60 through mode 1", Console::GameBoy, Board::GbMbc1, 0x200000, "mbc1 mode1", true);
    row("mbc1 512 KiB: the plain way is right", Console::GameBoy, Board::GbMbc1, 0x80000, "mbc1 plain", true);
    // MBC2 takes a bank number only where address bit 8 is set, so a store to 0x2000 does not
    // switch and one to 0x2100 does. MBC3 does not look at that bit, which is why 0x2100 works
    // there too.
    row("mbc2: the bank written to 0x2000", Console::GameBoy, Board::GbMbc2, 0x40000, "bank at 2000", false);
    row("mbc2: the bank written to 0x2100", Console::GameBoy, Board::GbMbc2, 0x40000, "bank at 2100", true);
    row("mbc3: the bank written to 0x2100", Console::GameBoy, Board::GbMbc3, 0x200000, "bank at 2100", true);
    row("cross blaim: every chunk through 0x4045", Console::Msx, Board::MsxCrossBlaim, 0x10000, "crossblaim plain", false);
    row("cross blaim: chunk 0 from 0x4000", Console::Msx, Board::MsxCrossBlaim, 0x10000, "crossblaim fixed", true);
    row("mah-jong: 16 KiB banks at 0x6000", Console::Msx, Board::MsxKonamiMahjong2, 0x40000, "16k at 6000", false);
    row("mah-jong: the Konami 8 KiB way", Console::Msx, Board::MsxKonamiMahjong2, 0x40000, "konami 8k", true);
}

void TestReader::chipsThatMakeCarelessDumpsWrong()
{
    QFETCH(Console, console);
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(QString, reader);
    QFETCH(bool, right);

    const std::vector<std::uint8_t> &rom = image(std::size_t(size), 11);
    sim::Reader r({console, board, rom});
    start(r);
    // The write result is dropped here; the rejection count at the end vouches for all of these
    // stores together.
    const auto w = [&](std::uint32_t address, std::uint32_t value) {
        const CommandSector s = stamped(writeByte(console, address, std::uint8_t(value)));
        r.writeCommandFile(s.data(), s.bytes.size());
    };

    ChunkReader chunk;
    std::uint32_t chunkSize = 0x4000;
    if (reader.startsWith("mbc1")) {
        const bool mode1 = reader.endsWith("mode1");
        // The flag is captured by value because it is gone once this branch ends, and the lambda
        // runs later, in dumpWith. What is captured by reference, such as w, lives until the end
        // of the test.
        chunk = [&, mode1](sim::Reader &rd, std::uint32_t a, std::uint8_t *out) {
            const std::uint32_t bank = a >> 14;
            if (a == 0)
                return readInto(rd, 0, out, 0x4000);
            // Banks 0x20, 0x40 and 0x60 have zero in their low five bits, which the chip turns
            // into one at 0x4000. In mode 1 the upper bits apply to the window at 0 as well: for
            // bank 0x20 the store to 0x4000 is 1, and the bank is read from offset 0.
            if (mode1 && (bank & 0x1F) == 0) {
                w(0x6000, 1);
                w(0x4000, bank >> 5);
                readInto(rd, 0x0000, out, 0x4000);
                w(0x6000, 0);
                return;
            }
            w(0x6000, 0);
            // Bank 0x21 is split into 1 for 0x2000 and 1 for 0x4000. Without mode 1, bank 0x20
            // gives 0 and 1, the 0 counts as 1, and the chunk receives bank 0x21 instead.
            w(0x2000, bank & 0x1F);
            w(0x4000, (bank >> 5) & 3);
            readInto(rd, 0x4000, out, 0x4000);
        };
    } else if (reader.startsWith("bank at")) {
        const std::uint32_t reg = reader.endsWith("2100") ? 0x2100 : 0x2000;
        chunk = [&, reg](sim::Reader &rd, std::uint32_t a, std::uint8_t *out) {
            if (a == 0)
                return readInto(rd, 0, out, 0x4000);
            w(reg, a >> 14);
            readInto(rd, 0x4000, out, 0x4000);
        };
    } else if (reader.startsWith("crossblaim")) {
        const bool fixed = reader.endsWith("fixed");
        chunk = [&, fixed](sim::Reader &rd, std::uint32_t a, std::uint8_t *out) {
            // Chunk 0 is taken from 0x4000 without a bank store; the other three of the 64 KiB go
            // through 0x4045 and are read at 0x8000.
            if (fixed && a == 0)
                return readInto(rd, 0x4000, out, 0x4000);
            w(0x4045, a >> 14);
            readInto(rd, 0x8000, out, 0x4000);
        };
    } else if (reader == "16k at 6000") {
        chunk = [&](sim::Reader &rd, std::uint32_t a, std::uint8_t *out) {
            w(0x6000, a >> 14);
            readInto(rd, 0x4000, out, 0x4000);
        };
    } else {
        chunk = [&](sim::Reader &rd, std::uint32_t a, std::uint8_t *out) {
            // A 16 KiB chunk covers two 8 KiB banks: for a = 0x4000 these are 2 and 3, placed at
            // 0x6000 and 0x8000. The windows adjoin, so one read of 0x4000 bytes from 0x6000 takes
            // both.
            w(0x6000, a >> 13);
            w(0x8000, (a >> 13) + 1);
            readInto(rd, 0x6000, out, 0x4000);
        };
    }
    const std::vector<std::uint8_t> dump = dumpWith(r, rom.size(), chunkSize, chunk);
    // Checked before the dumps are compared: with no store refused, a wrong dump must come from
    // how the chip decodes the stores and not from a bad sector.
    QCOMPARE(r.rejectedSectors(), std::size_t(0));
    QCOMPARE(dump == rom, right);
}

// Runs the slots without a GUI, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
