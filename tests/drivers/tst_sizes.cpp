// SPDX-License-Identifier: GPL-3.0-or-later
// The size check every dump makes before it saves: which size the evidence proves, what the
// image shows past it, and which sources claim more than is kept. Pure: images built in memory.

#include "drivers/consoles.h"
#include "drivers/frame.h"
#include "drivers/gba/gba.h"
#include "drivers/sizes.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every 1 KiB block distinct: a wrong cut shows as a wrong block.
Bytes pattern(std::size_t size, std::uint32_t seed)
{
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = std::uint8_t(x >> 16);
    }
    return b;
}

Bytes repeated(const Bytes &rom, std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = rom[i % rom.size()];
    return b;
}

Bytes padded(Bytes rom, std::size_t size, std::uint8_t (*bus)(std::uint32_t) = nullptr)
{
    const std::size_t data = rom.size();
    rom.resize(size);
    for (std::size_t i = data; i < size; ++i)
        rom[i] = bus ? bus(std::uint32_t(i)) : 0xFF;
    return rom;
}

// The checksum rule of a test row: agrees at exactly these sizes (empty: nowhere).
std::vector<std::uint32_t> gAgreesAt;
bool checksumAtRow(const std::uint8_t *, std::size_t size)
{
    return std::find(gAgreesAt.begin(), gAgreesAt.end(), std::uint32_t(size)) != gAgreesAt.end();
}

// A checksum counted as a two-chip console counts it: the part above the largest power of two
// repeated up to the next. `gStored` is the cartridge's.
std::uint16_t gStored = 0;
std::uint16_t repeatSum(const std::uint8_t *image, std::size_t size)
{
    std::size_t whole = 1;
    while (whole * 2 <= size)
        whole *= 2;
    std::uint32_t sum = byte_sum(image, whole);
    for (std::size_t i = 0; size > whole && i < whole; ++i)
        sum += image[whole + i % (size - whole)];
    return std::uint16_t(sum);
}
bool repeatSumAt(const std::uint8_t *image, std::size_t size) { return repeatSum(image, size) == gStored; }

// Where a two-chip board's ROM can end: powers of two, and a half or a quarter above one.
std::uint32_t twoChipEnds(std::uint32_t at)
{
    for (std::uint32_t p = 1; p; p <<= 1)
        for (std::uint32_t end : {p, p + p / 4, p + p / 2})
            if (end >= at)
                return end;
    return 0;
}

constexpr std::uint32_t K = 1024;

// Two chips, the upper one repeated up to the next power of two (or 0xFF there).
Bytes twoChips(std::size_t big, std::size_t small, bool repeat)
{
    Bytes image = pattern(big + small, 11);
    for (std::size_t a = big + small; a < 2 * big; ++a)
        image.push_back(repeat ? image[big + (a - big) % small] : 0xFF);
    return image;
}

} // namespace

struct Row {
    Bytes image;
    std::vector<std::uint32_t> agreesAt; // where the checksum agrees; empty: the console's cartridges carry none
    std::uint32_t listed = 0;            // the list knows the image's first this many bytes
    SizeSource readBy = SizeSource::Probe;
    std::vector<SizeClaim> claims;
    TailRules tail{};
    std::uint32_t stored = 0x10000;      // below 0x10000: the checksum is the two-chip sum, the cartridge holds this
};
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(SizeEvidence)
Q_DECLARE_METATYPE(TailKind)
Q_DECLARE_METATYPE(SizeDoubt::Kind)

class TestSizes : public QObject {
    Q_OBJECT

private slots:
    void conclusions_data();
    void conclusions();
    void mirrorsOfSizesThatAreNoPowerOfTwo();
    void twoChipBoards_data();
    void twoChipBoards();
    void byteSums();
    void listedPrefixesAtEverySize_data();
    void listedPrefixesAtEverySize();
    void theSmallestRomIsFoundAsAMirror();
};

