// SPDX-License-Identifier: GPL-3.0-or-later
// The Game Boy / Color driver: header decoding, and identify and dump runs through the
// simulated reader, whose MBC models behave as the chips do.

#include "fixtures.h"
#include "harness.h"

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "sim/catalog.h"
#include "sim/reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kLogo = QByteArray::fromHex("ceed6666cc0d000b03730083000c000d0008111f8889000e"
                                             "dccc6ee6ddddd999bbbb67636e0eecccdddc999fbbb9333e");

// A cartridge image with a valid logo and the given header fields over a distinct pattern.
QByteArray gbImage(int size, quint8 type, quint8 romCode, quint8 ramCode, const QByteArray &title = "CARVEX TEST",
                   quint32 seed = 1)
{
    QByteArray rom = pattern(size, seed);
    rom.replace(0x104, kLogo.size(), kLogo);
    rom.replace(0x134, 16, (title + QByteArray(16, '\0')).left(16));
    rom[0x147] = char(type);
    rom[0x148] = char(romCode);
    rom[0x149] = char(ramCode);
    if (rom.size() > 0x14D) { // the header checksum the boot ROM checks
        quint8 x = 0;
        for (int i = 0x134; i < 0x14D; ++i)
            x = quint8(x - quint8(rom[i]) - 1);
        rom[0x14D] = char(x);
    }
    return rom;
}

// The global checksum at 0x014E: the 16-bit sum of every byte but its own two, of the image
// taken `copies` times over (the copies repeat those two bytes, and count them).
// Not every sum has such a value: the last byte of bank 0 is changed until one does.
QByteArray withGlobal(QByteArray rom, int copies = 1)
{
    rom[0x14E] = rom[0x14F] = 0;
    for (int tweak = 0; tweak < 0x100; ++tweak) {
        rom[0x3FFF] = char(tweak);
        quint16 rest = 0;
        for (char c : rom)
            rest = quint16(rest + quint8(c));
        for (int v = 0; v < 0x10000; ++v)
            if (quint16(copies * rest + (copies - 1) * ((v >> 8) + (v & 0xFF))) == v) {
                rom[0x14E] = char(v >> 8);
                rom[0x14F] = char(v);
                return rom;
            }
    }
    return {};
}

// A patterned image whose header checksum and global checksum hold, as a cartridge's do: a
// dump of it agrees with itself and is not read a second time.
QByteArray consistent(QByteArray rom)
{
    quint8 x = 0;
    for (int i = 0x134; i < 0x14D; ++i)
        x = quint8(x - quint8(rom[i]) - 1);
    rom[0x14D] = char(x);
    return withGlobal(rom);
}

sim::Cartridge gbCart(sim::Board board, const QByteArray &rom) { return {sim::Console::GameBoy, board, bytes(rom)}; }

// What the reader saw, one readable line each: "c 0102" a command word, "w 2000 01" a GB
// write-byte command, "r 4000" a 16 KiB window read (other lengths are spelt out).
QStringList trace(const std::vector<sim::Event> &events)
{
    QStringList out;
    for (const sim::Event &e : events) {
        if (e.kind == sim::Event::Read)
            out << QString("r %1").arg(e.offset, 4, 16, QChar('0')) +
                       (e.length == 0x4000 ? QString() : QString("/%1").arg(e.length, 0, 16));
        else if (e.word() == cmd::kGbWrite)
            out << QString("w %1 %2")
                       .arg(e.sector.getLe(3, 2), 4, 16, QChar('0'))
                       .arg(e.sector.bytes[5], 2, 16, QChar('0'));
        else
            out << QString("c %1").arg(e.word(), 4, 16, QChar('0'));
    }
    return out;
}

// The part of a trace that brings in bank `bank`: everything after the read of the bank before,
// up to and including its own read.
QStringList traceOfBank(const QStringList &trace, int bank)
{
    int reads = -1, from = 0;
    for (int i = 0; i < trace.size(); ++i) {
        if (!trace[i].startsWith("r "))
            continue;
        if (++reads == bank)
            return trace.mid(from, i + 1 - from);
        from = i + 1;
    }
    return {};
}

const QStringList kLogoWarning = {"Can not detect gameboy logo.", "Maybe it's not a standard cartridge.", "\r\n"};
const QString kNoCartridge =
    "No Game Boy cartridge answers: check that it is seated and that GB/GBC is the console selected.";

