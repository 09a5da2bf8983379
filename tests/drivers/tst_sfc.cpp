// SPDX-License-Identifier: GPL-3.0-or-later
// The Super Famicom driver: the header decode on its own, and both workers end to end through
// the simulated reader (bus-half selects, bank register writes, presets, saved images).

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/sfc/sfc.h"
#include "drivers/sfc/sfc_header.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The ROM is passed on as it is, without a header being added, so the driver sees just what the
// test put into the image.
sim::Cartridge sfcCart(sim::Board board, const QByteArray &rom) { return {sim::Console::SuperFamicom, board, bytes(rom)}; }

// Where the internal header lies in the ROM image of a board.
int headerAt(sim::Board board) { return board == sim::Board::SfcLoRom ? 0x7FC0 : 0xFFC0; }

// The header fields the driver reads, written into an image. The extended header (marker at
// 0x7FDA, expansion RAM code at 0x7FBD) belongs to LoROM coprocessor boards.
struct HeaderFields {
    // The title may have any length; putHeader() pads it with blanks or cuts it to the field.
    QByteArray title;
    int mapMode, type, romCode, ramCode, marker, extendedRamCode;
};

// Writes into the image in place, so the pattern must be made first and the image must reach past
// the header: at least 0x8000 bytes for SfcLoRom and 0x10000 for the other boards.
void putHeader(QByteArray &rom, sim::Board board, const HeaderFields &f)
{
    const int h = headerAt(board);
    // The last argument also cuts a longer title. The field is 21 bytes (0x15) long, so without
    // the cut a long title would run into the map mode byte that follows it.
    const QByteArray title = f.title.leftJustified(int(kSfcTitleLength), ' ', true);
    rom.replace(h, title.size(), title);
    rom[h + 0x15] = char(f.mapMode);
    rom[h + 0x16] = char(f.type);
    rom[h + 0x17] = char(f.romCode);
    rom[h + 0x18] = char(f.ramCode);
    rom[h + 0x1A] = char(f.marker);
    rom[h - 0x03] = char(f.extendedRamCode); // 0x7FBD on LoROM
    // A checksum pair that adds up, as on every licensed cartridge (its value is not the sum).
    rom[h + 0x1C] = char(0x34);
    // Both words are stored low byte first: the complement is 0x1234, the checksum 0xEDCB, and
    // 0x1234 + 0xEDCB = 0xFFFF. Tests that need a broken pair change only the complement's low
    // byte, at 0x7FDC.
    rom[h + 0x1D] = char(0x12);
    rom[h + 0x1E] = char(0xCB);
    rom[h + 0x1F] = char(0xED);
}

// The reader's events as short lines: "start", "half 1", "write 7f52=1", "read e000+2000".
QStringList describe(const std::vector<sim::Event> &events)
{
    // Turning events into text lets the tests compare whole sequences with a list, so an extra
    // command, a missing one or a changed order fails and can be read in the failure message.
    QStringList out;
    for (const sim::Event &e : events) {
        if (e.kind == sim::Event::Read) {
            out << QString("read %1+%2").arg(e.offset, 0, 16).arg(e.length, 0, 16);
            continue;
        }
        switch (e.word()) {
        case 0x010F: out << "start"; break;
        case 0x040F: out << QString("half %1").arg(e.sector.bytes[3]); break;
        case 0x030F:
            // The register address is the three-byte little-endian number at byte 3, and the value
            // is byte 7. A byte 6 other than 0 adds a remark to the line, so the expected lines,
            // which have none, also demand that it is 0.
            out << QString("write %1=%2%3")
                       .arg(e.sector.getLe(3, 3), 0, 16)
                       .arg(e.sector.bytes[7])
                       .arg(e.sector.bytes[6] ? " (byte 6 set)" : "");
            break;
        // A command not known here still becomes a line, so it can't slip through a comparison
        // unseen.
        default: out << QString("command %1").arg(e.word(), 4, 16, QChar('0'));
        }
    }
    return out;
}

const QString kInfoLine = "--SFC/SNES Cartridge information--";
// The identification block, read twice: a block read once through dirty contacts proves nothing.
const QStringList kBlockRead = {"start", "half 0", "read e000+2000", "half 0", "read e000+2000"};

// A LoROM image of `size` bytes whose header carries the ROM size code `romCode`.
QByteArray loRom(int size, int romCode)
{
    // The size doubles as the seed, so images of different sizes differ in content too. RAM code
    // 0x03 is what makes sizeFromBytes() expect 8192 bytes of RAM.
    QByteArray rom = pattern(size, quint32(size));
    putHeader(rom, sim::Board::SfcLoRom, {"ANALYSIS", 0x20, 0x00, romCode, 0x03, 0, 0});
    return rom;
}

// What a board of `rom` shows at image offset `at`: a ROM of a power-of-two size wraps; a board
// of two chips shows its upper, smaller chip again and again up to the next power of two.
QByteArray shownChunk(const QByteArray &rom, std::uint32_t at)
{
    // Example with a 10 Mbit ROM, 0x140000 bytes: span becomes 0x200000, lower 0x100000, and the
    // upper chip has 0x40000 bytes. Offset 0x180000 lies past the end, so it becomes 0x100000 +
    // 0x80000 % 0x40000 = 0x100000, the start of the upper chip.
    const std::uint32_t size = std::uint32_t(rom.size());
    std::uint32_t lower = 1, span = 1;
    while (span < size)
        span *= 2;
    // The comparison is strict, so lower stays below the size. For a ROM of a power-of-two size it
    // would be half the ROM, but span equals the size there and lower is not used.
    while (lower * 2 < size)
        lower *= 2;
    // Offsets beyond the span wrap first: a 1 MiB ROM asked for 0x180000 shows what lies at
    // 0x80000.
    std::uint32_t a = at % span;
    if (a >= size)
        a = lower + (a - lower) % (size - lower);
    return rom.mid(int(a), 0x8000);
}

// The analysis fed with what such a cartridge shows; the chunk read numbered `disagreeAt` gives
// readings of which no two agree.
SfcAnalysis analyseCartridge(const QByteArray &rom, int disagreeAt)
{
    // The analysis does no reading itself. It names one need at a time; the loop puts the answer
    // into the probe and calls it again with all that has been gathered, until it needs nothing
    // more or gives up.
    SfcProbe p;
    p.blockRead = p.blockAgreed = true;
    p.block = bytes(rom.mid(0x6000, 0x2000)); // bus 0x00E000 on a LoROM board
    SfcAnalysis a = sfc_analyse(p, Table<SfcRecord>{});
    // The limit ends the loop if the analysis keeps asking. Its need is then still open, and the
    // caller's check for SfcNeed::Nothing fails instead of the test hanging.
    for (int n = 0; n < 1000 && a.need.kind != SfcNeed::Nothing && a.need.kind != SfcNeed::Failed; ++n) {
        switch (a.need.kind) {
        case SfcNeed::Marker: p.marker = std::uint8_t(rom[0x7FDA]); break;
        case SfcNeed::RamCode: p.ramCode = std::uint8_t(rom[0x7FD8]); break;
        // There is no reader to restart here, so it is enough to record that it was done.
        case SfcNeed::Restart: p.restarted = true; break;
        default:
            // The last field says whether the readings agreed. It is worked out before the chunk
            // is appended, so chunks count from 0, and a disagreeAt of -1 matches none of them.
            p.chunks.push_back({a.need.at, a.need.romSize, bytes(shownChunk(rom, a.need.at)), int(p.chunks.size()) != disagreeAt});
        }
        a = sfc_analyse(p, Table<SfcRecord>{});
    }
    return a;
}

} // namespace
// The board is a column of several data tables, and Qt must know the type to store and fetch it.
Q_DECLARE_METATYPE(sim::Board)