void TestSizes::conclusions_data()
{
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("proven");
    QTest::addColumn<SizeEvidence>("decidedBy");
    QTest::addColumn<TailKind>("tail");
    QTest::addColumn<int>("shorterThan"); // the size a source claims above the one kept, 0: none
    QTest::addColumn<SizeDoubt::Kind>("doubt");

    const Bytes k256 = pattern(256 * K, 1);
    const Bytes half = pattern(512 * K, 2);
    const SizeDoubt::Kind sure = SizeDoubt::None;
    Row r;

    r = {repeated(k256, 1024 * K)};
    QTest::newRow("256 KiB mirrored to 1 MiB: the tail decides") << r << int(256 * K) << int(256 * K)
                                                                 << SizeEvidence::Tail << TailKind::Mirror << 0 << sure;
    r = {repeated(half, 1024 * K), {1024 * K}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("halves equal, header and checksum say 1 MiB: kept") << r << int(1024 * K) << int(1024 * K)
                                                                      << SizeEvidence::Checksum << TailKind::None << 0 << sure;
    r = {repeated(half, 1024 * K), {}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("halves equal, header alone: in doubt, the header's kept")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::None << TailKind::None << 0 << SizeDoubt::RepeatOrClaim;
    r = {repeated(half, 1024 * K), {768 * K}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("halves equal, a checksum that agrees at neither: in doubt, the header's kept")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::None << TailKind::None << 0 << SizeDoubt::RepeatOrClaim;
    r = {repeated(k256, 8192 * K), {256 * K}, 0, SizeSource::Header, {{SizeSource::Header, 8192 * K}}};
    QTest::newRow("header says 8 MiB, checksum agrees at the mirror") << r << int(256 * K) << int(256 * K)
                                                                      << SizeEvidence::Checksum << TailKind::Mirror
                                                                      << int(8192 * K) << sure;
    r = {padded(half, 8192 * K), {512 * K}};
    QTest::newRow("empty bus past 512 KiB on a board that does not mirror: the checksum decides")
        << r << int(512 * K) << int(512 * K) << SizeEvidence::Checksum << TailKind::OpenBus << 0 << sure;
    r = {padded(half, 8192 * K)};
    QTest::newRow("0xFF past 512 KiB, no checksum, nothing claims: padding or an empty bus, in doubt")
        << r << int(8192 * K) << int(8192 * K) << SizeEvidence::None << TailKind::None << 0 << SizeDoubt::PaddingOrBus;
    r = {padded(half, 1024 * K), {512 * K, 1024 * K}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("checksum agrees with and without a tail of 0xFF the header claims: in doubt, nothing cut")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::Checksum << TailKind::None << 0 << SizeDoubt::PaddingOrBus;
    r = {padded(half, 1024 * K), {512 * K}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("checksum agrees only without the tail of 0xFF: cut") << r << int(512 * K) << int(512 * K)
                                                                        << SizeEvidence::Checksum << TailKind::OpenBus
                                                                        << int(1024 * K) << sure;
    Bytes ended = padded(pattern(500 * K, 3), 512 * K);
    r = {padded(ended, 1024 * K), {512 * K}};
    QTest::newRow("0xFF padding up to a chip's end is kept") << r << int(512 * K) << int(512 * K)
                                                             << SizeEvidence::Checksum << TailKind::OpenBus << 0 << sure;
    r = {padded(half, 1024 * K), {}, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("0xFF inside a possible claim is the ROM's own padding")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::Claim << TailKind::None << 0 << sure;
    r = {padded(half, 1024 * K, [](std::uint32_t) { return std::uint8_t(0); }), {}, 0, SizeSource::Header,
         {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("0x00 inside a possible claim is padding too")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::Claim << TailKind::None << 0 << sure;
    // Data up to one byte short of 512 KiB, whose last byte is 0xFF, then nothing: a header
    // that claims more than the bus shows is no claim. A sum of words is blind to 128 KiB of 0xFF.
    std::vector<std::uint32_t> blind;
    for (std::uint32_t at = 512 * K; at <= 8192 * K; at += 128 * K)
        blind.push_back(at);
    r = {padded(padded(pattern(512 * K - 1, 4), 512 * K), 8192 * K), blind, 0, SizeSource::Header,
         {{SizeSource::Header, 8192 * K}}, {true, nullptr, [](std::uint32_t at) { return (at + 128 * K - 1) / (128 * K) * (128 * K); }, 4096 * K}};
    QTest::newRow("a ROM that ends in 0xFF, a header past the bus") << r << int(512 * K) << int(512 * K)
                                                                    << SizeEvidence::Checksum << TailKind::OpenBus << 0 << sure;
    r = {pattern(1024 * K, 12), {}, 0, SizeSource::Probe, {{SizeSource::Header, 256 * K}, {SizeSource::Probe, 1024 * K}}};
    QTest::newRow("a header that says less: nothing cut") << r << int(1024 * K) << int(1024 * K)
                                                          << SizeEvidence::None << TailKind::None << 0 << sure;
    r = {repeated(k256, 1024 * K), {}, 256 * K};
    QTest::newRow("the list knows the 256 KiB prefix") << r << int(256 * K) << int(256 * K)
                                                       << SizeEvidence::ReferenceList << TailKind::Mirror << 0 << sure;
    Bytes longer = k256;
    const Bytes more = pattern(768 * K, 4);
    longer.insert(longer.end(), more.begin(), more.end());
    r = {longer, {}, 256 * K};
    QTest::newRow("a listed prefix with data after it: not cut") << r << int(1024 * K) << int(1024 * K)
                                                                 << SizeEvidence::None << TailKind::None << 0 << sure;
    const TailRules gba{true, gba_open_bus, nullptr, 32768 * K, true};
    r = {padded(pattern(110892, 5), 1024 * K, gba_open_bus), {}, 0, SizeSource::Probe, {}, gba};
    QTest::newRow("GBA: the address pattern past 110892 bytes")
        << r << 110892 << 110892 << SizeEvidence::Tail << TailKind::AddressPattern << 0 << sure;
    r = {padded(pattern(110892, 5), 128 * K), {}, 0, SizeSource::Probe, {}, gba};
    QTest::newRow("GBA: 0xFF past 110892 bytes: that image, or a ROM padded to 128 KiB")
        << r << int(128 * K) << int(128 * K) << SizeEvidence::Tail << TailKind::None << 0 << SizeDoubt::EndOffChip;
    // The pattern's halfword 0xFFFF ends each 128 KiB, as the padding does.
    r = {padded(padded(pattern(120 * K, 6), 128 * K), 256 * K, gba_open_bus), {}, 0, SizeSource::Probe, {}, gba};
    QTest::newRow("GBA: a ROM padded with 0xFF up to the pattern") << r << int(128 * K) << int(128 * K) << SizeEvidence::Tail
                                                                   << TailKind::AddressPattern << 0 << sure;
    r = {repeated(k256, 1024 * K), {}, 0, SizeSource::User};
    QTest::newRow("given by hand: kept, the evidence said") << r << int(1024 * K) << int(256 * K)
                                                            << SizeEvidence::Tail << TailKind::Mirror << 0 << sure;
    r = {half, {}, 0, SizeSource::Probe, {{SizeSource::Header, 1024 * K}, {SizeSource::Probe, 512 * K}}};
    QTest::newRow("shorter than the header says, where a probe saw the end")
        << r << int(512 * K) << int(512 * K) << SizeEvidence::None << TailKind::None << int(1024 * K) << sure;
    r = {half, {}, 0, SizeSource::Database, {{SizeSource::Database, 512 * K}, {SizeSource::Header, 1024 * K}}};
    QTest::newRow("shorter than the header says, and nothing saw the end: in doubt")
        << r << int(512 * K) << int(512 * K) << SizeEvidence::None << TailKind::None << int(1024 * K)
        << SizeDoubt::ShortOfClaim;
    r = {half, {}, 0, SizeSource::Probe, {{SizeSource::Database, 1024 * K}, {SizeSource::Header, 768 * K}}};
    QTest::newRow("the largest claim above is named") << r << int(512 * K) << int(512 * K) << SizeEvidence::None
                                                      << TailKind::None << int(1024 * K) << sure;
    r = {pattern(1024 * K, 6), {}, 0, SizeSource::Database, {{SizeSource::Database, 1024 * K}}};
    QTest::newRow("data to the end: nothing to cut") << r << int(1024 * K) << int(1024 * K) << SizeEvidence::None
                                                     << TailKind::None << 0 << sure;

    // Two-chip boards read at the next power of two, checked by the two-chip sum (scaled down:
    // a KiB for a Mbit). The sum counts a repeated top chip as the ROM does: it agrees at every
    // size whose image past it repeats, and the smallest of them is the ROM.
    const TailRules two{true, nullptr, twoChipEnds};
    for (auto [big, small] : {std::pair{8u, 2u}, {8u, 4u}, {16u, 4u}, {16u, 8u}, {32u, 8u}, {32u, 16u}})
        for (bool repeat : {true, false}) {
            r = {twoChips(big * K, small * K, repeat), {}, 0, SizeSource::Header, {{SizeSource::Header, 2 * big * K}}, two};
            r.stored = repeatSum(r.image.data(), (big + small) * K);
            QTest::addRow("%u + %u, %s", big, small, repeat ? "the top chip again" : "0xFF above")
                << r << int((big + small) * K) << int((big + small) * K) << SizeEvidence::Checksum
                << (repeat ? TailKind::Mirror : TailKind::OpenBus) << int(2 * big * K) << sure;
        }
}

void TestSizes::conclusions()
{
    QFETCH(Row, row);
    QFETCH(int, saved);
    QFETCH(int, proven);
    QFETCH(SizeEvidence, decidedBy);
    QFETCH(TailKind, tail);
    QFETCH(int, shorterThan);
    QFETCH(SizeDoubt::Kind, doubt);

    gAgreesAt = row.agreesAt;
    gStored = std::uint16_t(row.stored);
    const ReferenceRecord entry{1, crc32(row.image.data(), row.listed), "", row.listed, "Listed", "1990", "A"};
    SizeRules rules;
    rules.console = 1;
    rules.references = {row.listed ? &entry : nullptr, row.listed ? 1u : 0u};
    rules.tail = row.tail;
    rules.checksum = row.stored < 0x10000 ? repeatSumAt : !row.agreesAt.empty() ? checksumAtRow : nullptr;
    rules.smallest = 8 * K;

    const SizeConclusion c = conclude_size(row.image.data(), std::uint32_t(row.image.size()), row.readBy, row.claims, rules);
    QCOMPARE(int(c.savedSize()), saved);
    QCOMPARE(int(c.provenSize), proven);
    QCOMPARE(c.decidedBy, decidedBy);
    QCOMPARE(c.tail.kind, tail);
    QCOMPARE(int(c.shorterThan.size), shorterThan);
    QCOMPARE(c.doubt.kind, doubt);
    QCOMPARE(c.inDoubt(), doubt != SizeDoubt::None && row.readBy != SizeSource::User);
    QCOMPARE(c.listed != nullptr, decidedBy == SizeEvidence::ReferenceList);
}

// A 12 Mbit ROM (8 + 4) on a board with open upper lines read at 16 Mbit: the top 4 Mbit show
// twice. Scaled down: 12 KiB in 16 KiB.
void TestSizes::mirrorsOfSizesThatAreNoPowerOfTwo()
{
    const Bytes rom = pattern(12 * K, 7);
    Bytes image = rom;
    image.insert(image.end(), rom.begin() + 8 * K, rom.end());
    QVERIFY(mirrors_at(image.data(), image.size(), 12 * K));
    QVERIFY(!mirrors_at(image.data(), image.size(), 8 * K));
    image[15 * K] ^= 1;
    QVERIFY(!mirrors_at(image.data(), image.size(), 12 * K));
    image[15 * K] ^= 1;

    // The checksum proves 12 KiB; the repeat past it is cut.
    gAgreesAt = {12 * K};
    SizeRules rules;
    rules.tail = {true, nullptr, twoChipEnds};
    rules.checksum = checksumAtRow;
    rules.smallest = 1 * K;
    const SizeConclusion c = conclude_size(image.data(), 16 * K, SizeSource::Header, {{SizeSource::Header, 16 * K}}, rules);
    QCOMPARE(int(c.savedSize()), int(12 * K));
    QCOMPARE(c.decidedBy, SizeEvidence::Checksum);
    QCOMPARE(c.tail.kind, TailKind::Mirror);
}

// Boards of two chips, the second a half or a quarter of the first, read at the next power of
// two: the second chip repeats until the end. Every byte of the repeat counts: a flip anywhere in
// it is no mirror.
void TestSizes::twoChipBoards_data()
{
    QTest::addColumn<int>("big");
    QTest::addColumn<int>("small");
    QTest::newRow("10 (8 + 2)") << 8 << 2;
    QTest::newRow("12 (8 + 4)") << 8 << 4;
    QTest::newRow("20 (16 + 4)") << 16 << 4;
    QTest::newRow("24 (16 + 8)") << 16 << 8;
    QTest::newRow("40 (32 + 8)") << 32 << 8;
}

void TestSizes::twoChipBoards()
{
    QFETCH(int, big);
    QFETCH(int, small);
    const std::size_t rom = std::size_t(big + small) * K;
    Bytes image = pattern(rom, 3);
    for (std::size_t a = rom; a < 2 * std::size_t(big) * K; ++a)
        image.push_back(image[std::size_t(big) * K + (a - std::size_t(big) * K) % (std::size_t(small) * K)]);
    QVERIFY(mirrors_at(image.data(), image.size(), rom));
    QVERIFY(!mirrors_at(image.data(), image.size(), std::size_t(big) * K));
    for (std::size_t a = rom; a < image.size(); a += 333) {
        image[a] ^= 0x10;
        QVERIFY2(!mirrors_at(image.data(), image.size(), rom), qPrintable(QString::number(a)));
        image[a] ^= 0x10;
    }
}

// The consoles' byte sums, against one byte at a time: lengths around the eight-byte words and
// the lanes' emptying, and bytes of 0xFF, the most a lane can take.
void TestSizes::byteSums()
{
    const Bytes noise = pattern(5000, 9);
    const Bytes full(300000, 0xFF);
    for (const Bytes *b : {&noise, &full})
        for (std::size_t offset : {std::size_t(0), std::size_t(3)})
            for (std::size_t n : {0, 1, 7, 8, 9, 1023, 1024, 1025, 2047, 4097, 4990}) {
                std::uint32_t want = 0;
                for (std::size_t i = 0; i < n; ++i)
                    want += (*b)[offset + i];
                QCOMPARE(byte_sum(b->data() + offset, n), want);
            }
    QCOMPARE(byte_sum(full.data(), full.size()), std::uint32_t(300000 * 0xFF));
}

// The list's prefix CRC-32 at every size it knows, whether the dump noted it on the way (the
// digest), noted only some of them (chunks read again after it hashed), or none at all: the
// largest listed prefix is found each way.
void TestSizes::listedPrefixesAtEverySize_data()
{
    QTest::addColumn<QVector<int>>("noted"); // the listed sizes (KiB) whose CRC-32 the dump noted
    QTest::addColumn<bool>("middleOnly");    // only the middle size's row matches
    for (bool middle : {false, true}) {
        const char *which = middle ? "the middle size matches" : "every size matches";
        QTest::addRow("%s, nothing noted", which) << QVector<int>{} << middle;
        QTest::addRow("%s, every size noted", which) << QVector<int>{8, 32, 64} << middle;
        QTest::addRow("%s, the first noted", which) << QVector<int>{8} << middle;
        QTest::addRow("%s, the middle noted", which) << QVector<int>{32} << middle;
        QTest::addRow("%s, the last noted", which) << QVector<int>{64} << middle;
    }
}

void TestSizes::listedPrefixesAtEverySize()
{
    QFETCH(QVector<int>, noted);
    QFETCH(bool, middleOnly);
    // The ROM ends at the matching size, an empty bus after it.
    const Bytes image = padded(pattern((middleOnly ? 32 : 64) * K, 5), 128 * K);
    auto crcOf = [&image](std::size_t n) { return crc32(image.data(), n); };
    const ReferenceRecord rows[] = {
        {1, crcOf(8 * K) ^ (middleOnly ? 1u : 0u), "", 8 * K, "Small", "1990", "A"},
        {1, crcOf(32 * K), "", 32 * K, "Middle", "1990", "A"},
        {1, crcOf(64 * K) ^ (middleOnly ? 1u : 0u), "", 64 * K, "Whole", "1990", "A"},
        {2, crcOf(16 * K), "", 16 * K, "Another console's", "1990", "A"},
    };
    const Table<ReferenceRecord> table{rows, 4};
    const auto prefixCrc = [&](std::size_t size, std::uint32_t &crc) {
        if (!noted.contains(int(size / K)))
            return false;
        crc = crcOf(size);
        return true;
    };
    const ReferenceRecord *found = listed_prefix(table, 1, image.data(), image.size(), prefixCrc);
    QVERIFY(found);
    QCOMPARE(QString::fromUtf8(found->description), QString(middleOnly ? "Middle" : "Whole"));

    // The conclusion cuts the image at the listed size, decided by the list.
    SizeRules rules;
    rules.console = 1;
    rules.references = table;
    rules.smallest = 8 * K;
    rules.prefixCrc = prefixCrc;
    const SizeConclusion c = conclude_size(image.data(), 128 * K, SizeSource::Probe, {}, rules);
    QCOMPARE(c.decidedBy, SizeEvidence::ReferenceList);
    QCOMPARE(int(c.savedSize()), int((middleOnly ? 32 : 64) * K));
}

// Every console's smallest ROM, read at twice its size on a board that repeats it, is cut to
// it: the smallest size is a mirror's size like any other.
void TestSizes::theSmallestRomIsFoundAsAMirror()
{
    for (const ConsoleDescriptor &each : consoles()) {
        const ConsoleDescriptor *console = &each;
        const std::uint32_t smallest = console->driver.tail.smallest ? console->driver.tail.smallest
                                                                     : console->smallestRomSize();
        const Bytes image = repeated(pattern(smallest, 11), 2 * smallest);
        SizeRules rules;
        rules.console = console->code;
        rules.tail = console->driver.tail;
        rules.checksum = console->driver.checksumAt;
        rules.smallest = console->smallestRomSize();
        const SizeConclusion c =
            conclude_size(image.data(), 2 * smallest, SizeSource::Probe, {{SizeSource::Probe, 2 * smallest}}, rules);
        QVERIFY2(c.savedSize() == smallest && c.tail.kind == TailKind::Mirror,
                 qPrintable(QString("%1: %2 bytes saved of a %3-byte ROM read twice over")
                                .arg(console->title)
                                .arg(c.savedSize())
                                .arg(smallest)));
    }
}

QTEST_GUILESS_MAIN(TestSizes)
#include "tst_sizes.moc"