// The banks a cartridge of `rom` shows as bank `bank`: a ROM of a power-of-two size wraps; a
// board of two chips (72, 80, 96 banks) shows its upper chip again up to the next power of two.
QByteArray shownBank(const QByteArray &rom, std::uint32_t bank)
{
    const std::uint32_t banks = std::uint32_t(rom.size()) / 0x4000;
    std::uint32_t lower = 1, span = 1;
    while (span < banks)
        span *= 2;
    while (lower * 2 < banks)
        lower *= 2;
    std::uint32_t b = bank % span;
    if (b >= banks)
        b = lower + (b - lower) % (banks - lower);
    return rom.mid(int(b * 0x4000), 0x4000);
}

// The analysis fed with what such a cartridge shows, as the identify run would read it; the
// read numbered `disagreeAt` (0: the first bank read) gives two readings that differ.
GbAnalysis analyseCartridge(const QByteArray &rom, int disagreeAt)
{
    GbProbe p;
    p.headerRead = p.headerAgreed = true;
    p.header = bytes(rom.left(0x2000));
    GbAnalysis a = gb_analyse(p);
    for (int n = 0; n < 1000 && (a.need.kind == GbNeed::Bank || a.need.kind == GbNeed::Restart); ++n) {
        if (a.need.kind == GbNeed::Restart)
            p.restarted = true;
        else
            p.banks.push_back({a.need.bank, a.need.mapper, bytes(shownBank(rom, a.need.bank)), n != disagreeAt});
        a = gb_analyse(p);
    }
    return a;
}

} // namespace
Q_DECLARE_METATYPE(sim::Board)
Q_DECLARE_METATYPE(GbSizeFinding::Kind)

class TestGbc : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void headerDecoding_data();
    void headerDecoding();
    void identify_data();
    void identify();
    void dump_data();
    void dump();
    void romOnlyRepeatsTheWindowEvery64KiB();
    void plainWritesShowTheWrongBankOnRealChips_data();
    void plainWritesShowTheWrongBankOnRealChips();
    void realImagesEndToEnd();
    void infoThenDumpGivesTheImage_data();
    void infoThenDumpGivesTheImage();
    void checksums_data();
    void checksums();
    void identifyLeavesTheSaveRamAlone_data();
    void identifyLeavesTheSaveRamAlone();
    void sizeFromBytes_data();
    void sizeFromBytes();
};

void TestGbc::headerDecoding_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("logoOk");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("mmc");
    QTest::addColumn<int>("rom");
    QTest::addColumn<int>("ram");

    // 0x0143 = 0xFF has bit 7 set, the Game Boy Color mark: the title is the 15 bytes before it.
    QTest::newRow("all 0xFF") << QByteArray(0x150, char(0xFF)) << false << QString(15, QChar(0xFFFD)) << 1 << 0x8000 << -1;
    QTest::newRow("Game Boy Color: 0x0143 is no part of the title")
        << gbImage(0x150, 0, 0, 0, QByteArray("COLOR GAME TITL\x80", 16)) << true << "COLOR GAME TITL" << 0 << 0x8000 << 0;
    QTest::newRow("logo's last byte differs") << gbImage(0x150, 0, 0, 0).replace(0x133, 1, "\x3F") << false
                                              << "CARVEX TEST" << 0 << 0x8000 << 0;
    QTest::newRow("16-byte title, 0x0143 included")
        << gbImage(0x150, 0, 0, 0, "ABCDEFGHIJKLMNOP") << true << "ABCDEFGHIJKLMNOP" << 0 << 0x8000 << 0;
    QTest::newRow("title ends at the first zero")
        << gbImage(0x150, 0, 0, 0, QByteArray("POKE\0MON", 8)) << true << "POKE" << 0 << 0x8000 << 0;
    QTest::newRow("UTF-8 title, a stray byte replaced")
        << gbImage(0x150, 0, 0, 0, "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\x80") << true
        << QString::fromUtf8("ゲーム\xEF\xBF\xBD") << 0 << 0x8000 << 0;

    // Cartridge type byte to MBC, the values just past each run included.
    const struct {
        quint8 type;
        int mmc;
    } types[] = {{0x00, 0}, {0x01, 1}, {0x04, 4}, {0x05, 2}, {0x07, 4}, {0x09, 0}, {0x0A, 4}, {0x0B, 5},
                 {0x0C, 5}, {0x0D, 5}, {0x0E, 4}, {0x13, 3}, {0x14, 4}, {0x19, 4}, {0x1B, 4}, {0x1E, 4},
                 {0x1F, 4}, {0xFE, 3}, {0xFF, 1}};
    for (const auto &r : types)
        QTest::addRow("type 0x%02X", r.type) << gbImage(0x150, r.type, 0, 0) << true << "CARVEX TEST" << r.mmc
                                             << 0x8000 << 0;

    const struct {
        quint8 code;
        int bytes;
    } roms[] = {{0x05, 0x100000}, {0x08, 0x800000}, {0x09, 0x8000}, {0x51, 0x8000},
                {0x52, 0x120000}, {0x53, 0x140000}, {0x54, 0x180000}, {0x55, 0x8000}};
    for (const auto &r : roms)
        QTest::addRow("ROM code 0x%02X", r.code) << gbImage(0x150, 0x19, r.code, 0) << true << "CARVEX TEST" << 4
                                                 << r.bytes << 0;

    // RAM code 0x04 is sixteen 8 KiB banks, 0x05 eight; no cartridge defines a code past
    // 0x05 (-1: unknown).
    const struct {
        quint8 code;
        int bytes;
    } rams[] = {{0x00, 0},  {0x01, 2048}, {0x03, 32768}, {0x04, 131072}, {0x05, 65536},
                {0x06, -1}, {0x07, -1},   {0x09, -1},    {0x0A, -1},     {0xFF, -1}};
    for (const auto &r : rams)
        QTest::addRow("RAM code 0x%02X", r.code) << gbImage(0x150, 0x03, 0x02, r.code) << true << "CARVEX TEST" << 1
                                                 << 0x20000 << r.bytes;
}