class TestSfc : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void decodeHeader_data();
    void decodeHeader();
    void ramSizeCodes_data();
    void ramSizeCodes();
    void titleIsJisX0201_data();
    void titleIsJisX0201();

    void identifyByHeader_data();
    void identifyByHeader();
    void identifyByDatabase_data();
    void identifyByDatabase();
    void identifyReadFailurePresetsNothing_data();
    void identifyReadFailurePresetsNothing();

    void dumpSavesTheImage_data();
    void dumpSavesTheImage();
    void dumpWithoutReaderWritesNoFile_data();
    void dumpWithoutReaderWritesNoFile();

    void realImagesEndToEnd();
    void infoThenDumpGivesTheImage_data();
    void infoThenDumpGivesTheImage();
    void garbageIsNoCartridge_data();
    void garbageIsNoCartridge();
    void partlyConsistentHeaderIsShownWithANote();
    void gameCodeNamesAProbableTitle();
    void untitledCartridgeIsNamedByItsGameCode();
    void checksums_data();
    void checksums();
    void checksumOfTheHeaderWhoseMapWasRead();
    void sizeFromBytes_data();
    void sizeFromBytes();
};

// --- the header on its own ---

void TestSfc::decodeHeader_data()
{
    // Each row sets the three header bytes and the title, then gives what must be decoded from
    // them. The map kind and the HiROM flag are separate columns because kinds 1 and 4 are both
    // HiROM.
    QTest::addColumn<int>("mapMode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("romCode");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("mapKind");
    QTest::addColumn<bool>("hiRom");
    QTest::addColumn<uint>("romSize");
    QTest::addColumn<int>("ramCodeWithoutMarker"); // -1: the RAM code is the header's own byte

    const QByteArray t = "SAMPLE QUEST";
    // A size code n stands for 1 KiB shifted left by n: 1024 << 0x0A = 0x100000. The rows accept
    // 0x07 and 0x0E and refuse 0x06 and 0x0F, which fixes the range on both sides.
    QTest::newRow("LoROM 0x20, code 0x0A: 8 Mbit") << 0x20 << 0x02 << 0x0A << t << 0 << false << 0x100000u << -1;
    QTest::newRow("HiROM 0x31, code 0x0C: 32 Mbit") << 0x31 << 0x00 << 0x0C << t << 1 << true << 0x400000u << -1;
    QTest::newRow("fast LoROM 0x30") << 0x30 << 0x00 << 0x07 << t << 0 << false << 0x20000u << -1;
    // Bit 0 of 0x3A is clear, yet it is expected as HiROM, so this map mode can't be judged by
    // that bit alone.
    QTest::newRow("0x3A is HiROM") << 0x3A << 0x00 << 0x0B << t << 1 << true << 0x200000u << -1;
    QTest::newRow("0x35 extended HiROM") << 0x35 << 0x00 << 0x0D << t << 4 << true << 0x800000u << -1;
    QTest::newRow("0x41: bit 0 counts only in 0x20..0x3F") << 0x41 << 0x00 << 0x0A << t << 0 << false << 0x100000u << -1;
    QTest::newRow("0x00") << 0x00 << 0x00 << 0x0A << t << 0 << false << 0x100000u << -1;
    QTest::newRow("code 0x06: no size") << 0x20 << 0x00 << 0x06 << t << 0 << false << 0u << -1;
    QTest::newRow("code 0x00: no size") << 0x20 << 0x00 << 0x00 << t << 0 << false << 0u << -1;
    QTest::newRow("code 0x0E: 16 MiB, the largest") << 0x20 << 0x00 << 0x0E << t << 0 << false << 0x1000000u << -1;
    QTest::newRow("code 0x0F: no cartridge, no size") << 0x20 << 0x00 << 0x0F << t << 0 << false << 0u << -1;
    QTest::newRow("code 0x15: no size (2 GiB would not even fit a signed size)")
        << 0x20 << 0x00 << 0x15 << t << 0 << false << 0u << -1;
    // 1024 << 0x16 is 2^32, which leaves 0 in 32 bits, and a shift by 0x26 is wider than such a
    // number. The range must therefore be checked before the shift, not on its result.
    QTest::newRow("code 0x16: no size") << 0x20 << 0x00 << 0x16 << t << 0 << false << 0u << -1;
    QTest::newRow("code 0x26: no size, no overflow") << 0x20 << 0x00 << 0x26 << t << 0 << false << 0u << -1;
    QTest::newRow("code 0xFF: no size") << 0x20 << 0x00 << 0xFF << t << 0 << false << 0u << -1;
    // The decompression chip's LoROM board: 48 Mbit, read through its megabyte register (it used
    // to be read as HiROM, which that board is not).
    QTest::newRow("type 0x45, LoROM: 48 Mbit") << 0x20 << 0x45 << 0x0C << t << 0 << false << 0x600000u << -1;
    // The same type byte and size code as in the row above, but a HiROM map mode: the fixed 48
    // Mbit belong to the type and the map kind together.
    QTest::newRow("type 0x45, HiROM: the code") << 0x21 << 0x45 << 0x0C << t << 1 << true << 0x400000u << -1;
    QTest::newRow("0x25 extended HiROM") << 0x25 << 0x00 << 0x0D << t << 4 << true << 0x800000u << -1;
    QTest::newRow("type 0x44 follows the code") << 0x20 << 0x44 << 0x0C << t << 0 << false << 0x400000u << -1;
    // The digit that ends "ROCKMAN X2" is the tenth byte of the title. It replaces the size code:
    // 0x0A alone would give 8 Mbit. Any other byte there, as in the '5' row, leaves the code in
    // force.
    QTest::newRow("type 0xF3, tenth byte '2': 12 Mbit") << 0x20 << 0xF3 << 0x0A << QByteArray("ROCKMAN X2") << 0 << false << 0x180000u << -1;
    QTest::newRow("type 0xF3, tenth byte '3': 16 Mbit") << 0x20 << 0xF3 << 0x0A << QByteArray("ROCKMAN X3") << 0 << false << 0x200000u << -1;
    QTest::newRow("type 0xF3, tenth byte '5': the code") << 0x20 << 0xF3 << 0x0A << QByteArray("ROCKMAN X5") << 0 << false << 0x100000u << -1;
    // Code 0x0B would give 16 Mbit; the type overrides it, but only with map kind 1. The following
    // rows show the code being kept for kinds 0 and 4.
    QTest::newRow("type 0xF5, map kind 1: 24 Mbit") << 0x3A << 0xF5 << 0x0B << t << 1 << true << 0x300000u << -1;
    QTest::newRow("type 0xF5, map kind 0: the code") << 0x20 << 0xF5 << 0x0B << t << 0 << false << 0x200000u << -1;
    QTest::newRow("type 0xF9, map kind 1: 40 Mbit") << 0x3A << 0xF9 << 0x0B << t << 1 << true << 0x500000u << -1;
    QTest::newRow("type 0xF9, map 0x35 (kind 4): the code") << 0x35 << 0xF9 << 0x0C << t << 4 << true << 0x400000u << -1;
    // The last column is the RAM code to fall back on when the extended header's marker is absent.
    // Code 5 is 1024 << 5 = 32 KiB, and code 6, for one exact title, is 64 KiB.
    QTest::newRow("type 0x13: extended header") << 0x20 << 0x13 << 0x0A << t << 0 << false << 0x100000u << 5;
    QTest::newRow("type 0x14") << 0x20 << 0x14 << 0x0A << t << 0 << false << 0x100000u << 5;
    QTest::newRow("type 0x15") << 0x20 << 0x15 << 0x0A << t << 0 << false << 0x100000u << 5;
    QTest::newRow("type 0x1A, STARFOX2") << 0x20 << 0x1A << 0x0A << QByteArray("STARFOX2") << 0 << false << 0x100000u << 6;
    // The blank makes it another title, so the general fallback of 5 applies and not the 6 of the
    // row above.
    QTest::newRow("type 0x1A, STARFOX 2") << 0x20 << 0x1A << 0x0A << QByteArray("STARFOX 2") << 0 << false << 0x100000u << 5;
    // Types 0x12 and 0x16 lie just outside the range 0x13..0x15, and the special title has no
    // effect outside type 0x1A.
    QTest::newRow("type 0x12: header RAM code") << 0x20 << 0x12 << 0x0A << QByteArray("STARFOX2") << 0 << false << 0x100000u << -1;
    QTest::newRow("type 0x16: header RAM code") << 0x20 << 0x16 << 0x0A << t << 0 << false << 0x100000u << -1;
}

void TestSfc::decodeHeader()
{
    QFETCH(int, mapMode);
    QFETCH(int, type);
    QFETCH(int, romCode);
    QFETCH(QByteArray, title);
    QFETCH(int, mapKind);
    QFETCH(bool, hiRom);
    QFETCH(uint, romSize);
    QFETCH(int, ramCodeWithoutMarker);

    // Filled with 0xAA and not with zeros, so that a field read from a wrong place doesn't pass
    // for an empty one. The block starts at bus 0xE000, which puts the header, at 0xFFC0, at
    // 0x1FC0 inside it.
    QByteArray block(int(kIdentificationBlockSize), '\xAA');
    const QByteArray padded = title.leftJustified(int(kSfcTitleLength), ' ');
    block.replace(0x1FC0, padded.size(), padded);
    block[0x1FD5] = char(mapMode);
    block[0x1FD6] = char(type);
    block[0x1FD7] = char(romCode);

    const SfcHeader h = sfc_decode_header(reinterpret_cast<const std::uint8_t *>(block.constData()));
    // The decoded title keeps its trailing blanks. The titles in this table are plain ASCII, so
    // Latin-1 is enough here; other characters are left to titleIsJisX0201().
    QCOMPARE(h.title, QString::fromLatin1(padded));
    QCOMPARE(h.mapKind, mapKind);
    QCOMPARE(h.hiRom, hiRom);
    QCOMPARE(h.romSize, std::uint32_t(romSize));
    QCOMPARE(h.extendedRam, ramCodeWithoutMarker >= 0);
    // The fallback code is compared only for types that use the extended header; for the others
    // the row has no value to expect.
    if (ramCodeWithoutMarker >= 0)
        QCOMPARE(int(h.ramCodeWithoutMarker), ramCodeWithoutMarker);
}

void TestSfc::ramSizeCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("size");
    // Code 0 means no RAM at all, not 1024 << 0 = 1 KiB, so it must be handled apart from the
    // shift.
    QTest::newRow("0x00: none") << 0x00 << 0u;
    QTest::newRow("0x01: 2 KiB") << 0x01 << 0x800u;
    // The shift is the same as for the ROM size: 1024 << 3 = 0x2000. Only the upper limit differs,
    // 0x08 here.
    QTest::newRow("0x03: 8 KiB") << 0x03 << 0x2000u;
    QTest::newRow("0x05: 32 KiB") << 0x05 << 0x8000u;
    QTest::newRow("0x08: 256 KiB, the largest") << 0x08 << 0x40000u;
    QTest::newRow("0x09: no cartridge carries it") << 0x09 << 0u;
    QTest::newRow("0x15: unknown (2 GiB would overflow a signed size)") << 0x15 << 0u;
    QTest::newRow("0x16: does not fit") << 0x16 << 0u;
    QTest::newRow("0xFE: does not fit") << 0xFE << 0u;
    QTest::newRow("0xFF: none") << 0xFF << 0u;
}

