// SPDX-License-Identifier: GPL-3.0-or-later
// The four hashes of an image: known answers, the same hashes however the image is cut into
// parts, and the stage that hashes beside the reads (in order, waiting for its last part, and
// never reading memory the dump has let go of).

#include "drivers/digest.h"
#include "drivers/digeststage.h"
#include "drivers/dumpjob.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {
const std::uint8_t *u8(const QByteArray &b) { return reinterpret_cast<const std::uint8_t *>(b.constData()); }

// Bytes that differ from part to part, so a part hashed twice, left out or out of order shows.
std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(size);
    for (std::uint8_t &b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return v;
}

ImageHashes whole(const std::uint8_t *data, std::size_t size)
{
    ImageDigest d;
    d.add(data, size);
    return d.result();
}

void compare(const ImageHashes &got, const ImageHashes &want)
{
    QCOMPARE(QByteArray::number(got.crc32, 16), QByteArray::number(want.crc32, 16));
    QCOMPARE(got.md5, want.md5);
    QCOMPARE(got.sha1, want.sha1);
    QCOMPARE(got.sha256, want.sha256);
}
} // namespace

class TestDigest : public QObject {
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void partsInOrder_data();
    void partsInOrder();
    void onlyTheKindsAsked();
    void settleWaitsForEveryPart();
    void aStageDroppedWithWorkWaitingEnds();
    void theImageBufferGrowsOnlyOnceHashed();
    void prefixCrcsOnTheWay_data();
    void prefixCrcsOnTheWay();
};

void TestDigest::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("crc");
    QTest::addColumn<QByteArray>("md5");
    QTest::addColumn<QByteArray>("sha1");
    QTest::addColumn<QByteArray>("sha256");
    QTest::newRow("nothing") << QByteArray() << "0" << QByteArray("d41d8cd98f00b204e9800998ecf8427e")
                             << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709")
                             << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc") << "352441c2" << QByteArray("900150983cd24fb0d6963f7d28e17f72")
                         << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("the CRC check string") << QByteArray("123456789") << "cbf43926"
                                          << QByteArray("25f9e794323b453885f5181f1b624d0b")
                                          << QByteArray("f7c3bc1d808e04732adf679965ccc34ca7ae3441")
                                          << QByteArray("15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225");
    QTest::newRow("a million a") << QByteArray(1000000, 'a') << "dc25bfbc"
                                 << QByteArray("7707d6ae4e027c70eea2a935c2296f21")
                                 << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f")
                                 << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void TestDigest::knownAnswers()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, crc);
    QFETCH(QByteArray, md5);
    QFETCH(QByteArray, sha1);
    QFETCH(QByteArray, sha256);
    const ImageHashes want{crc.toUInt(nullptr, 16), md5, sha1, sha256};
    compare(whole(u8(input), std::size_t(input.size())), want);
    // The same through the stage, in 7-byte parts.
    DigestStage stage;
    for (int at = 0; at < input.size(); at += 7)
        stage.add(u8(input) + at, std::size_t(std::min(7, input.size() - at)));
    compare(stage.result(), want);
}

void TestDigest::partsInOrder_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("part");
    QTest::newRow("one part") << 0x100000 << 0x100000;
    QTest::newRow("chunks of 32 KiB") << 0x100000 << 0x8000;
    QTest::newRow("odd parts across the batches") << 0x123457 << 0x3001;
    QTest::newRow("single bytes") << 0x1000 << 1;
    QTest::newRow("parts larger than a batch") << 0x300000 << 0x50001;
}

void TestDigest::partsInOrder()
{
    QFETCH(int, size);
    QFETCH(int, part);
    const std::vector<std::uint8_t> image = noise(std::size_t(size), 5);
    const ImageHashes want = whole(image.data(), image.size());

    ImageDigest direct;
    DigestStage stage;
    // Every other part from a copy elsewhere in memory: parts that do not follow each other.
    const std::vector<std::uint8_t> copy = image;
    for (std::size_t at = 0, i = 0; at < image.size(); at += std::size_t(part), ++i) {
        const std::size_t n = std::min(std::size_t(part), image.size() - at);
        direct.add(image.data() + at, n);
        stage.add((i % 2 ? copy.data() : image.data()) + at, n);
        if (i == 3)
            stage.settle(); // a settle in the middle changes nothing
    }
    compare(direct.result(), want);
    compare(stage.result(), want);
    compare(stage.result(), want); // asked twice, the same answer
}