void TestGbc::headerDecoding()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, logoOk);
    QFETCH(QString, title);
    QFETCH(int, mmc);
    QFETCH(int, rom);
    QFETCH(int, ram);

    const GbHeader h = gb_decode_header(reinterpret_cast<const std::uint8_t *>(header.constData()));
    QCOMPARE(h.logoOk, logoOk);
    QCOMPARE(h.title, title);
    QCOMPARE(int(h.mapper), mmc);
    QCOMPARE(int(h.romSize), rom);
    QCOMPARE(h.ramKnown, ram >= 0);
    QCOMPARE(int(h.ramSize), std::max(ram, 0));
}

void TestGbc::identify_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("presets");

    const auto R = sim::Board::GbRomOnly;
    QTest::newRow("MBC5, 1 MiB, 32 KiB RAM")
        << sim::Board::GbMbc5 << gbImage(0x100000, 0x1B, 0x05, 0x03)
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST", "ROM SIZE: 1024 KB",
                       "RAM SIZE: 32 KBytes"}
        << QStringList{"mmc 4", "rom 1048576", "ramsize 32768"};
    // No cartridge answering: the slot reads 0xFF. It used to show a title of replacement
    // characters and preset MBC1 and 32 KB.
    QTest::newRow("all 0xFF: no cartridge answers") << R << QByteArray(0x8000, char(0xFF)) << QStringList{kNoCartridge}
                                                    << QStringList{};
    QTest::newRow("all 0x00: no cartridge answers") << R << QByteArray(0x8000, char(0x00)) << QStringList{kNoCartridge}
                                                    << QStringList{};
    QByteArray noise = pattern(0x8000, 9);
    noise[0x14D] = char(noise[0x14D] ^ 0x55);
    QTest::newRow("no logo, no header checksum: garbage") << R << noise << QStringList{kNoCartridge} << QStringList{};
    QByteArray wrongSum = gbImage(0x8000, 0x01, 0x00, 0x00, "HOMEBREW");
    const quint8 right = quint8(wrongSum[0x14D]);
    wrongSum[0x14D] = char(right + 1);
    QTest::newRow("a wrong header checksum: shown, with a note")
        << R << wrongSum
        << QStringList{"--GB/GBC Cartridge information--", "Title: HOMEBREW", "ROM SIZE: 32 KB", "RAM SIZE: 0 Bytes",
                       QString("The header checksum does not match (the header holds 0x%1, its bytes give 0x%2): a "
                               "real console would not start this cartridge (homebrew often leaves it unset).")
                           .arg(quint8(right + 1), 2, 16, QChar('0'))
                           .arg(right, 2, 16, QChar('0'))}
        << QStringList{"mmc 1", "rom 32768", "ramsize 0"};
    QTest::newRow("a broken logo, the header checksum right: shown, the logo warns")
        << R << gbImage(0x8000, 0x00, 0x00, 0x00, "NO LOGO").replace(0x104, 1, QByteArray(1, char(0x00)))
        << kLogoWarning + QStringList{"--GB/GBC Cartridge information--", "Title: NO LOGO", "ROM SIZE: 32 KB",
                                      "RAM SIZE: 0 Bytes"}
        << QStringList{"mmc 0", "rom 32768", "ramsize 0"};
    QTest::newRow("ROM code 0x53: 80 banks; a RAM code no cartridge defines")
        << sim::Board::GbMbc3 << gbImage(0x140000, 0x13, 0x53, 0x07, "ABCDEFGHIJKLMNOP")
        << QStringList{"--GB/GBC Cartridge information--", "Title: ABCDEFGHIJKLMNOP", "ROM SIZE: 1280 KB",
                       "RAM SIZE: unknown code 0x07"}
        << QStringList{"mmc 3", "rom 1310720"};
    QTest::newRow("2 KiB of RAM, a size no option carries")
        << R << gbImage(0x8000, 0x03, 0x09, 0x01)
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST", "ROM SIZE: 32 KB",
                       "RAM SIZE: 2 KBytes"}
        << QStringList{"mmc 1", "rom 32768", "ramsize 2048"};
    QTest::newRow("RAM code 0x04 is 128 KiB")
        << sim::Board::GbMbc5 << gbImage(0x8000, 0x1B, 0x00, 0x04)
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST", "ROM SIZE: 32 KB",
                       "RAM SIZE: 128 KBytes"}
        << QStringList{"mmc 4", "rom 32768", "ramsize 131072"};
    // The header can say more than the board holds: what the cartridge shows wins.
    QTest::newRow("an 8 MiB MBC5 header on a 32 KiB board without banks")
        << R << gbImage(0x8000, 0x19, 0x08, 0x00)
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST", "ROM SIZE: 8192 KB",
                       "The bank registers switch nothing: only 32 KB answer, not the 8192 KB the header says.",
                       "RAM SIZE: 0 Bytes"}
        << QStringList{"mmc 4", "rom 32768", "ramsize 0"};
    QTest::newRow("a 1 MiB header on a 64 KiB MBC5 board")
        << sim::Board::GbMbc5 << withGlobal(gbImage(0x10000, 0x19, 0x05, 0x00))
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST", "ROM SIZE: 1024 KB",
                       "The cartridge shows its first 64 KB again above them: the ROM is 64 KB, not the 1024 KB its "
                       "header says.",
                       "RAM SIZE: 0 Bytes"}
        << QStringList{"mmc 4", "rom 65536", "ramsize 0"};
    QTest::newRow("a type byte no table knows is said")
        << R << gbImage(0x8000, 0x22, 0x00, 0x00)
        << QStringList{"--GB/GBC Cartridge information--", "Title: CARVEX TEST",
                       "The cartridge type 0x22 is none this program knows: it is read as MBC5, which may not be how "
                       "its board switches banks.",
                       "ROM SIZE: 32 KB", "RAM SIZE: 0 Bytes"}
        << QStringList{"mmc 4", "rom 32768", "ramsize 0"};
}