void TestSfc::ramSizeCodes()
{
    QFETCH(int, code);
    QFETCH(uint, size);
    QCOMPARE(sfc_ram_size(std::uint8_t(code)), std::uint32_t(size));
}

void TestSfc::titleIsJisX0201_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("title");
    // In JIS X 0201 the byte 0x7E is an overline; the row settles that it is nevertheless shown as
    // the ASCII tilde.
    QTest::newRow("ASCII") << QByteArray("SUPER ~ GAME") << QString("SUPER ~ GAME");
    // The bytes 0xA1..0xDF map in order to U+FF61..U+FF9F, so adding 0xFEC0 gives the character:
    // 0xBB becomes U+FF7B. The row includes both ends of the range.
    QTest::newRow("half-width katakana") << QByteArray("\xBB\xDD\xCC\xDF\xD9 \xA1\xDF") << QString::fromUtf8("ｻﾝﾌﾟﾙ ｡ﾟ");
    // In Shift JIS 0x81 and 0xE0 would swallow the next byte; here B and C must survive. The
    // literals are split because B and C are hex digits and would otherwise be taken into the
    // escape before them.
    QTest::newRow("no lead bytes: the byte after 0x81 stays") << QByteArray("A\x81" "B\xE0" "C") << QString::fromUtf8("A\uFFFDB\uFFFDC");
    // Four bytes give four replacement characters, so characters keep their positions in the
    // title. 0xA0 lies directly below the katakana range.
    QTest::newRow("outside the set") << QByteArray("\x7F\xA0\x1F\xFF") << QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD");
    // The length is given because the constructor would otherwise stop at the zero byte and the
    // decoder would never see it.
    QTest::newRow("ends at a zero byte") << QByteArray("AB\0CD", 5) << QString("AB");
    QTest::newRow("ends after 21 bytes") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << QString("ABCDEFGHIJKLMNOPQRSTU");
}

void TestSfc::titleIsJisX0201()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, title);
    // The length is the smaller of the field and kSfcTitleLength: short fields are not read past
    // their end, and the 26-letter row is cut to 21 letters.
    QCOMPARE(sfc_decode_title(reinterpret_cast<const std::uint8_t *>(field.constData()),
                              std::min<std::size_t>(std::size_t(field.size()), kSfcTitleLength)),
             title);
}

// --- identify through the simulated reader ---

