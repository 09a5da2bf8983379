// SPDX-License-Identifier: GPL-3.0-or-later
// One sweep over the cartridges a collector meets: every console, its sizes (those of its list
// and the odd ones real cartridges have), what the board shows past the ROM, what the header
// claims, whether the reference list knows the ROM, and contacts that flip a bit in some reads.
// Each cartridge is identified and dumped with nothing set by hand, as Info and Dump do it. The
// rule: the exact image, or a refusal that says why; never another image saved as a success.
//
// The suite runs a seeded sample. CARVEX_SWEEP=full runs every case and prints the table
// (tests/drivers/sweep runs it; CARVEX_SWEEP_SHARD=i/n runs every n-th case from the i-th).

#include "fixtures.h"
#include "harness.h"

#include "drivers/consoles.h"
#include "drivers/digest.h"
#include "sim/testroms.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <map>
#include <random>

using sim::Board;
using sim::Console;
using sim::PastEnd;

namespace {

constexpr std::uint32_t K = 1024, M = 1024 * 1024;

enum class Claim { True, Larger, Smaller, None };
const char *claimName(Claim c)
{
    switch (c) {
    case Claim::True: return "true";
    case Claim::Larger: return "larger";
    case Claim::Smaller: return "smaller";
    case Claim::None: return "none";
    }
    return "?";
}

const char *pastName(PastEnd p)
{
    switch (p) {
    case PastEnd::Board: return "board";
    case PastEnd::TopRepeat: return "top-repeat";
    case PastEnd::Mirror: return "mirror";
    case PastEnd::OpenFF: return "0xFF";
    case PastEnd::Open00: return "0x00";
    case PastEnd::AddressPattern: return "pattern";
    }
    return "?";
}

struct Case {
    ConsoleCode code;
    std::uint32_t size;
    PastEnd past;
    Claim claim;
    bool listed;
    int flaky; // percent of reads with one bit flipped
    std::uint32_t seed;

    QString name() const
    {
        return QString("%1 %2 bytes, past the end %3, header %4, %5, flaky %6%, seed %7")
            .arg(console_short_name(code))
            .arg(size)
            .arg(pastName(past), claimName(claim), listed ? "listed" : "unlisted")
            .arg(flaky)
            .arg(seed);
    }
};

bool powerOfTwo(std::uint32_t n) { return n && (n & (n - 1)) == 0; }

// The sizes of each console: every size of its list, and the odd ones real cartridges have
// (two-chip Super Famicom boards, Game Boy Advance images that end where their data ends).
std::vector<std::uint32_t> sizesOf(ConsoleCode code)
{
    std::vector<std::uint32_t> sizes;
    for (const OptionEntry &e : console_by_code(code)->options(RomSizeField))
        if (e.value > 0 && !(code == kConsoleSfc && e.value > 0x600000)) // 96 Mbit: no dump yet
            sizes.push_back(std::uint32_t(e.value));
    if (code == kConsoleSfc)
        sizes.push_back(0x140000); // 10 Mbit (8 + 2)
    if (code == kConsoleGba)
        for (std::uint32_t odd : {110892u, 262150u, 1500000u, 4194306u})
            sizes.push_back(odd);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::vector<PastEnd> pastEndsOf(ConsoleCode code, std::uint32_t size)
{
    std::vector<PastEnd> out;
    if (code == kConsoleGba)
        out.push_back(PastEnd::AddressPattern);
    // A power of two has no top chip of its own: the whole ROM repeats.
    if (!powerOfTwo(size) && code != kConsoleGba)
        out.push_back(PastEnd::TopRepeat);
    for (PastEnd p : {PastEnd::Mirror, PastEnd::OpenFF, PastEnd::Open00})
        out.push_back(p);
    return out;
}

std::vector<Claim> claimsOf(ConsoleCode code)
{
    if (code == kConsoleMsx || code == kConsoleGba) // no header names a size
        return {Claim::None};
    return {Claim::True, Claim::Larger, Claim::Smaller, Claim::None};
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    std::uint32_t seed = 1;
    for (ConsoleCode code : {kConsoleMd, kConsoleSms, kConsoleMsx, kConsoleSfc, kConsoleGb, kConsoleGba})
        for (std::uint32_t size : sizesOf(code))
            for (PastEnd past : pastEndsOf(code, size))
                for (Claim claim : claimsOf(code))
                    for (bool listed : {false, true})
                        for (int flaky : {0, 2, 8})
                            cases.push_back({code, size, past, claim, listed, flaky, seed++});
    return cases;
}

// --- the cartridges ---

using Bytes = std::vector<std::uint8_t>;

struct Cartridge {
    sim::Cartridge cart;
    bool valid = true; // false: the case makes no sense (a header can not claim that)
};

Bytes randomBytes(std::size_t size, std::mt19937 &rng)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t v = rng();
        for (std::size_t j = 0; j < 4 && i + j < size; ++j)
            b[i + j] = std::uint8_t(v >> (8 * j));
    }
    return b;
}