void TestGbc::identify()
{
    QFETCH(sim::Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, presets);

    sim::ScopedSimReader s(gbCart(board, rom));
    gbcThreadInfo worker;
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.log, kDeviceLines + expected);
    QCOMPARE(run.presets, presets);
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.progress.isEmpty());
    // Handheld select, console start, then the first 8 KiB; whatever a probe read after that,
    // the cartridge is left started afresh.
    const QStringList events = trace(s.reader().events());
    QCOMPARE(events.mid(0, 3), (QStringList{"c 02f0", "c 0102", "r 0000/2000"}));
    if (!presets.isEmpty())
        QCOMPARE(events.mid(events.size() - 2), (QStringList{"c 02f0", "c 0102"}));
}

void TestGbc::dump_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<int>("mmc");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bank");
    QTest::addColumn<QStringList>("bringsIn"); // what the reader sees for that bank

    QTest::newRow("ROM only, 32 KiB") << sim::Board::GbRomOnly << 0 << 0x8000 << 1 << QStringList{"r 4000"};
    QTest::newRow("MBC1, 32 KiB: bank 1")
        << sim::Board::GbMbc1 << 1 << 0x8000 << 1 << QStringList{"w 6000 00", "w 2000 01", "w 4000 00", "r 4000"};
    QTest::newRow("MBC1, chunk 0 needs no write")
        << sim::Board::GbMbc1 << 1 << 0x8000 << 0 << QStringList{"c 02f0", "c 0102", "r 0000"};
    // The 5-bit register turns 0 into 1: bank 0x20 is read at 0x0000 in banking mode 1, and
    // mode 0 comes back at once.
    QTest::newRow("MBC1, 1 MiB: bank 0x20")
        << sim::Board::GbMbc1 << 1 << 0x100000 << 0x20 << QStringList{"w 6000 01", "w 4000 01", "r 0000"};
    QTest::newRow("MBC1, 1 MiB: bank 0x21")
        << sim::Board::GbMbc1 << 1 << 0x100000 << 0x21
        << QStringList{"w 6000 00", "w 6000 00", "w 2000 01", "w 4000 01", "r 4000"};
    QTest::newRow("MBC1, 2 MiB: bank 0x60")
        << sim::Board::GbMbc1 << 1 << 0x200000 << 0x60 << QStringList{"w 6000 01", "w 4000 03", "r 0000"};
    // The MBC2 takes its ROM bank only where address bit 8 is set.
    QTest::newRow("MBC2, 256 KiB") << sim::Board::GbMbc2 << 2 << 0x40000 << 5 << QStringList{"w 2100 05", "r 4000"};
    QTest::newRow("MBC3, 2 MiB") << sim::Board::GbMbc3 << 3 << 0x200000 << 0x7F << QStringList{"w 2100 7f", "r 4000"};
    QTest::newRow("MBC5, 8 MiB: bank 0x100")
        << sim::Board::GbMbc5 << 4 << 0x800000 << 0x100 << QStringList{"w 3000 01", "w 2000 00", "r 4000"};
}