void TestSfc::identifyByHeader_data()
{
    // The first eight columns build the cartridge, and the last three are what must come of it:
    // log, proposed settings and bus traffic.
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("mapMode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("romCode");
    QTest::addColumn<int>("ramCode");
    QTest::addColumn<int>("marker");
    QTest::addColumn<int>("extendedRamCode");
    QTest::addColumn<QStringList>("lines");   // after the device lines
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QStringList>("events");  // after the identification block

    const auto lo = sim::Board::SfcLoRom;
    const auto hi = sim::Board::SfcHiRom;
    // The RAM code is fetched with the 2 KiB around it: 0xFC00..0x103FF contains 0xFFD8. The
    // address is the same for LoROM and HiROM, because both show the header at bus 0xFFC0.
    const QStringList headerRam = {"half 0", "read fc00+800"};   // 0x00FFD8
    const QStringList marker = {"half 0", "read 7c00+800"};      // 0x007FDA
    // Marker and RAM code both lie in 0x7C00..0x83FF, so fetching them one after the other shows
    // as the same select and read twice.
    const QStringList markerAndCode = marker + marker;           // and 0x007FBD

    // The title is padded to the full field because the log shows it with its blanks.
    auto lines = [](const QString &title, int mbit, int kbytes) {
        return QStringList{kInfoLine, "Title: " + title.leftJustified(int(kSfcTitleLength)), QString("ROM SIZE: %1Mbit").arg(mbit),
                           QString("RAM SIZE: %1Kbytes").arg(kbytes)};
    };
    // The order counts as well, since the whole list is compared: ROM size, RAM size, then mapper.
    auto presets = [](uint rom, uint ram, int mmc) {
        return QStringList{QString("rom %1").arg(int(rom)), QString("ramsize %1").arg(ram), QString("mmc %1").arg(mmc)};
    };

    QTest::newRow("map 0x20 type 0x02 code 0x0A RAM 0x03")
        << lo << QByteArray("SAMPLE QUEST") << 0x20 << 0x02 << 0x0A << 0x03 << 0 << 0
        << lines("SAMPLE QUEST", 8, 8) << presets(0x100000, 0x2000, 1) << headerRam;
    QTest::newRow("map 0x31 type 0x00 code 0x0C RAM 0x00, katakana title")
        << hi << QByteArray("\xBB\xDD\xCC\xDF\xD9") << 0x31 << 0x00 << 0x0C << 0x00 << 0 << 0
        << lines(QString::fromUtf8("ｻﾝﾌﾟﾙ"), 32, 0) << presets(0x400000, 0, 2) << headerRam;
    // Below the smallest ROM size option: that option, which holds it.
    QTest::newRow("code 0x06: 64 KiB, the smallest option proposed")
        << lo << QByteArray("TINY") << 0x20 << 0x00 << 0x06 << 0x01 << 0 << 0
        << QStringList{kInfoLine, "Title: " + QString("TINY").leftJustified(int(kSfcTitleLength)), "ROM SIZE: 64Kbytes",
                       "RAM SIZE: 2Kbytes",
                       "No ROM size option is that small: 1 Mbit, the smallest, is proposed (the dump then holds the "
                       "ROM more than once).",
                       }
        << presets(0x20000, 0x800, 1) << headerRam;
    // No size a cartridge has: the cartridge shows where it repeats itself (it used to end with
    // "Please set ROM SIZE").
    QTest::newRow("code 0x04: no size a cartridge has, sized where it repeats")
        << lo << QByteArray("TINY") << 0x20 << 0x00 << 0x04 << 0x01 << 0 << 0
        << QStringList{kInfoLine, "Title: " + QString("TINY").leftJustified(int(kSfcTitleLength)), "ROM SIZE: 1Mbit",
                       "RAM SIZE: 2Kbytes", "The header gives no ROM size; the cartridge repeats itself above 128 Kbytes.",
                       }
        << presets(0x20000, 0x800, 1) << headerRam;
    // Code 0x0C would give 32 Mbit, so the expected 48 can only come from the type byte.
    QTest::newRow("type 0x45: 48 Mbit, the banked LoROM board")
        << lo << QByteArray("BIG") << 0x20 << 0x45 << 0x0C << 0x03 << 0 << 0
        << lines("BIG", 48, 8) << presets(0x600000, 0x2000, 1) << headerRam;
    // The marker 0x33 makes the driver fetch the second byte: code 0x04 gives 16 KiB. The header's
    // own RAM code is 0 and must not be used.
    QTest::newRow("type 0x13 with the marker")
        << lo << QByteArray("FX") << 0x20 << 0x13 << 0x0A << 0x00 << 0x33 << 0x04
        << lines("FX", 8, 16) << presets(0x100000, 0x4000, 1) << markerAndCode;
    // With 0x32 in place of the marker, the 0x04 at 0x7FBD doesn't count and isn't read; the
    // fallback code 5 gives 32 KiB. One read fewer in the events shows the same.
    QTest::newRow("type 0x14 without the marker: 32 KiB")
        << lo << QByteArray("FX") << 0x20 << 0x14 << 0x0A << 0x00 << 0x32 << 0x04
        << lines("FX", 8, 32) << presets(0x100000, 0x8000, 1) << marker;
    QTest::newRow("type 0x1A STARFOX2 without the marker: 64 KiB")
        << lo << QByteArray("STARFOX2") << 0x20 << 0x1A << 0x0B << 0x00 << 0x00 << 0x04
        << lines("STARFOX2", 16, 64) << presets(0x200000, 0x10000, 1) << marker;
    // The header's own code 0x05 would give 32 KiB. With the marker present the extended code
    // decides, and 0xFF there means none.
    QTest::newRow("type 0x15 with the marker, code 0xFF")
        << lo << QByteArray("FX") << 0x20 << 0x15 << 0x0A << 0x05 << 0x33 << 0xFF
        << lines("FX", 8, 0) << presets(0x100000, 0, 1) << markerAndCode;
    QTest::newRow("RAM code 0xFF")
        << lo << QByteArray("SAMPLE") << 0x20 << 0x00 << 0x0A << 0xFF << 0 << 0
        << lines("SAMPLE", 8, 0) << presets(0x100000, 0, 1) << headerRam;
}

void TestSfc::identifyByHeader()
{
    QFETCH(sim::Board, board);
    QFETCH(QByteArray, title);
    QFETCH(int, mapMode);
    QFETCH(int, type);
    QFETCH(int, romCode);
    QFETCH(int, ramCode);
    QFETCH(int, marker);
    QFETCH(int, extendedRamCode);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, presets);
    QFETCH(QStringList, events);

    // The image is 128 KiB in each row, so a larger size in the expected lines comes from the
    // header and not from the amount of ROM.
    QByteArray rom = pattern(0x20000, 3);
    putHeader(rom, board, {title, mapMode, type, romCode, ramCode, marker, extendedRamCode});
    sim::ScopedSimReader s(sfcCart(board, rom));
    sfcThreadInfo worker;
    // An empty table has no record to match, so the identification has to go on to the header.
    worker.databases.sfc = {};
    const WorkerRun run = runWorker(worker);

    // Log and presets are compared as wholes: a line or setting too many fails just like a missing
    // one.
    QCOMPARE(run.log, kDeviceLines + lines);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());
    // The block, the header's RAM code; then any size probe, after which the cartridge is
    // started afresh.
    const QStringList seen = describe(s.reader().events());
    QCOMPARE(seen.mid(0, kBlockRead.size() + events.size()), kBlockRead + events);
    if (seen.size() > kBlockRead.size() + events.size())
        QCOMPARE(seen.last(), QString("start"));
}

void TestSfc::identifyByDatabase_data()
{
    // The tables hold a key computed from the image, so they are built in the test itself and the
    // rows only carry an index.
    QTest::addColumn<int>("which"); // which table the test installs
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("presets");

    QTest::newRow("hit: company, year and alternative name")
        << 0
        << QStringList{kInfoLine, "Title: Sample Quest (Jpn)", "Company: Velko", "Year: 1994",
                       QString::fromUtf8("Alt name: サンプルクエスト"), "ROM SIZE: 12Mbit", "RAM SIZE: 8Kbytes",
                       }
        << QStringList{"rom 1572864", "ramsize 8192", "mmc 2"};
    // The record's mapper is 0x0103, and only its low byte, 3, may reach the settings. The second
    // record has the same key but must leave no trace in the log.
    QTest::newRow("key present twice: the first row wins; MMC low byte")
        << 1
        << QStringList{kInfoLine, "Title: First", "Company: A", "Year: 1991", "Alt name: ", "ROM SIZE: 4Mbit",
                       "RAM SIZE: 0Kbytes"}
        << QStringList{"rom 524288", "ramsize 0", "mmc 3"};
    // The record supplies a name and a RAM size but neither a ROM size nor a usable mapper. Its
    // presets come first, the header's follow, and the later values replace the earlier: RAM ends
    // at 8192 and not at 2048.
    QTest::newRow("hit without ROM size, MMC 9: the header decides")
        << 2
        << QStringList{kInfoLine, "Title: Unsized", "Company: C", "Year: 1993", "Alt name: ", "ROM SIZE: 0Mbit",
                       "RAM SIZE: 2Kbytes", kInfoLine, "Title: SAMPLE QUEST         ",
                       "ROM SIZE: 8Mbit", "RAM SIZE: 8Kbytes"}
        << QStringList{"rom 0", "ramsize 2048", "rom 1048576", "ramsize 8192", "mmc 1"};
}