void TestDigest::onlyTheKindsAsked()
{
    const QByteArray abc("abc");
    ImageDigest d(ImageDigest::Sha1);
    d.add(u8(abc), 3);
    const ImageHashes h = d.result();
    QCOMPARE(h.crc32, 0u);
    QVERIFY(h.md5.isEmpty());
    QVERIFY(h.sha256.isEmpty());
    QCOMPARE(h.sha1, QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // A result in the middle does not end the hashing.
    ImageDigest all;
    all.add(u8(abc), 1);
    all.result();
    all.add(u8(abc) + 1, 2);
    compare(all.result(), whole(u8(abc), 3));
}

void TestDigest::settleWaitsForEveryPart()
{
    // Once settle() returns the dump may reuse its memory: the hashes must already cover it.
    std::vector<std::uint8_t> image = noise(0x800000, 9);
    const ImageHashes want = whole(image.data(), image.size());
    DigestStage stage;
    for (std::size_t at = 0; at < image.size(); at += 0x8000)
        stage.add(image.data() + at, 0x8000);
    stage.settle();
    std::memset(image.data(), 0, image.size());
    compare(stage.result(), want);
}

void TestDigest::aStageDroppedWithWorkWaitingEnds()
{
    // A canceled dump: 64 MiB handed over and the stage dropped at once, and a stage that never
    // got anything. Both end (and an ASan build sees no read after the image is gone).
    std::vector<std::uint8_t> image(0x4000000, 0x5A);
    {
        DigestStage stage;
        for (std::size_t at = 0; at < image.size(); at += 0x8000)
            stage.add(image.data() + at, 0x8000);
    }
    { DigestStage idle; }
    image.clear();
    image.shrink_to_fit();
}

namespace {
// A cartridge in memory, read in 32 KiB chunks without a reader.
const std::vector<std::uint8_t> *tCartridge = nullptr;
const ConsoleBus kMemoryBus{nullptr, [](DeviceIo &, std::uint32_t at, std::uint8_t *dst, std::size_t length) {
                                std::memcpy(dst, tCartridge->data() + at, length);
                                return true;
                            }};
ChunkPlan memoryPlan(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    p.address = a;
    p.length = 0x8000;
    return p;
}
} // namespace

void TestDigest::theImageBufferGrowsOnlyOnceHashed()
{
    // A console that reads past the buffer grows it, which moves it: the parts handed to the
    // stage must all be hashed before the old memory goes.
    DumpJob job(0x800000, 0x20000, [](int, int) {}, [] { return false; });
    const std::vector<std::uint8_t> image = noise(0x800000, 3);
    tCartridge = &image;
    DigestStage stage;
    job.setConsumer([&](const std::uint8_t *data, std::size_t length) { stage.add(data, length); },
                    [&] { stage.settle(); });
    DumpSettings settings;
    settings.romSize = settings.end = 0x800000;
    QVERIFY(read_planned(job, kMemoryBus, memoryPlan, settings));
    const std::uint8_t *before = job.image();
    job.reserveAtLeast(0x2000000);
    QVERIFY(job.image() != before);
    compare(stage.result(), whole(image.data(), image.size()));
}

void TestDigest::prefixCrcsOnTheWay_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<bool>("followOn");
    QTest::newRow("32 KiB chunks") << 0x8000 << true;
    QTest::newRow("odd parts, marks inside them") << 0x3001 << true;
    QTest::newRow("one part over every mark") << 0x200000 << true;
    QTest::newRow("parts that do not follow each other") << 0x8000 << false;
}

void TestDigest::prefixCrcsOnTheWay()
{
    // The size check asks for the CRC-32 of the image's prefix at each size a reference list
    // knows; the stage notes them as it hashes, or says it can not.
    QFETCH(int, part);
    QFETCH(bool, followOn);
    const std::vector<std::uint8_t> image = noise(0x200000, 11);
    const std::vector<std::uint8_t> copy = image;
    const std::vector<std::size_t> marks{110892, 0x40000, 0x8000, 0x1FFFFF, 0x200000, 0x300000};
    DigestStage stage;
    stage.recordCrcAt(marks);
    for (std::size_t at = 0, i = 0; at < image.size(); at += std::size_t(part), ++i)
        stage.add((!followOn && i % 2 ? copy.data() : image.data()) + at,
                  std::min(std::size_t(part), image.size() - at));
    for (std::size_t size : marks) {
        std::uint32_t crc = 0;
        const bool known = stage.crcAt(size, crc);
        QCOMPARE(known, followOn && size <= image.size());
        if (known)
            QCOMPARE(QByteArray::number(crc, 16), QByteArray::number(whole(image.data(), size).crc32, 16));
    }
    std::uint32_t crc = 0;
    QVERIFY(!stage.crcAt(0x1000, crc)); // a size nobody asked for
    compare(stage.result(), whole(image.data(), image.size()));
}

QTEST_GUILESS_MAIN(TestDigest)
#include "tst_digest.moc"