void TestGbc::dump()
{
    QFETCH(sim::Board, board);
    QFETCH(int, mmc);
    QFETCH(int, size);
    QFETCH(int, bank);
    QFETCH(QStringList, bringsIn);

    const QByteArray rom = consistent(pattern(size, quint32(size) ^ quint32(mmc)));
    sim::ScopedSimReader s(gbCart(board, rom));
    gbcThreadDump worker;
    worker.fileName = tmp.filePath("game.gb");
    worker.romSize = size;
    worker.mapper = GbMapper(mmc);
    worker.singleRead = true; // one pass: the writes and reads a dump makes
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{1});
    QVERIFY(run.logged("File CRC: 0x" + QString::number(crcOf(rom), 16)));
    QCOMPARE(crcOf(fileBytes(worker.fileName)), crcOf(rom));

    // Progress: the whole, then the end of every 16 KiB chunk, then done.
    QVector<QPair<int, int>> progress = {{1, size}};
    for (int end = 0x4000; end <= size; end += 0x4000)
        progress.append({end, size});
    progress.append({1, 1});
    QCOMPARE(run.progress, progress);

    QCOMPARE(traceOfBank(trace(s.reader().events()), bank), bringsIn);
}

void TestGbc::romOnlyRepeatsTheWindowEvery64KiB()
{
    sim::ScopedSimReader s(gbCart(sim::Board::GbRomOnly, consistent(pattern(0x8000, 3))));
    gbcThreadDump worker;
    worker.fileName = tmp.filePath("rom-only.gb");
    worker.romSize = 0x10000;
    worker.mapper = GbMapper::None;
    runWorker(worker);
    // The first read (the global checksum, counted over 32 KiB, disagrees over 64: a second
    // read follows, as for any image whose own checksum disagrees).
    QCOMPARE(trace(s.reader().events()).mid(0, 6), (QStringList{"c 02f0", "c 0102", "r 0000", "r 4000", "r 8000", "r c000"}));
}

// What a reader that writes the bank the plain way would get: not the bank it asked for.
void TestGbc::plainWritesShowTheWrongBankOnRealChips_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("writes"); // "address value", hexadecimal
    QTest::addColumn<int>("shown");          // the bank that appears at 0x4000

    QTest::newRow("MBC1: 0 in the 5-bit register gives bank 0x21 for 0x20")
        << sim::Board::GbMbc1 << 0x100000 << QStringList{"6000 00", "2000 00", "4000 01"} << 0x21;
    QTest::newRow("MBC2: a write to 0x2000 reaches the RAM enable, not the bank")
        << sim::Board::GbMbc2 << 0x40000 << QStringList{"2000 03"} << 1;
}