void TestSfc::identifyByDatabase()
{
    QFETCH(int, which);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, presets);

    QByteArray rom = pattern(0x80000, 7);
    putHeader(rom, sim::Board::SfcLoRom, {"SAMPLE QUEST", 0x20, 0x02, 0x0A, 0x03, 0, 0});
    // On LoROM the image starts at bus 0x8000, so bus 0xE000 is image offset 0x6000. The header
    // lies inside these 8 KiB, so the key must be computed after putHeader().
    const quint32 key = crcOf(rom.mid(0x6000, 0x2000)); // bus 0x00E000 of a LoROM board
    // Neighbouring keys (key ^ 1 and key + 1) stand beside the right one, so a search that is only
    // nearly exact would pick the wrong record.
    const SfcRecord tables[3][2] = {
        {{u"Other", u"1990", u"X", u"", 0x20000, 0, SfcMapper(1), key ^ 1},
         {u"Sample Quest (Jpn)", u"1994", u"Velko", u"サンプルクエスト", 0x180000, 0x2000, SfcMapper(2), key}},
        {{u"First", u"1991", u"A", u"", 0x80000, 0, SfcMapper(0x0103), key},
         {u"Second", u"1992", u"B", u"", 0x100000, 0, SfcMapper(2), key}},
        {{u"Unsized", u"1993", u"C", u"", 0, 0x800, SfcMapper(9), key},
         {u"Other", u"1990", u"X", u"", 0x20000, 0, SfcMapper(1), key + 1}},
    };

    sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, rom));
    sfcThreadInfo worker;
    worker.databases.sfc = {tables[which], 2};
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + lines);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    const QStringList events = describe(s.reader().events());
    QCOMPARE(events.mid(0, kBlockRead.size()), kBlockRead);
    if (which != 2) // a hit reads nothing more; the header path reads its RAM code first
        QCOMPARE(events.size(), kBlockRead.size());
    else
        QCOMPARE(events.mid(kBlockRead.size(), 2), (QStringList{"half 0", "read fc00+800"})); // 0x00FFD8
}

void TestSfc::identifyReadFailurePresetsNothing_data()
{
    QTest::addColumn<int>("failingRead");
    QTest::newRow("identification block") << 0;
    QTest::newRow("RAM size code") << 1;
}

void TestSfc::identifyReadFailurePresetsNothing()
{
    QFETCH(int, failingRead);
    QByteArray rom = pattern(0x20000, 5);
    putHeader(rom, sim::Board::SfcLoRom, {"SAMPLE", 0x20, 0x00, 0x0A, 0x03, 0, 0});
    sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, rom));
    sim::Faults f;
    f.failReadNumber = failingRead;
    // The faults must be in place before the worker runs, since the failing read is counted from
    // the first one.
    s.reader().setFaults(f);
    sfcThreadInfo worker;
    worker.databases.sfc = {};
    const WorkerRun run = runWorker(worker);

    // Settings from a cartridge that was only partly read would look as good as real ones, so none
    // at all may be proposed.
    QVERIFY(run.presets.isEmpty());
    // The link's own reason, then what failed.
    QCOMPARE(run.log.size(), kDeviceLines.size() + 2);
    QVERIFY2(run.log.last().startsWith("Reading the cartridge failed"), qPrintable(run.log.last()));
}

// --- dumps through the simulated reader ---

void TestSfc::dumpSavesTheImage_data()
{
    // The window offset in a checkpoint is counted inside the selected half of the bus: 0xC00000
    // is half 1 at 0x400000. Checkpoints cover a few chunks; the writes column must list all
    // register writes of the dump.
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<int>("mmcType");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("writes");      // "write <address>=<value> before <image offset>"
    QTest::addColumn<QStringList>("checkpoints"); // "<image offset>: half <h> at <window offset>"

    // A 32 KiB chunk k sits at bank k: 0x1F8000 / 0x8000 = 0x3F, hence 0x3F0000.
    QTest::newRow("2 MiB LoROM: no register writes")
        << sim::Board::SfcLoRom << 1 << 0x200000 << QStringList{}
        << QStringList{"0: half 0 at 0", "8000: half 0 at 10000", "1f8000: half 0 at 3f0000"};
    // The last chunk is number 0x7F, at 0x7F0000, still in half 0. The two writes may appear only
    // once, although half of the chunks come after them.
    QTest::newRow("4 MiB LoROM: 0x007F52 written once, before 0x200000")
        << sim::Board::SfcLoRom << 1 << 0x400000
        << QStringList{"write 7f52=0 before 200000", "write 7f52=1 before 200000"}
        << QStringList{"0: half 0 at 0", "200000: half 0 at 400000", "3f8000: half 0 at 7f0000"};
    QTest::newRow("4 MiB HiROM")
        << sim::Board::SfcHiRom << 2 << 0x400000 << QStringList{}
        << QStringList{"0: half 1 at 400000", "3f8000: half 1 at 7f8000"};
    // The first 4 MiB are read in half 1 and the rest in half 0, both from 0x400000 up, so the
    // offset within the window is the same at 0 and at 0x400000 and only the half differs.
    QTest::newRow("6 MiB extended HiROM: the upper part in half 0")
        << sim::Board::SfcExHiRom << 3 << 0x600000 << QStringList{}
        << QStringList{"0: half 1 at 400000", "3f8000: half 1 at 7f8000", "400000: half 0 at 400000",
                       "5f8000: half 0 at 5f8000"};
    // A 1 MiB window at 0x400000 in half 1 shows one megabyte at a time: 0xF8000 is its last
    // chunk, and 0x100000 is back at its start after the register was set to 1.
    QTest::newRow("48 Mbit LoROM: megabytes 0..5 through 0x004804")
        << sim::Board::SfcLoRom48Banked << 1 << 0x600000
        << QStringList{"write 4804=0 before 0", "write 4804=1 before 100000", "write 4804=2 before 200000",
                       "write 4804=3 before 300000", "write 4804=4 before 400000", "write 4804=5 before 500000"}
        << QStringList{"0: half 1 at 400000", "f8000: half 1 at 4f8000", "100000: half 1 at 400000",
                       "5f8000: half 1 at 4f8000"};
}

void TestSfc::dumpSavesTheImage()
{
    QFETCH(sim::Board, board);
    QFETCH(int, mmcType);
    QFETCH(int, size);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, checkpoints);

    // The mapper number is added to the seed because the two 4 MiB rows would otherwise dump the
    // same bytes.
    const QByteArray rom = pattern(size, quint32(size) + quint32(mmcType));
    sim::ScopedSimReader s(sfcCart(board, rom));
    sfcThreadDump worker;
    // The row's name becomes the file name; the colon has to go because Windows doesn't allow it
    // there.
    worker.fileName = tmp.filePath(QString("dump-%1.sfc").arg(QTest::currentDataTag()).replace(' ', '_').remove(':'));
    worker.romSize = size;
    worker.mapper = SfcMapper(mmcType);
    worker.singleRead = true; // one pass: the reads and writes a dump makes
    const WorkerRun run = runWorker(worker);

    // A finished dump reports a single 1; dumpWithoutReaderWritesNoFile() expects a 0 for one that
    // was refused.
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crcOf(rom), 16)));

    // Progress: 1 of size first, then the end of every 32 KiB chunk, then 1 of 1.
    QCOMPARE(run.progress.size(), size / 0x8000 + 2);
    QCOMPARE(run.progress.first(), qMakePair(1, size));
    // For 2 MiB that makes 64 reports between the first and the last. The position grows by one
    // chunk at a time, so a skipped or repeated report shows.
    for (int i = 1; i <= size / 0x8000; ++i)
        QCOMPARE(run.progress[i], qMakePair(i * 0x8000, size));
    QCOMPARE(run.progress.last(), qMakePair(1, 1));

    // The start command first; every 32 KiB read right after its own bus-half select.
    const QStringList events = describe(s.reader().events());
    QCOMPARE(events.first(), QString("start"));
    QStringList seenWrites, seenCheckpoints;
    std::uint32_t image = 0;
    // Event 0 is the start command. The variable image is the offset of the next chunk to be read;
    // it moves on only after a read, so a register write is noted with the chunk that it comes
    // before.
    for (int i = 1; i < events.size(); ++i) {
        if (events[i].startsWith("write")) {
            seenWrites << events[i] + " before " + QString::number(image, 16);
        } else if (events[i].startsWith("read")) {
            QVERIFY2(events[i - 1].startsWith("half"), qPrintable(events[i - 1] + " / " + events[i]));
            QVERIFY(events[i].endsWith("+8000"));
            // mid(5) drops "read " and the section keeps what stands before the plus sign, so the
            // line has the form of the checkpoints column.
            const QString at = QString("%1: %2 at %3").arg(image, 0, 16).arg(events[i - 1]).arg(events[i].mid(5).section('+', 0, 0));
            for (const QString &c : checkpoints)
                if (c.section(':', 0, 0) == QString::number(image, 16))
                    seenCheckpoints << at;
            image += 0x8000;
        } else {
            // What is neither a write nor a read must be a half select with its read directly
            // after it. A second start or an unknown command fails here.
            QVERIFY2(events[i].startsWith("half") && i + 1 < events.size() && events[i + 1].startsWith("read"),
                     qPrintable(events[i]));
        }
    }
    // The reads must add up to the whole image; otherwise a dump that stopped early could still
    // match its checkpoints.
    QCOMPARE(image, std::uint32_t(size));
    QCOMPARE(seenWrites, writes);
    QCOMPARE(seenCheckpoints, checkpoints);
}