// Some ROMs end in 0xFF of their own, up to a sixteenth of their size: a program that did not
// fill its chip. A size that is no chip's (a Game Boy Advance image) ends where its data ends.
void padEnd(Bytes &rom, std::mt19937 &rng, std::size_t keep)
{
    const std::size_t most = std::min<std::size_t>(rom.size() / 16, 32 * K);
    if (most < 16 || rom.size() - most < keep)
        return;
    const std::size_t pad = 1 + rng() % most;
    std::fill(rom.end() - std::ptrdiff_t(pad), rom.end(), 0xFF);
}

std::uint8_t log2Of(std::uint32_t n)
{
    std::uint8_t k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

Cartridge mdCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    Bytes rom = randomBytes(c.size, rng);
    if (padded)
        padEnd(rom, rng, 0x200);
    sim::testrom::put_md_header(rom, "SWEEP", "GM 00000000-00", c.size - 1);
    // The tool summed the file; the ROM range it wrote may say otherwise.
    std::uint32_t end = c.size - 1;
    switch (c.claim) {
    case Claim::True: break;
    case Claim::Larger: end = 2 * c.size - 1; break;
    case Claim::Smaller: end = c.size / 2 - 1; break;
    case Claim::None: end = 0; break;
    }
    for (int i = 0; i < 4; ++i)
        rom[0x1A4 + i] = std::uint8_t(end >> (24 - 8 * i));
    return {{Console::MegaDrive, Board::MdMirrored, rom, c.past}};
}

Cartridge smsCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    // Size codes and the ranges their checksums cover.
    static const std::pair<std::uint32_t, std::uint8_t> kRanges[] = {
        {8 * K, 0xA}, {16 * K, 0xB}, {32 * K, 0xC}, {48 * K, 0xD}, {64 * K, 0xE},
        {128 * K, 0xF}, {256 * K, 0x0}, {512 * K, 0x1}, {1024 * K, 0x2},
    };
    Bytes rom = randomBytes(c.size, rng);
    const std::size_t at = c.size >= 32 * K ? 0x7FF0 : c.size >= 16 * K ? 0x3FF0 : 0x1FF0;
    if (padded && c.size >= 32 * K)
        padEnd(rom, rng, at + 0x10);
    if (c.claim == Claim::None)
        return {{Console::MasterSystem, Board::SegaMapper, rom, c.past}};
    // The range of the header: the largest that the ROM fills (a checksum over part of the ROM
    // where none fits), one above or one below.
    int index = 0;
    for (int i = 0; i < int(std::size(kRanges)); ++i)
        if (kRanges[i].first <= c.size)
            index = i;
    index += c.claim == Claim::Larger ? 1 : c.claim == Claim::Smaller ? -1 : 0;
    if (index < 0 || index >= int(std::size(kRanges)))
        return {{}, false};
    sim::testrom::put_sms_header(rom, at, 12345, kRanges[index].second);
    return {{Console::MasterSystem, Board::SegaMapper, rom, c.past}};
}

Cartridge msxCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    Bytes rom = randomBytes(c.size, rng);
    if (padded)
        padEnd(rom, rng, 0x4010);
    if (c.size <= 64 * K) {
        // Where the BIOS finds it: 48 and 64 KiB carry their header in their second page.
        sim::testrom::put_msx_header(rom, c.size >= 48 * K ? 0x4000 : 0, 0x4010);
        return {{Console::Msx, Board::MsxPlain, rom, c.past}};
    }
    sim::testrom::put_msx_header(rom, 0, 0x4010);
    static const Board kBoards[] = {Board::MsxAscii8, Board::MsxAscii16, Board::MsxKonamiScc, Board::MsxKonami};
    return {{Console::Msx, kBoards[c.seed % 4], rom, c.past}};
}

// The Super Famicom's sum: a size that is no power of two counts its part above the largest
// power of two as repeated up to the next one.
std::uint16_t sfcSum(const Bytes &rom)
{
    std::size_t whole = 1;
    while (whole * 2 <= rom.size())
        whole *= 2;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < whole; ++i)
        sum += rom[i];
    for (std::size_t i = 0; rom.size() > whole && i < whole; ++i)
        sum += rom[whole + i % (rom.size() - whole)];
    return std::uint16_t(sum);
}