void TestGbc::plainWritesShowTheWrongBankOnRealChips()
{
    QFETCH(sim::Board, board);
    QFETCH(int, size);
    QFETCH(QStringList, writes);
    QFETCH(int, shown);

    const QByteArray rom = pattern(size, 21);
    sim::ScopedSimReader s(gbCart(board, rom));
    QVERIFY(default_device_link().find());
    auto send = [](CommandSector c) { QCOMPARE(default_device_link().sendCommands(c.data(), kSectorSize).bytes, kSectorSize); };
    send(CommandSector(cmd::handheldSelect(kConsoleGb)));
    send(CommandSector(cmd::start(kConsoleGb)));
    for (const QString &w : writes) {
        const QStringList parts = w.split(' ');
        send(CommandSector(cmd::kGbWrite).le(3, parts[0].toUInt(nullptr, 16), 2).u8(5, parts[1].toUInt(nullptr, 16)));
    }
    QByteArray window(0x4000, 0);
    QCOMPARE(default_device_link().readWindow(0x4000, window.data(), 0x4000).bytes, std::size_t(0x4000));
    QCOMPARE(window, rom.mid(shown * 0x4000, 0x4000));
}

// Real homebrew and test images: identify, then dump with the settings the identify run
// proposed, as a user would.
void TestGbc::realImagesEndToEnd()
{
    const QDir dir(qEnvironmentVariable("CARVEX_SHARED") + "/roms/gb");
    const QStringList files = dir.entryList({"*.gb", "*.gbc"}, QDir::Files, QDir::Name);
    if (qEnvironmentVariableIsEmpty("CARVEX_SHARED") || files.isEmpty())
        QSKIP("No real Game Boy images: the shared roms/gb folder (CARVEX_SHARED) is absent.");

    for (const QString &name : files) {
        const QByteArray image = fileBytes(dir.filePath(name));
        QVERIFY2(!image.isEmpty(), qPrintable(name));
        sim::ScopedSimReader s(sim::make_cartridge(sim::Console::GameBoy, bytes(image)));

        gbcThreadInfo info;
        const WorkerRun identified = runWorker(info);
        QVERIFY2(!identified.logged("Can not detect gameboy logo."), qPrintable(name));
        QCOMPARE(identified.presets.size(), 3);
        const int mmc = identified.presets[0].section(' ', 1).toInt();
        const int size = identified.presets[1].section(' ', 1).toInt();
        QCOMPARE(size, image.size());

        gbcThreadDump dumper;
        dumper.fileName = tmp.filePath(name);
        dumper.romSize = size;
        dumper.mapper = GbMapper(mmc);
        const WorkerRun dumped = runWorker(dumper);
        QCOMPARE(dumped.errors, QVector<int>{1});
        QVERIFY2(crcOf(fileBytes(dumper.fileName)) == crcOf(image), qPrintable(name));

        // Both checksums hold on all of them.
        const auto checks = gb_check_image(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                           std::size_t(image.size()));
        QCOMPARE(int(checks.size()), 2);
        for (const ImageChecksum &c : checks)
            QVERIFY2(c.agrees(), qPrintable(name + ": " + c.name));
    }
}