void TestSfc::dumpWithoutReaderWritesNoFile_data()
{
    QTest::addColumn<int>("mmcType");
    QTest::addColumn<QString>("line");
    // The lines are compared letter by letter with what the driver logs, so their spelling has to
    // follow it.
    QTest::newRow("HomebrewSimple / HomebrewMulti (0)") << 0 << "Unknow mapper:0";
    QTest::newRow("5") << 5 << "Unknow mapper:5";
    QTest::newRow("-1") << -1 << "Unknow mapper:-1";
    QTest::newRow("96M ROM (4): refused")
        << 4 << "The 96M ROM mapper can not be dumped yet: nothing was read and no file was written.";
}

void TestSfc::dumpWithoutReaderWritesNoFile()
{
    QFETCH(int, mmcType);
    QFETCH(QString, line);

    sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, pattern(0x100000, 1)));
    sfcThreadDump worker;
    worker.fileName = tmp.filePath(QString("unread-%1.sfc").arg(mmcType));
    worker.romSize = 0x100000;
    worker.mapper = SfcMapper(mmcType);
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log.last(), line);
    // The closing 1 of 1 is sent even though nothing was read, as at the end of a full dump.
    QCOMPARE(run.progress, (QVector<QPair<int, int>>{{1, 1}}));
    QCOMPARE(run.errors, QVector<int>{0});
    // Only the start command may reach the reader: an unusable mapper must be noticed before a bus
    // half is selected or a register written.
    QCOMPARE(describe(s.reader().events()), QStringList{"start"});
    QVERIFY(!QFile::exists(worker.fileName));
}

// --- real images ---

void TestSfc::realImagesEndToEnd()
{
    // With the variable unset, the path would be /roms/snes at the root of the disk. That is why
    // the skip below asks for the variable as well as for files.
    const QDir dir(qEnvironmentVariable("CARVEX_SHARED") + "/roms/snes");
    const QStringList files = dir.entryList({"*.sfc"}, QDir::Files, QDir::Name);
    if (qEnvironmentVariableIsEmpty("CARVEX_SHARED") || files.isEmpty())
        QSKIP("The shared ROM folder (CARVEX_SHARED/roms/snes) is absent: no real images to dump.");

    for (const QString &name : files) {
        const QByteArray rom = fileBytes(dir.filePath(name));
        QVERIFY2(!rom.isEmpty(), qPrintable(name));
        sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, rom));

        // Their headers say LoROM and the ROM size.
        sfcThreadInfo info;
        info.databases.sfc = {};
        const WorkerRun identified = runWorker(info);
        // Here the size proposed is compared with the size of the file, so the header's code must
        // fit the image.
        QVERIFY2(identified.presets.contains(QString("rom %1").arg(rom.size())), qPrintable(name));
        QVERIFY2(identified.presets.contains("mmc 1"), qPrintable(name));

        // This dump gets its settings directly and so doesn't depend on what was identified; the
        // run after it takes them from the identification.
        sfcThreadDump dump;
        dump.fileName = tmp.filePath(name);
        dump.romSize = rom.size();
        dump.mapper = SfcMapper::LoRom;
        const WorkerRun run = runWorker(dump);
        QCOMPARE(run.errors, QVector<int>{1});
        QCOMPARE(crcOf(fileBytes(dump.fileName)), crcOf(rom));

        // Info, then Dump with nothing set by hand, on the board the image's header names.
        sim::ScopedSimReader again(sim::make_cartridge(sim::Console::SuperFamicom, bytes(rom)));
        const InfoThenDump r = infoThenDump(sfc_console(), tmp.filePath("identified-" + name),
                                            [](InfoThread &w) { w.databases.sfc = {}; });
        QVERIFY2(r.file == rom, qPrintable(name));

        // pvsneslib's pair is its sum; undisbeliever's a placeholder pair that adds up but is not.
        const auto checks = sfc_check_image(reinterpret_cast<const std::uint8_t *>(rom.constData()), std::size_t(rom.size()));
        QCOMPARE(int(checks.size()), 2);
        QCOMPARE(checks[0].agrees(), name.startsWith("pvsneslib"));
    }
}

// --- Info, then Dump with nothing set by hand ---

void TestSfc::infoThenDumpGivesTheImage_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");     // cartridge type byte
    QTest::addColumn<int>("code");     // ROM size code written over the image's own; -1: the image's
    QTest::addColumn<QString>("says"); // a line of the identify run
    const auto lo = sim::Board::SfcLoRom, hi = sim::Board::SfcHiRom, ex = sim::Board::SfcExHiRom;
    QTest::newRow("LoROM 256 KiB") << lo << 0x40000 << 0 << -1 << QString();
    QTest::newRow("LoROM 4 MiB") << lo << 0x400000 << 0 << -1 << QString();
    QTest::newRow("HiROM 1 MiB") << hi << 0x100000 << 0 << -1 << QString();
    QTest::newRow("HiROM 4 MiB") << hi << 0x400000 << 0 << -1 << QString();
    QTest::newRow("extended HiROM 8 MiB") << ex << 0x800000 << 0 << -1 << QString();
    // 64 KiB is below every ROM size option: the smallest, 1 Mbit, holds it twice over.
    QTest::newRow("HiROM 64 KiB") << hi << 0x10000 << 0 << -1 << QString();
    // Two chips: the size code says the next power of two, the upper chip answers again up to it.
    const auto twoChips = [](int kbytes, int mbit, int of) {
        // arg() fills the lowest free place marker on each call, so the calls follow the order %1,
        // %2, %3 (last part, span, size), while the parameters come as part, size, span.
        return QString("The ROM's last %1 Kbytes answer again up to %2 Mbit, as on a board of two chips: the ROM is %3 "
                       "Mbit.")
            .arg(kbytes)
            .arg(of)
            .arg(mbit);
    };
    // 10 Mbit is a 1 MiB chip plus one of 256 Kbytes. The code can only say 16 Mbit, and the
    // remaining 6 Mbit are filled by the small chip answering again.
    QTest::newRow("LoROM 10 Mbit") << lo << 0x140000 << 0 << -1 << twoChips(256, 10, 16);
    QTest::newRow("LoROM 12 Mbit") << lo << 0x180000 << 0 << -1 << twoChips(512, 12, 16);
    QTest::newRow("HiROM 20 Mbit") << hi << 0x280000 << 0 << -1 << twoChips(512, 20, 32);
    QTest::newRow("HiROM 24 Mbit") << hi << 0x300000 << 0 << -1 << twoChips(1024, 24, 32);
    // 40 Mbit is 4 MiB plus 1 MiB, and the next power of two is 64 Mbit; the upper chip therefore
    // answers four times in the upper half.
    QTest::newRow("extended HiROM 40 Mbit") << ex << 0x500000 << 0 << -1 << twoChips(1024, 40, 64);
    QTest::newRow("extended HiROM 48 Mbit") << ex << 0x600000 << 0 << -1 << twoChips(2048, 48, 64);
    // The decompression chip's LoROM board: the header's type says 48 Mbit, its code 32.
    QTest::newRow("banked LoROM 48 Mbit") << sim::Board::SfcLoRom48Banked << 0x600000 << 0x45 << 0x0C << QString();
    // Homebrew with no size code: where the cartridge repeats itself.
    QTest::newRow("HiROM 512 KiB, size code 0") << hi << 0x80000 << 0 << 0x00
                                                << "The header gives no ROM size; the cartridge repeats itself above "
                                                   "512 Kbytes.";
    // With no usable code the repeats are the only evidence, and they still have to show two chips
    // and not one ROM of 16 Mbit.
    QTest::newRow("LoROM 12 Mbit, size code 0") << lo << 0x180000 << 0 << 0x00 << twoChips(512, 12, 16);
}

