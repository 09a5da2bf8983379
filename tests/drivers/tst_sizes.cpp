// SPDX-License-Identifier: GPL-3.0-or-later
// The size check every dump makes before it saves: which size the evidence proves, what the
// image shows past it, and which sources claim more than is kept. Pure: images built in memory.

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

// The checksum rule of a test row: agrees at exactly this size (0: nowhere).
std::uint32_t gChecksumSize = 0;
bool checksumAtRow(const std::uint8_t *, std::size_t size) { return gChecksumSize && size == gChecksumSize; }

constexpr std::uint32_t K = 1024;

} // namespace

struct Row {
    Bytes image;
    std::uint32_t checksumAt = 0; // 0: the console's cartridges carry none
    std::uint32_t listed = 0;     // the list knows the image's first this many bytes
    SizeSource readBy = SizeSource::Probe;
    std::vector<SizeClaim> claims;
    TailRules tail{true, nullptr, 2};
};
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(SizeEvidence)
Q_DECLARE_METATYPE(TailKind)

class TestSizes : public QObject {
    Q_OBJECT

private slots:
    void conclusions_data();
    void conclusions();
    void mirrorsOfSizesThatAreNoPowerOfTwo();
    void twoChipBoards_data();
    void twoChipBoards();
    void byteSums();
};

void TestSizes::conclusions_data()
{
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("proven");
    QTest::addColumn<SizeEvidence>("decidedBy");
    QTest::addColumn<TailKind>("tail");
    QTest::addColumn<int>("shorterThan"); // the size a source claims above the one kept, 0: none

    const Bytes k256 = pattern(256 * K, 1);
    const Bytes half = pattern(512 * K, 2);
    Row r;

    r = {repeated(k256, 1024 * K)};
    QTest::newRow("256 KiB mirrored to 1 MiB: the tail decides") << r << int(256 * K) << int(256 * K)
                                                                 << SizeEvidence::Tail << TailKind::Mirror << 0;
    r = {repeated(half, 1024 * K), 1024 * K, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("halves equal, header and checksum say 1 MiB: kept") << r << int(1024 * K) << int(1024 * K)
                                                                      << SizeEvidence::Checksum << TailKind::None << 0;
    r = {repeated(half, 1024 * K), 0, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}}};
    QTest::newRow("halves equal, header alone: a mirror") << r << int(512 * K) << int(512 * K) << SizeEvidence::Tail
                                                          << TailKind::Mirror << int(1024 * K);
    r = {repeated(k256, 8192 * K), 256 * K, 0, SizeSource::Header, {{SizeSource::Header, 8192 * K}}};
    QTest::newRow("header says 8 MiB, checksum agrees at the mirror") << r << int(256 * K) << int(256 * K)
                                                                      << SizeEvidence::Checksum << TailKind::Mirror
                                                                      << int(8192 * K);
    r = {padded(half, 8192 * K), 0, 0, SizeSource::Probe, {}, {true, nullptr, 128 * K}};
    QTest::newRow("empty bus past 512 KiB on a board that does not mirror")
        << r << int(512 * K) << int(512 * K) << SizeEvidence::Tail << TailKind::OpenBus << 0;
    r = {padded(half, 1024 * K), 1024 * K, 0, SizeSource::Header, {{SizeSource::Header, 1024 * K}},
         {true, nullptr, 128 * K}};
    QTest::newRow("checksum agrees over a tail of 0xFF: it can not tell, nothing cut")
        << r << int(1024 * K) << int(1024 * K) << SizeEvidence::None << TailKind::OpenBus << 0;
    Bytes ended = padded(pattern(500 * K, 3), 512 * K);
    r = {padded(ended, 1024 * K), 0, 0, SizeSource::Probe, {}, {true, nullptr, 128 * K}};
    QTest::newRow("0xFF padding inside the last 128 KiB is kept") << r << int(512 * K) << int(512 * K)
                                                                  << SizeEvidence::Tail << TailKind::OpenBus << 0;
    r = {repeated(k256, 1024 * K), 0, 256 * K};
    QTest::newRow("the list knows the 256 KiB prefix") << r << int(256 * K) << int(256 * K)
                                                       << SizeEvidence::ReferenceList << TailKind::Mirror << 0;
    Bytes longer = k256;
    const Bytes more = pattern(768 * K, 4);
    longer.insert(longer.end(), more.begin(), more.end());
    r = {longer, 0, 256 * K};
    QTest::newRow("a listed prefix with data after it: not cut") << r << int(1024 * K) << int(1024 * K)
                                                                 << SizeEvidence::None << TailKind::None << 0;
    r = {padded(pattern(110892, 5), 1024 * K, gba_open_bus), 0, 0, SizeSource::Probe, {}, {false, gba_open_bus, 2}};
    QTest::newRow("GBA: the address pattern past 110892 bytes")
        << r << 110892 << 110892 << SizeEvidence::Tail << TailKind::AddressPattern << 0;
    r = {repeated(k256, 1024 * K), 0, 0, SizeSource::User};
    QTest::newRow("given by hand: kept, the evidence said") << r << int(1024 * K) << int(256 * K)
                                                            << SizeEvidence::Tail << TailKind::Mirror << 0;
    r = {half, 0, 0, SizeSource::Probe, {{SizeSource::Header, 1024 * K}, {SizeSource::Probe, 512 * K}}};
    QTest::newRow("shorter than the header says") << r << int(512 * K) << int(512 * K) << SizeEvidence::None
                                                  << TailKind::None << int(1024 * K);
    r = {half, 0, 0, SizeSource::Probe, {{SizeSource::Database, 1024 * K}, {SizeSource::Header, 768 * K}}};
    QTest::newRow("the largest claim above is named") << r << int(512 * K) << int(512 * K) << SizeEvidence::None
                                                      << TailKind::None << int(1024 * K);
    r = {pattern(1024 * K, 6), 0, 0, SizeSource::Database, {{SizeSource::Database, 1024 * K}}};
    QTest::newRow("data to the end: nothing to cut") << r << int(1024 * K) << int(1024 * K) << SizeEvidence::None
                                                     << TailKind::None << 0;
}

void TestSizes::conclusions()
{
    QFETCH(Row, row);
    QFETCH(int, saved);
    QFETCH(int, proven);
    QFETCH(SizeEvidence, decidedBy);
    QFETCH(TailKind, tail);
    QFETCH(int, shorterThan);

    gChecksumSize = row.checksumAt;
    const ReferenceRecord entry{1, crc32(row.image.data(), row.listed), "", row.listed, "Listed", "1990", "A"};
    SizeRules rules;
    rules.console = 1;
    rules.references = {row.listed ? &entry : nullptr, row.listed ? 1u : 0u};
    rules.tail = row.tail;
    rules.checksum = row.checksumAt ? checksumAtRow : nullptr;
    rules.smallest = 8 * K;

    const SizeConclusion c = conclude_size(row.image.data(), std::uint32_t(row.image.size()), row.readBy, row.claims, rules);
    QCOMPARE(int(c.savedSize()), saved);
    QCOMPARE(int(c.provenSize), proven);
    QCOMPARE(c.decidedBy, decidedBy);
    QCOMPARE(c.tail.kind, tail);
    QCOMPARE(int(c.shorterThan.size), shorterThan);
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
    gChecksumSize = 12 * K;
    SizeRules rules;
    rules.tail = {true, nullptr, 2};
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

QTEST_GUILESS_MAIN(TestSizes)
#include "tst_sizes.moc"