// Info, then Dump with nothing set by hand: the exact image, or a refusal that writes nothing.
void TestGbc::infoThenDumpGivesTheImage_data()
{
    QTest::addColumn<sim::Board>("board");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QByteArray>("image"); // empty: the dump is refused and writes no file
    QTest::addColumn<QString>("says");     // a line of the identify run

    const auto image = [](sim::Board b, int size) {
        const std::vector<std::uint8_t> v = sim::testrom::gb_image(b, std::size_t(size));
        return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
    };
    for (auto [board, size] : {std::pair{sim::Board::GbRomOnly, 0x8000}, {sim::Board::GbMbc1, 0x100000},
                               {sim::Board::GbMbc1, 0x200000}, {sim::Board::GbMbc2, 0x40000},
                               {sim::Board::GbMbc3, 0x200000}, {sim::Board::GbMbc5, 0x800000}})
        QTest::addRow("%s, %d KiB", sim::board_name(board), size >> 10)
            << board << image(board, size) << image(board, size) << QString();

    // Four games of 256 KiB, each with its own header; the menu's claims 1 MiB of MBC1.
    QByteArray multicart = gbImage(0x100000, 0x01, 0x05, 0x00, "MENU");
    for (int game = 1; game < 4; ++game)
        multicart.replace(game * 0x40000, 0x150, gbImage(0x150, 0x01, 0x03, 0x00, "GAME " + QByteArray::number(game)));
    QTest::newRow("MBC1 multicart") << sim::Board::GbMbc1Multicart << multicart << multicart
                                    << "A second game's header lies at 0x40104: an MBC1 multicart of four 256 KB "
                                       "games, read with its own wiring.";
    // The menu and its header lie in the last 32 KiB, which the board shows at power-on.
    QByteArray mmm01 = pattern(0x80000, 5);
    mmm01.replace(0x78000, 0x150, gbImage(0x150, 0x0D, 0x04, 0x02, "MMM01 MENU"));
    QTest::newRow("MMM01: refused") << sim::Board::GbMmm01 << mmm01 << QByteArray()
                                    << "MMM01 multi-game cartridge: its banks can not be read yet, so it can not be "
                                       "dumped.";
    const QByteArray small = gbImage(0x8000, 0x19, 0x08, 0x00);
    QTest::newRow("8 MiB MBC5 header on 32 KiB") << sim::Board::GbRomOnly << small << small
                                                 << "The bank registers switch nothing: only 32 KB answer, not the "
                                                    "8192 KB the header says.";
    const QByteArray mirrored = withGlobal(gbImage(0x20000, 0x1B, 0x08, 0x03));
    QTest::newRow("8 MiB MBC5 header on 128 KiB")
        << sim::Board::GbMbc5 << mirrored << mirrored
        << "The cartridge shows its first 128 KB again above them: the ROM is 128 KB, not the 8192 KB its header says.";
    // Equal halves are the ROM's own where its global checksum counts both: the header wins.
    const QByteArray half = withGlobal(gbImage(0x20000, 0x19, 0x03, 0x00), 2);
    const QByteArray doubled = half + half;
    QTest::newRow("256 KiB of two equal halves") << sim::Board::GbMbc5 << doubled << doubled
                                                 << "The cartridge shows its first 128 KB again above them, but its "
                                                    "global checksum counts all 256 KB the header says: the ROM holds "
                                                    "itself twice or more.";
    const QByteArray unset = gbImage(0x20000, 0x19, 0x03, 0x00).replace(0x14E, 2, QByteArray(2, '\0'));
    // Nothing proves either size: a cut could lose half of the ROM, the larger image loses
    // nothing. The header's size is kept, the doubt said, and the dump not called good.
    QTest::newRow("repeats, no checksum fits: said, and in doubt")
        << sim::Board::GbMbc5 << unset << unset + unset
        << "The cartridge shows its first 128 KB again above them, and its global checksum fits neither size: the ROM "
           "may be 128 KB; the header's 256 KB are read, and the dump decides from what they show.";
}

void TestGbc::infoThenDumpGivesTheImage()
{
    QFETCH(sim::Board, board);
    QFETCH(QByteArray, rom);
    QFETCH(QByteArray, image);
    QFETCH(QString, says);
    sim::ScopedSimReader s(gbCart(board, rom));
    const InfoThenDump r = infoThenDump(gb_console(), tmp.filePath(QTest::currentDataTag()));
    if (!says.isEmpty())
        QVERIFY2(r.info.logged(says), qPrintable(r.info.log.join(" | ")));
    if (image.isEmpty()) {
        QCOMPARE(r.dump.errors, QVector<int>{0});
        QVERIFY(!QFile::exists(tmp.filePath(QTest::currentDataTag())));
        return;
    }
    const bool doubt = says.contains("fits neither");
    QCOMPARE(r.dump.errors, QVector<int>{doubt ? 2 : 1});
    QVERIFY(r.file == image);
    if (doubt) {
        QVERIFY2(!r.dump.log.filter(QRegularExpression("^Verdict: unverified")).isEmpty(), qPrintable(r.dump.log.join(" | ")));
        QVERIFY2(r.dump.logged("The ROM holds 128 KB or 256 KB: the image repeats from 128 KB on, and no checksum "
                               "tells a mirror from a ROM that holds itself twice. 256 KB were saved, which holds "
                               "both; a reference list entry, or the ROM size given by hand, would decide."),
                 qPrintable(r.dump.log.join(" | ")));
    }
}

void TestGbc::checksums_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("global");

    const std::vector<std::uint8_t> demo = sim::testrom::demo_cartridge();
    const QByteArray good(reinterpret_cast<const char *>(demo.data()), int(demo.size()));
    QByteArray title = good, body = good, stored = good;
    title[0x134] = char(title[0x134] ^ 1); // in the header: both sums change
    body[0x40000] = char(body[0x40000] + 1);
    stored[0x14F] = char(stored[0x14F] ^ 0x80);
    QTest::newRow("a cartridge's own sums") << good << true << true;
    QTest::newRow("a title byte changed") << title << false << false;
    QTest::newRow("a byte of the ROM changed") << body << true << false;
    QTest::newRow("a wrong stored global checksum") << stored << true << false;
}