void TestSfc::infoThenDumpGivesTheImage()
{
    QFETCH(sim::Board, board);
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(QString, says);
    std::vector<std::uint8_t> image = sim::testrom::patterned(std::size_t(size));
    sim::testrom::put_sfc_header(image, board, "INFO THEN DUMP", std::uint8_t(type));
    // Changed after the header was written, so the image's bytes no longer match the sum in it.
    // Rows that do this are left out of the checksum test at the end.
    if (code >= 0)
        image[sim::testrom::sfc_header_offset(board) + 0x17] = std::uint8_t(code);
    const QByteArray rom(reinterpret_cast<const char *>(image.data()), int(image.size()));
    sim::ScopedSimReader s({sim::Console::SuperFamicom, board, image});
    const InfoThenDump r = infoThenDump(sfc_console(), tmp.filePath(QTest::currentDataTag()),
                                        [](InfoThread &w) { w.databases.sfc = {}; });
    if (!says.isEmpty())
        QVERIFY2(r.info.logged(says), qPrintable(r.info.log.join(" | ")));
    QCOMPARE(r.dump.errors, QVector<int>{1});
    // Images of at least 1 Mbit must come back byte for byte. The 64 KiB one is dumped at the
    // smallest size option, 0x20000, and 0x20000 / 0x10000 = 2 copies are expected in the file.
    if (size >= 0x20000) {
        QVERIFY(r.file == rom);
    } else {
        QCOMPARE(r.romSize, 0x20000);
        QVERIFY(r.file == rom.repeated(0x20000 / size));
    }
    if (code < 0 && size >= 0x20000) // the header's own sum, counted as the board repeats its upper chip
        QVERIFY2(r.dump.log.filter(QRegularExpression("^Header checksum agrees")).size() == 1,
                 qPrintable(r.dump.log.join(" | ")));
}

// --- garbage, notes, names, checksums ---

// A slot that reads blank, or a block whose header fails every check, is no cartridge: one line,
// no settings proposed (a blank slot used to show "ROM SIZE: 0Mbit").
void TestSfc::garbageIsNoCartridge_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<bool>("garbage");

    // Map mode 0, size code 0 and a broken pair together: 0x1211 + 0xEDCB is 0xFFDC. A header with
    // only one of these faults is shown, as partlyConsistentHeaderIsShownWithANote() expects.
    QByteArray inconsistent = pattern(0x20000, 8);
    putHeader(inconsistent, sim::Board::SfcLoRom, {"NOISE", 0x00, 0x00, 0x00, 0x00, 0, 0});
    inconsistent[0x7FDC] = char(0x11); // a pair that does not add up
    QByteArray fine = pattern(0x20000, 8);
    // Made from the same pattern as the inconsistent image, so only the header fields can make the
    // difference. Size code 0x07 is 128 KiB, the 131072 checked below.
    putHeader(fine, sim::Board::SfcLoRom, {"FINE", 0x20, 0x00, 0x07, 0x00, 0, 0});
    QTest::newRow("all 0xFF") << QByteArray(0x20000, '\xFF') << true;
    QTest::newRow("all 0x00") << QByteArray(0x20000, '\0') << true;
    QTest::newRow("checksum pair, map mode and size code all wrong") << inconsistent << true;
    QTest::newRow("a header that passes its checks") << fine << false;
}

void TestSfc::garbageIsNoCartridge()
{
    QFETCH(QByteArray, rom);
    QFETCH(bool, garbage);
    sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, rom));
    sfcThreadInfo worker;
    worker.databases.sfc = {};
    const WorkerRun run = runWorker(worker);
    const QString line = "No Super Famicom cartridge answers: check that it is seated and that SFC/SNES is the console selected.";
    if (garbage) {
        // The line must stand alone after the device lines: no title or size taken from noise may
        // be logged.
        QCOMPARE(run.log, kDeviceLines + QStringList{line});
        QVERIFY(run.presets.isEmpty());
    } else {
        QVERIFY(!run.logged(line));
        QCOMPARE(run.presets.first(), QString("rom 131072"));
    }
}

// Homebrew often leaves the checksum pair unset or wrong: shown, with a note, and dumped.
void TestSfc::partlyConsistentHeaderIsShownWithANote()
{
    QByteArray rom = pattern(0x40000, 9);
    putHeader(rom, sim::Board::SfcLoRom, {"HOMEBREW", 0x20, 0x00, 0x08, 0x00, 0, 0});
    rom[0x7FDC] = char(0x00); // 0x1200 + 0xEDCB: no longer 0xFFFF
    sim::ScopedSimReader s(sfcCart(sim::Board::SfcLoRom, rom));
    const InfoThenDump r = infoThenDump(sfc_console(), tmp.filePath("homebrew.sfc"),
                                        [](InfoThread &w) { w.databases.sfc = {}; });
    QVERIFY(r.info.logged("The header's checksum and complement do not add up to 0xFFFF: the header may be damaged "
                          "(homebrew often leaves them unset)."));
    // The settings are proposed in spite of the broken pair: code 0x08 is 1024 << 8 = 262144
    // bytes, the size of this image.
    QCOMPARE(r.info.presets, (QStringList{"rom 262144", "ramsize 0", "mmc 1"}));
    QVERIFY(r.file == rom);
}

void TestSfc::gameCodeNamesAProbableTitle()
{
    QByteArray rom = pattern(0x80000, 10);
    putHeader(rom, sim::Board::SfcHiRom, {"LATE GAME", 0x21, 0x00, 0x09, 0x00, 0x33, 0});
    // The game code lies 14 bytes before the header at 0xFFC0. putHeader() doesn't write there, so
    // the pattern's bytes have to be replaced separately; the marker 0x33 announces this part of
    // the header.
    rom.replace(0xFFB2, 4, "A7MJ");
    const SerialRecord serials[] = {{"A7MJ", "Sample Game (Japan)", "1996", "Velko"}};
    sim::ScopedSimReader s(sfcCart(sim::Board::SfcHiRom, rom));
    sfcThreadInfo worker;
    worker.databases.sfc = {};
    worker.databases.sfcSerials = {serials, 1};
    const WorkerRun run = runWorker(worker);
    // indexOf() gives -1 when the line is missing. The check comes first, because at + 1 would
    // then be 0 and the next comparison would look at the first line of the log.
    const int at = run.log.indexOf("Game code: A7MJ");
    QVERIFY2(at > 0, qPrintable(run.log.join(" | ")));
    QCOMPARE(run.log.value(at + 1), QString("Probably: Sample Game (Japan) (1996, Velko)"));
}

// A blank title: the dump's file is named after the game code, not left without a name.
void TestSfc::untitledCartridgeIsNamedByItsGameCode()
{
    // The empty title is padded, so the cartridge carries 21 blanks and not zero bytes.
    QByteArray rom = pattern(0x80000, 11);
    putHeader(rom, sim::Board::SfcHiRom, {"", 0x21, 0x00, 0x09, 0x00, 0x33, 0});
    rom.replace(0xFFB2, 4, "A7MJ");
    sim::ScopedSimReader s(sfcCart(sim::Board::SfcHiRom, rom));
    sfcThreadInfo worker;
    worker.databases.sfc = {};
    const WorkerRun run = runWorker(worker);
    QVERIFY2(run.logged("Game code: A7MJ"), qPrintable(run.log.join(" | ")));
    QCOMPARE(run.identification.name, QString("A7MJ"));
}