Cartridge sfcCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    const Board board = c.size > 4 * M ? Board::SfcExHiRom : (c.seed & 1) ? Board::SfcHiRom : Board::SfcLoRom;
    Bytes rom = randomBytes(c.size, rng);
    const std::size_t at = sim::testrom::sfc_header_offset(board);
    if (padded)
        padEnd(rom, rng, at + 0x40);
    sim::testrom::put_sfc_header(rom, board, "SWEEP");
    std::uint8_t code = rom[at + 0x17];
    code = c.claim == Claim::Larger ? code + 1 : c.claim == Claim::Smaller ? code - 1 : c.claim == Claim::None ? 0 : code;
    rom[at + 0x17] = code;
    rom[at + 0x1C] = rom[at + 0x1D] = 0xFF;
    rom[at + 0x1E] = rom[at + 0x1F] = 0x00;
    const std::uint16_t sum = sfcSum(rom);
    rom[at + 0x1C] = std::uint8_t(~sum);
    rom[at + 0x1D] = std::uint8_t(~sum >> 8);
    rom[at + 0x1E] = std::uint8_t(sum);
    rom[at + 0x1F] = std::uint8_t(sum >> 8);
    return {{Console::SuperFamicom, board, rom, c.past}};
}

Cartridge gbCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    Board board = Board::GbRomOnly;
    if (c.size > 32 * K) {
        static const Board kSmall[] = {Board::GbMbc1, Board::GbMbc3, Board::GbMbc5};
        board = c.size > 2 * M ? Board::GbMbc5 : kSmall[c.seed % 3];
    }
    Bytes rom = randomBytes(c.size, rng);
    if (padded)
        padEnd(rom, rng, 0x150);
    std::uint8_t code = log2Of(c.size / (32 * K));
    if ((c.claim == Claim::Smaller && code == 0) || (c.claim == Claim::Larger && code == 8))
        return {{}, false};
    code = c.claim == Claim::Larger ? code + 1 : c.claim == Claim::Smaller ? code - 1 : c.claim == Claim::None ? 0x20 : code;
    sim::testrom::put_gb_header(rom, "SWEEP", sim::testrom::gb_cart_type(board));
    rom[0x148] = code;
    std::uint8_t check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        check = std::uint8_t(check - rom[i] - 1);
    rom[0x14D] = check;
    std::uint16_t global = 0;
    for (std::size_t i = 0; i < rom.size(); ++i)
        if (i != 0x14E && i != 0x14F)
            global = std::uint16_t(global + rom[i]);
    rom[0x14E] = std::uint8_t(global >> 8);
    rom[0x14F] = std::uint8_t(global);
    return {{Console::GameBoy, board, rom, c.past}};
}

Cartridge gbaCartridge(const Case &c, std::mt19937 &rng, bool padded)
{
    Bytes rom = randomBytes(c.size, rng);
    if (padded && powerOfTwo(c.size))
        padEnd(rom, rng, 0xC0);
    // An image that ends where its data ends ends in data.
    while (!powerOfTwo(c.size) && (rom.back() == 0xFF || rom.back() == 0x00))
        rom.back() = std::uint8_t(rng());
    std::string code(4, 'A');
    for (char &ch : code)
        ch = char('A' + rng() % 26);
    sim::testrom::put_gba_header(rom, "SWEEP", code);
    return {{Console::GameBoyAdvance, Board::Linear, rom, c.past}};
}

Cartridge cartridgeOf(const Case &c)
{
    std::mt19937 rng(c.seed * 2654435761u + 17);
    const bool padded = c.seed % 3 == 0;
    switch (c.code) {
    case kConsoleMd: return mdCartridge(c, rng, padded);
    case kConsoleSms: return smsCartridge(c, rng, padded);
    case kConsoleMsx: return msxCartridge(c, rng, padded);
    case kConsoleSfc: return sfcCartridge(c, rng, padded);
    case kConsoleGb: return gbCartridge(c, rng, padded);
    case kConsoleGba: return gbaCartridge(c, rng, padded);
    }
    return {{}, false};
}

// --- one run ---

enum class Result { Exact, Refused, Wrong, Skipped };

struct Outcome {
    Result result = Result::Skipped;
    QString reason; // why it was refused, or what was wrong
    QString log;
};

// The last line that says something (the run's result and rules are no reason).
QString lastWords(const QStringList &log)
{
    for (int i = log.size() - 1; i >= 0; --i) {
        const QString line = log[i].trimmed();
        if (!line.isEmpty() && line != "<hr><br>" && !line.startsWith("Dump report saved"))
            return line;
    }
    return "(nothing said)";
}

