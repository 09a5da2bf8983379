// After a dump: the image is checked against the reference list, and an image that repeats
// itself (ROM size chosen too large) is flagged.

#include "fixtures.h"
#include "harness.h"

#include "drivers/frame.h"
#include "drivers/md/md.h"
#include "drivers/verify.h"
#include "sim/reader.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const std::uint8_t *u8(const QByteArray &b) { return reinterpret_cast<const std::uint8_t *>(b.constData()); }
QByteArray sha1Of(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex(); }
} // namespace

class TestVerify : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void verdicts_data();
    void verdicts();
    void repeats_data();
    void repeats();
    void dumpEndsWithTheVerdict_data();
    void dumpEndsWithTheVerdict();
};

void TestVerify::verdicts_data()
{
    QTest::addColumn<int>("row"); // which reference row matches the image, if any
    QTest::addColumn<int>("verdict");
    QTest::newRow("CRC-32 and SHA-1 match") << 0 << int(Verdict::Verified);
    QTest::newRow("split ROM: CRC-32 only") << 1 << int(Verdict::VerifiedCrc);
    QTest::newRow("CRC-32 matches, SHA-1 does not") << 2 << int(Verdict::ShaMismatch);
    QTest::newRow("same image, other console") << 3 << int(Verdict::Unknown);
    QTest::newRow("same CRC-32, other size") << 4 << int(Verdict::Unknown);
    QTest::newRow("nothing matches") << 5 << int(Verdict::Unknown);
}

void TestVerify::verdicts()
{
    QFETCH(int, row);
    QFETCH(int, verdict);
    const QByteArray image = pattern(0x8000, 1);
    const quint32 crc = crcOf(image);
    const QByteArray sha = sha1Of(image), wrongSha = sha1Of(image + "x");
    const ReferenceRecord rows[] = {
        {0x13, crc, sha.constData(), 0x8000, "Match", "1991", "A"},
        {0x13, crc, "", 0x8000, "Split", "1992", "B"},
        {0x13, crc, wrongSha.constData(), 0x8000, "Other", "1993", "C"},
        {0x12, crc, sha.constData(), 0x8000, "SMS", "1994", "D"},
        {0x13, crc, sha.constData(), 0x10000, "Big", "1995", "E"},
        {0x13, crc ^ 1, sha.constData(), 0x8000, "None", "1996", "F"},
    };
    const Verification v = verify_image({&rows[row], 1}, 0x13, u8(image), std::size_t(image.size()), crc);
    QCOMPARE(int(v.verdict), verdict);
    QCOMPARE(v.entry, verdict == int(Verdict::Unknown) ? nullptr : &rows[row]);
}

void TestVerify::repeats_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("period");
    const QByteArray k256 = pattern(0x40000, 2);
    QTest::newRow("256 KiB read as 1 MiB") << k256 + k256 + k256 + k256 << 0x20000 << 0x40000;
    QTest::newRow("a genuine 1 MiB image") << pattern(0x100000, 3) << 0x20000 << 0x100000;
    QTest::newRow("halves differ though quarters repeat") << k256 + k256 + pattern(0x80000, 4) << 0x20000
                                                          << 0x100000;
    QTest::newRow("open bus stops at the smallest size") << QByteArray(0x100000, char(0xFF)) << 0x20000
                                                         << 0x20000;
}

void TestVerify::repeats()
{
    QFETCH(QByteArray, image);
    QFETCH(int, smallest);
    QFETCH(int, period);
    QCOMPARE(int(repeat_period(u8(image), std::size_t(image.size()), std::size_t(smallest))), period);
}

void TestVerify::dumpEndsWithTheVerdict_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("tail"); // the lines after "File CRC: 0x..."
    const QByteArray k256 = pattern(0x40000, 5);
    const QByteArray m1 = pattern(0x100000, 6);
    QTest::newRow("listed") << m1 << true << QStringList{"Verified: Sample Quest (Europe), 1993, Velko"};
    QTest::newRow("unlisted") << m1 << false
                              << QStringList{"Not in the reference list: the dump can't be verified."};
    QTest::newRow("1 MiB dump of a 256 KiB cartridge")
        << k256 + k256 + k256 + k256 << false
        << QStringList{"Not in the reference list: the dump can't be verified.",
                       "The image repeats after 256 KB: the cartridge probably holds 256 KB. "
                       "Choose that ROM size and dump again."};
}

void TestVerify::dumpEndsWithTheVerdict()
{
    QFETCH(QByteArray, rom);
    QFETCH(bool, listed);
    QFETCH(QStringList, tail);
    const QByteArray sha = sha1Of(rom);
    const ReferenceRecord row = {0x13, crcOf(rom), sha.constData(), std::uint32_t(rom.size()),
                                 "Sample Quest (Europe)", "1993", "Velko"};

    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    mdThreadDump worker;
    worker.references = {listed ? &row : nullptr, listed ? 1u : 0u};
    worker.fileName = tmp.filePath("verify.md");
    worker.romSize = rom.size();
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{1});
    const int crcLine = run.log.indexOf("File CRC: 0x" + QString::number(crcOf(rom), 16));
    QVERIFY(crcLine > 0);
    QCOMPARE(run.log.mid(crcLine + 1), tail);
    QCOMPARE(fileBytes(worker.fileName), rom); // the file is written as asked
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