void TestGbc::checksums()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, header);
    QFETCH(bool, global);
    const auto checks = gb_console().driver.checkImage(reinterpret_cast<const std::uint8_t *>(image.constData()),
                                                       std::size_t(image.size()));
    QCOMPARE(int(checks.size()), 2);
    QCOMPARE(QString(checks[0].name), QString("header checksum"));
    QCOMPARE(checks[0].agrees(), header);
    QCOMPARE(QString(checks[1].name), QString("global checksum"));
    QCOMPARE(checks[1].agrees(), global);
    QCOMPARE(checks[1].stored, std::uint32_t(quint8(image[0x14E]) << 8 | quint8(image[0x14F])));
}

void TestGbc::identifyLeavesTheSaveRamAlone_data()
{
    QTest::addColumn<sim::Board>("board");
    for (sim::Board b : {sim::Board::GbMbc1, sim::Board::GbMbc2, sim::Board::GbMbc3, sim::Board::GbMbc5})
        QTest::newRow(sim::board_name(b)) << b;
}

// Identify reads the header and writes nothing: a save in the cartridge's RAM stays as it was.
void TestGbc::identifyLeavesTheSaveRamAlone()
{
    QFETCH(sim::Board, board);
    sim::ScopedSimReader s({sim::Console::GameBoy, board, sim::testrom::gb_image(board, 0x40000)});
    std::vector<std::uint8_t> &ram = *s.reader().saveRam();
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = std::uint8_t(i * 3 + 1);
    const std::vector<std::uint8_t> before = ram;
    gbcThreadInfo worker;
    QCOMPARE(runWorker(worker).presets.size(), 3);
    QVERIFY(*s.reader().saveRam() == before);
    QCOMPARE(s.reader().saveRamEnables(), std::size_t(0));
}

// The analysis alone, on the bytes a cartridge shows: the header's size code against what the
// banks above it hold, and the global checksum where the ROM shows itself again.
void TestGbc::sizeFromBytes_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("disagreeAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<GbSizeFinding::Kind>("finding");
    QTest::addColumn<int>("romSize");
    QTest::addColumn<bool>("probed");

    const QByteArray rom256 = gbImage(0x40000, 0x19, 0x04, 0x00);
    QTest::newRow("the header's size shows no repeat below it")
        << gbImage(0x80000, 0x19, 0x04, 0x00) << -1 << int(GbAnalysis::Header) << GbSizeFinding::Header << 0x80000 << false;
    QTest::newRow("repeats above 256 KB, the checksum counts 256 KB")
        << withGlobal(rom256, 1) << -1 << int(GbAnalysis::Header) << GbSizeFinding::Mirror << 0x40000 << true;
    QTest::newRow("repeats above 256 KB, the checksum counts both copies")
        << withGlobal(rom256, 2) << -1 << int(GbAnalysis::Header) << GbSizeFinding::Whole << 0x80000 << false;
    QTest::newRow("72 banks: the upper chip shows again above them")
        << gbImage(72 * 0x4000, 0x19, 0x52, 0x00) << -1 << int(GbAnalysis::Header) << GbSizeFinding::Header
        << 72 * 0x4000 << false;
    QTest::newRow("size code of 72 banks on a 2 MB chip")
        << gbImage(0x200000, 0x19, 0x52, 0x00) << -1 << int(GbAnalysis::Header) << GbSizeFinding::Past << 0x200000
        << true;
    QTest::newRow("bank 1 read twice differently")
        << gbImage(0x80000, 0x19, 0x04, 0x00) << 1 << int(GbAnalysis::ReadsDisagree) << GbSizeFinding::Unknown << 0
        << false;
}

void TestGbc::sizeFromBytes()
{
    QFETCH(QByteArray, rom);
    QFETCH(int, disagreeAt);
    QFETCH(int, outcome);
    QFETCH(GbSizeFinding::Kind, finding);
    QFETCH(int, romSize);
    QFETCH(bool, probed);
    QVERIFY(!rom.isEmpty());

    const GbAnalysis a = analyseCartridge(rom, disagreeAt);
    QCOMPARE(a.need.kind, GbNeed::Nothing);
    QCOMPARE(int(a.outcome), outcome);
    QCOMPARE(a.finding.kind, finding);
    if (a.outcome == GbAnalysis::Header) {
        QCOMPARE(a.romSize, std::uint32_t(romSize));
        QCOMPARE(a.romSizeSource, probed ? SettingSource::Probe : SettingSource::Header);
    }
}

QTEST_GUILESS_MAIN(TestGbc)
#include "tst_gbc.moc"