Outcome runCase(const Case &c, const QString &folder)
{
    const Cartridge built = cartridgeOf(c);
    Outcome out;
    if (!built.valid)
        return out;
    const Bytes &rom = built.cart.rom;
    sim::ScopedSimReader s(built.cart);
    if (c.flaky) {
        sim::Faults f;
        f.flakyReadRate = c.flaky / 100.0;
        f.flakyBitsPerRead = 1;
        f.flakySeed = c.seed;
        s.reader().setFaults(f);
    }
    const QByteArray sha1 = [&] {
        ImageDigest d;
        d.add(rom.data(), rom.size());
        return d.result().sha1;
    }();
    const ReferenceRecord entry{std::uint8_t(c.code), crc32(rom.data(), rom.size()), sha1.constData(),
                                std::uint32_t(rom.size()), "Sweep cartridge", "2024", "Carvex"};
    const QString path = folder + QString("/%1.bin").arg(c.seed);
    QFile::remove(path);
    const InfoThenDump r = infoThenDump(*console_by_code(c.code), path, {}, [&](DumpThread &dump) {
        dump.references = {c.listed ? &entry : nullptr, c.listed ? 1u : 0u};
        dump.report = ReportFormat::None;
    });
    out.log = (r.info.log + r.dump.log).join('\n');
    const QByteArray want(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    if (r.romSize <= 0) {
        out.result = Result::Refused;
        out.reason = "identify: " + lastWords(r.info.log);
    } else if (r.dump.lastError() == 1) {
        out.result = r.file == want ? Result::Exact : Result::Wrong;
        if (out.result == Result::Wrong)
            out.reason = QString("saved %1 bytes as a success, the ROM has %2").arg(r.file.size()).arg(want.size());
    } else if (r.dump.lastError() == 2) {
        // Saved, but not called good: the image must hold the whole ROM.
        out.result = r.file.startsWith(want) ? Result::Refused : Result::Wrong;
        const QStringList doubt = r.dump.log.filter(QRegularExpression("^The ROM holds"));
        out.reason = out.result == Result::Refused ? "saved in doubt: " + (doubt.isEmpty() ? lastWords(r.dump.log) : doubt.first())
                                                   : "saved in doubt without the whole ROM";
    } else {
        out.result = QFile::exists(path) ? Result::Wrong : Result::Refused;
        out.reason = out.result == Result::Refused ? "dump: " + lastWords(r.dump.log) : "a failed dump left a file";
    }
    QFile::remove(path);
    return out;
}

// The reason without its figures, so that refusals of one kind count together.
QString reasonKind(const QString &reason)
{
    QString kind = reason;
    kind.replace(QRegularExpression("0x[0-9a-fA-F]+|\\d+( (bytes|KB|MB|Kbytes|Mbit))?"), "#");
    return kind.left(150);
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestSweep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sample_data();
    void sample();
    void exactWhereTheEvidenceDecides_data();
    void exactWhereTheEvidenceDecides();
    void unlistedGbaOnDirtyContacts();
    void aChecksumDoesNotConfirmTheReads();
    void full();

private:
    QTemporaryDir dir_;
};

void TestSweep::initTestCase()
{
    QVERIFY(dir_.isValid());
}

// Every 11th case (a step the table's dimensions do not divide): each console, size, board,
// claim, listing and flaky rate comes up across the sample (a tenth of the whole, some 20 seconds).
void TestSweep::sample_data()
{
    QTest::addColumn<Case>("c");
    const std::vector<Case> cases = allCases();
    for (std::size_t i = 4; i < cases.size(); i += 11)
        QTest::newRow(qPrintable(cases[i].name())) << cases[i];
}

void TestSweep::sample()
{
    QFETCH(Case, c);
    const Outcome o = runCase(c, dir_.path());
    if (o.result == Result::Wrong)
        QFAIL(qPrintable(o.reason + "\n" + o.log));
}

// Where the evidence decides, the exact image: the Super Famicom's two-chip boards, whatever
// lies above their ROM (the top chip again, or an empty bus; each on a LoROM and a HiROM board,
// by the seed's parity), and a Mega Drive ROM that ends in 0xFF of its own on a board where
// nothing answers past it, whose header claims more than the console's bus shows.
void TestSweep::exactWhereTheEvidenceDecides_data()
{
    QTest::addColumn<Case>("c");
    for (std::uint32_t mbit : {10u, 12u, 20u, 24u, 40u, 48u})
        for (PastEnd past : {PastEnd::TopRepeat, PastEnd::OpenFF})
            for (std::uint32_t seed : {900001u, 900002u}) {
                const Case c{kConsoleSfc, mbit << 17, past, Claim::True, false, 0, seed};
                QTest::newRow(qPrintable(c.name())) << c;
            }
    // A seed that is a multiple of 3 pads the ROM's end with 0xFF; the header says 8 MiB.
    for (std::uint32_t seed : {900003u, 900006u}) {
        const Case c{kConsoleMd, 0x400000, PastEnd::OpenFF, Claim::Larger, false, 0, seed};
        QTest::newRow(qPrintable(c.name())) << c;
    }
}

void TestSweep::exactWhereTheEvidenceDecides()
{
    QFETCH(Case, c);
    const Outcome o = runCase(c, dir_.path());
    QVERIFY2(o.result == Result::Exact, qPrintable(o.reason + "\n" + o.log));
}

// An unlisted Game Boy Advance cartridge, whose header's complement proves nothing of the ROM, on
// contacts that flip a bit in 8 % of the reads: the exact image, or a refusal.
void TestSweep::unlistedGbaOnDirtyContacts()
{
    int exact = 0;
    for (std::uint32_t seed = 910001; seed <= 910012; ++seed)
        for (std::uint32_t size : {0x400000u, 110892u}) {
            const Case c{kConsoleGba, size, PastEnd::AddressPattern, Claim::None, false, 8, seed};
            const Outcome o = runCase(c, dir_.path());
            QVERIFY2(o.result != Result::Wrong, qPrintable(c.name() + ": " + o.reason + "\n" + o.log));
            exact += o.result == Result::Exact;
        }
    QVERIFY(exact > 0); // the dirty contacts were read through, not just refused
}

// A cartridge's own checksum is a 16-bit sum: a bit read wrong one way and the same bit read
// wrong the other way elsewhere leave it agreeing over a wrong image. These seeds did so on the
// first read, once in a hundred and fifty or so: only a second read (or the list) shows it.
void TestSweep::aChecksumDoesNotConfirmTheReads()
{
    for (std::uint32_t seed : {1000082u, 1000157u, 1000436u, 1000445u}) {
        const Case c{seed % 2 ? kConsoleGb : kConsoleSfc, seed % 2 ? 0x100000u : 0x180000u, PastEnd::Mirror, Claim::True,
                     false, 8, seed};
        const Outcome o = runCase(c, dir_.path());
        QVERIFY2(o.result != Result::Wrong, qPrintable(c.name() + ": " + o.reason + "\n" + o.log));
    }
}

void TestSweep::full()
{
    if (qgetenv("CARVEX_SWEEP") != "full")
        QSKIP("the whole sweep runs with CARVEX_SWEEP=full (tests/drivers/sweep)");
    int shard = 0, shards = 1;
    const QList<QByteArray> split = qgetenv("CARVEX_SWEEP_SHARD").split('/');
    if (split.size() == 2) {
        shard = split[0].toInt();
        shards = std::max(1, split[1].toInt());
    }
    const std::vector<Case> cases = allCases();
    // CARVEX_SWEEP_SEED=N runs that one case and shows what it logged.
    const std::uint32_t only = qgetenv("CARVEX_SWEEP_SEED").toUInt();
    // One line per case: console, size, past the end, claim, listed, flaky, result, reason.
    int wrong = 0;
    for (std::size_t i = std::size_t(shard); i < cases.size(); i += std::size_t(shards)) {
        const Case &c = cases[i];
        if (only && c.seed != only)
            continue;
        const Outcome o = runCase(c, dir_.path());
        if (only)
            std::printf("%s\n%s\n", qPrintable(c.name()), qPrintable(o.log));
        if (o.result == Result::Skipped)
            continue;
        const char *result = o.result == Result::Exact ? "exact" : o.result == Result::Refused ? "refused" : "WRONG";
        std::printf("case\t%s\t%u\t%s\t%s\t%s\t%d\t%s\t%s\t%u\n", console_short_name(c.code), c.size, pastName(c.past),
                    claimName(c.claim), c.listed ? "listed" : "unlisted", c.flaky, result,
                    qPrintable(o.result == Result::Wrong ? o.reason : reasonKind(o.reason)), c.seed);
        std::fflush(stdout);
        if (o.result == Result::Wrong) {
            ++wrong;
            qWarning("%s: %s\n%s", qPrintable(c.name()), qPrintable(o.reason), qPrintable(o.log));
        }
    }
    QCOMPARE(wrong, 0);
}

QTEST_GUILESS_MAIN(TestSweep)
#include "tst_sweep.moc"