void TestSfc::checksums_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("entries");
    // The expected result applies to all entries of a row; a row with 0 entries has none to which
    // it could apply.
    QTest::addColumn<bool>("agrees");

    const auto toQ = [](const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); };
    QByteArray wrong = toQ(sim::testrom::sfc_image(sim::Board::SfcLoRom, 0x40000));
    // One byte changed by one alters the 16-bit sum. The offset 0x20000 is far from the header, so
    // the stored pair itself stays intact.
    wrong[0x20000] = char(wrong[0x20000] + 1);
    // 1.5 MiB: the last 512 KiB count twice. A checksum made that way agrees.
    std::vector<std::uint8_t> odd = sim::testrom::patterned(0x180000, 3);
    // The header must be in place before summing, as its bytes count too. A pair that adds up
    // contributes 2 * 0xFF whatever its value, so replacing it with the new pair afterwards
    // doesn't disturb the sum.
    sim::testrom::put_sfc_header(odd, sim::Board::SfcLoRom, "ODD SIZE");
    std::uint16_t sum = 0;
    // The loop runs over the lower 1 MiB while i % 0x80000 passes through the upper 512 KiB twice,
    // which gives the sum of a full 2 MiB.
    for (std::size_t i = 0; i < 0x100000; ++i)
        sum = std::uint16_t(sum + odd[i] + odd[0x100000 + i % 0x80000]);
    // The cast keeps the low byte. ~sum is computed as an int, so the bits above 16 are set as
    // well and have to be cut off.
    odd[0x7FDC] = std::uint8_t(~sum);
    odd[0x7FDD] = std::uint8_t(~sum >> 8);
    odd[0x7FDE] = std::uint8_t(sum);
    odd[0x7FDF] = std::uint8_t(sum >> 8);

    QTest::newRow("LoROM") << toQ(sim::testrom::sfc_image(sim::Board::SfcLoRom, 0x40000)) << 2 << true;
    QTest::newRow("HiROM") << toQ(sim::testrom::sfc_image(sim::Board::SfcHiRom, 0x100000)) << 2 << true;
    QTest::newRow("extended HiROM") << toQ(sim::testrom::sfc_image(sim::Board::SfcExHiRom, 0x600000)) << 2 << true;
    QTest::newRow("a changed byte") << wrong << 2 << false;
    QTest::newRow("1.5 MiB: the rest repeated to 2 MiB") << toQ(odd) << 2 << true;
    QTest::newRow("no header: nothing checked") << pattern(0x20000, 4) << 0 << true;
}

void TestSfc::checksums()
{
    QFETCH(QByteArray, image);
    QFETCH(int, entries);
    QFETCH(bool, agrees);
    // Called through the console's driver entry and not directly, so the test also covers that the
    // right function is registered there.
    const auto checks = sfc_console().driver.checkImage(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                                        std::size_t(image.size()));
    // The count is compared first, since the loop would pass on an empty list without checking
    // anything.
    QCOMPARE(int(checks.size()), entries);
    for (const ImageChecksum &c : checks)
        QCOMPARE(c.agrees(), agrees);
}

// A HiROM image whose 0x7FC0 also looks like a header (a pair that adds up, a LoROM map mode):
// the cartridge boots from the header its map shows, and that header's sum is the one checked.
void TestSfc::checksumOfTheHeaderWhoseMapWasRead()
{
    std::vector<std::uint8_t> image = sim::testrom::patterned(0x100000, 12);
    // The decoy header is made in an image of its own, 32 KiB long, and only its last 0x40 bytes
    // are copied over. Its checksum therefore belongs to those 32 KiB and not to the 1 MiB image.
    std::vector<std::uint8_t> decoy(0x8000);
    sim::testrom::put_sfc_header(decoy, sim::Board::SfcLoRom, "DECOY");
    std::copy(decoy.begin() + 0x7FC0, decoy.end(), image.begin() + 0x7FC0);
    image[0x7FD7] = 0x0A; // a size code a cartridge has: it looks as good as the real one
    // Written last, because the real header's sum has to include the decoy's bytes; placing the
    // decoy afterwards would spoil it.
    sim::testrom::put_sfc_header(image, sim::Board::SfcHiRom, "REAL ONE");
    // The same bytes are checked twice and only the mapper differs, so it alone decides which of
    // the two headers is believed.
    const auto hi = sfc_console().driver.checkMappedImage(image.data(), image.size(), SfcMapper::HiRom);
    QCOMPARE(int(hi.size()), 2);
    QVERIFY(hi[0].agrees() && hi[1].agrees());
    const auto lo = sfc_console().driver.checkMappedImage(image.data(), image.size(), SfcMapper::LoRom);
    QCOMPARE(int(lo.size()), 2);
    QVERIFY(!lo[0].agrees());

    // Through a dump read as HiROM: the sum agrees.
    sim::ScopedSimReader s({sim::Console::SuperFamicom, sim::Board::SfcHiRom, image});
    sfcThreadDump dump;
    dump.fileName = tmp.filePath("two-headers.sfc");
    dump.romSize = int(image.size());
    dump.mapper = SfcMapper::HiRom;
    const WorkerRun run = runWorker(dump);
    // Exactly one such line: the dump must pass the mapper it was read with on to the check, and
    // must not report the decoy as well.
    QVERIFY2(run.log.filter(QRegularExpression("^Header checksum agrees")).size() == 1, qPrintable(run.log.join(" | ")));
}

// The analysis alone, on the bytes a cartridge shows: the size code gives the next power of two;
// a smaller chip that repeats above the largest power of two below it is the ROM's size.
void TestSfc::sizeFromBytes_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("disagreeAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("romSize");
    QTest::addColumn<bool>("twoChips");

    // Outcomes travel through the table as int, which saves declaring the enum to Qt.
    const int header = int(SfcAnalysis::Header);
    QTest::newRow("8 Mbit, one chip") << loRom(0x100000, 0x0A) << -1 << header << 0x100000 << false;
    QTest::newRow("16 Mbit, one chip") << loRom(0x200000, 0x0B) << -1 << header << 0x200000 << false;
    // Code 0x0B gives 0x200000. The chunks shown above 0x100000 repeat every 0x40000 bytes, so the
    // ROM is 0x100000 + 0x40000 = 0x140000.
    QTest::newRow("10 Mbit under the 16 Mbit code") << loRom(0x140000, 0x0B) << -1 << header << 0x140000 << true;
    QTest::newRow("12 Mbit under the 16 Mbit code") << loRom(0x180000, 0x0B) << -1 << header << 0x180000 << true;
    QTest::newRow("20 Mbit under the 32 Mbit code") << loRom(0x280000, 0x0C) << -1 << header << 0x280000 << true;
    QTest::newRow("24 Mbit under the 32 Mbit code") << loRom(0x300000, 0x0C) << -1 << header << 0x300000 << true;
    // The fourth chunk that is asked for disagrees. The size and chip columns are mere fillers in
    // this row, as the test returns before comparing them.
    QTest::newRow("a chunk read differently each time")
        << loRom(0x140000, 0x0B) << 3 << int(SfcAnalysis::ReadsDisagree) << 0 << false;
}

void TestSfc::sizeFromBytes()
{
    QFETCH(QByteArray, rom);
    QFETCH(int, disagreeAt);
    QFETCH(int, outcome);
    QFETCH(int, romSize);
    QFETCH(bool, twoChips);

    const SfcAnalysis a = analyseCartridge(rom, disagreeAt);
    // Disagreeing reads must also end with nothing more needed: the analysis settles on that
    // outcome and doesn't ask for the chunk again and again.
    QCOMPARE(a.need.kind, SfcNeed::Nothing);
    QCOMPARE(int(a.outcome), outcome);
    if (a.outcome != SfcAnalysis::Header)
        return;
    QCOMPARE(a.romSize, std::uint32_t(romSize));
    QCOMPARE(a.twoChips, twoChips);
    // The origin goes with the value: a size found from the repeats counts as probed, while one
    // that the size code gave, and the reads did not contradict, counts as the header's.
    QCOMPARE(a.romSizeSource, twoChips ? SettingSource::Probe : SettingSource::Header);
    QCOMPARE(a.ramSize, 8192u);
}

QTEST_GUILESS_MAIN(TestSfc)
#include "tst_sfc.moc"
