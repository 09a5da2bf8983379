// SPDX-License-Identifier: GPL-3.0-or-later
// After a dump: the image is checked against the reference list, an image that repeats itself
// (ROM size chosen too large) is flagged, a blank image is not saved, the four usual hashes are
// logged, the chunks can be read twice on dirty contacts, and a report lies beside the image.

#include "fixtures.h"
#include "harness.h"
#include "tests/freshdata.h"

#include "drivers/consoles.h"
#include "drivers/dumpjob.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "drivers/md/md.h"
#include "drivers/verify.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The pointer looks into the array's own buffer, so it holds only while that array lives and is
// not changed. constData keeps a shared array from being copied first.
const std::uint8_t *u8(const QByteArray &b) { return reinterpret_cast<const std::uint8_t *>(b.constData()); }
// Lower-case hex, 40 characters. ReferenceRecord takes a bare const char pointer, so callers keep
// the returned array in a named local; the pointer of a temporary would dangle before the dump
// reads it.
QByteArray sha1Of(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex(); }

// The hash lines that follow "File CRC: 0x...".
QStringList hashLines(const QByteArray &b)
{
    auto hex = [&](QCryptographicHash::Algorithm a) { return QString::fromLatin1(QCryptographicHash::hash(b, a).toHex()); };
    // The order is part of the contract. dumpEndsWithTheVerdict compares the log with these lines
    // one after the other, and hashesAgreeWithTheSystemTools pairs index i with the tool at index
    // i.
    return {"MD5: " + hex(QCryptographicHash::Md5), "SHA-1: " + hex(QCryptographicHash::Sha1),
            "SHA-256: " + hex(QCryptographicHash::Sha256)};
}

// What a system tool (md5sum, sha1sum, sha256sum) says of a file; empty when it is missing.
QString toolSays(const QString &tool, const QString &file)
{
    QProcess p;
    p.start(tool, {file});
    // A tool that can't be started also makes waitForFinished return false, so a missing tool, one
    // that runs past 30 seconds and one that fails all give the same empty answer. The caller
    // turns that into a skip, not a failure.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // The tools print the hash, spaces and then the file name. The text before the first space is
    // the hash alone, whatever the path holds.
    return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0);
}
} // namespace

// QtTest runs the private slots: it pairs each X with its X_data by name and calls init() before
// every data row, so records of one row's dump don't reach the next. The folder tmp is different:
// it is one folder for the whole run. Tests that check that a file is absent need a name no other
// row has written.
class TestVerify : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    // Every test meets its cartridge for the first time: no earlier dump of it is on record.
    void init() { fresh_data_home(); }
    void reportLinesReadAsSentences_data();
    void reportLinesReadAsSentences();
    void verdicts_data();
    void verdicts();
    void repeats_data();
    void repeats();
    void dumpEndsWithTheVerdict_data();
    void dumpEndsWithTheVerdict();
    void blankImageIsNotSaved_data();
    void blankImageIsNotSaved();
    void hashesAgreeWithTheSystemTools_data();
    void hashesAgreeWithTheSystemTools();
    void readTwiceOnDirtyContacts_data();
    void readTwiceOnDirtyContacts();
    void onlyAgreedReadingsAreHandedOver_data();
    void onlyAgreedReadingsAreHandedOver();
    void reportBesideTheImage_data();
    void reportBesideTheImage();
    void theCartridgesOwnChecksums_data();
    void theCartridgesOwnChecksums();
    void cancelDuringTheSecondRead();
    void theReportCarriesTheSizeEvidence_data();
    void theReportCarriesTheSizeEvidence();
    void assessmentFromBytes_data();
    void assessmentFromBytes();
};

// The first column is an index into the rows array of verdicts(), so the two lists must be kept in
// the same order. A record inserted in one of them shifts the meaning of every case after it.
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
    // The records below keep bare pointers into these two arrays, so both must outlive the call of
    // verify_image. One more byte at the end of the image is enough to give a well-formed SHA-1
    // that is not the image's.
    const QByteArray sha = sha1Of(image), wrongSha = sha1Of(image + "x");
    // Row 0 matches in everything and the others each change one thing: the SHA-1 is empty, the
    // SHA-1 is another's, then the console code, the size and the CRC-32. Row 5 keeps the right
    // SHA-1 and still has to come out Unknown, so a SHA-1 without its CRC-32 finds nothing.
    const ReferenceRecord rows[] = {
        {0x13, crc, sha.constData(), 0x8000, "Match", "1991", "A"},
        {0x13, crc, "", 0x8000, "Split", "1992", "B"},
        {0x13, crc, wrongSha.constData(), 0x8000, "Other", "1993", "C"},
        {0x12, crc, sha.constData(), 0x8000, "SMS", "1994", "D"},
        {0x13, crc, sha.constData(), 0x10000, "Big", "1995", "E"},
        {0x13, crc ^ 1, sha.constData(), 0x8000, "None", "1996", "F"},
    };
    const QByteArray sha1 = QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex();
    // The list handed over is one record long. With the whole array, row 0 would match for every
    // case and hide what the others are for.
    const Verification v = verify_image({&rows[row], 1}, 0x13, std::size_t(image.size()), crc, sha1);
    QCOMPARE(int(v.verdict), verdict);
    // The entry is compared by address: it has to point at the caller's record itself, not at a
    // copy. A SHA-1 mismatch still names its entry, since the CRC-32 did find it; Unknown names
    // none.
    QCOMPARE(v.entry, verdict == int(Verdict::Unknown) ? nullptr : &rows[row]);
}

// The second column is the smallest period worth reporting and the third the period expected.
// Where nothing repeats, the expected period is the size of the whole image, not zero.
void TestVerify::repeats_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("period");
    const QByteArray k256 = pattern(0x40000, 2);
    QTest::newRow("256 KiB read as 1 MiB") << k256 + k256 + k256 + k256 << 0x20000 << 0x40000;
    QTest::newRow("a genuine 1 MiB image") << pattern(0x100000, 3) << 0x20000 << 0x100000;
    // The first 512 KiB is the same 256 KiB twice, but the second 512 KiB is other data. A repeat
    // in one part proves nothing of the rest, so the answer stays at the full 0x100000.
    QTest::newRow("halves differ though quarters repeat") << k256 + k256 + pattern(0x80000, 4) << 0x20000
                                                          << 0x100000;
    // An image of one value repeats at any length, so it has no period of its own. The lower limit
    // decides: 0x20000 is returned and nothing below it.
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

// The tail lists every line from the hashes to the report line, in order. A listed image needs no
// second read, so its tail has no line about one; both unlisted rows have it.
void TestVerify::dumpEndsWithTheVerdict_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("tail"); // the lines after "File CRC: 0x..."
    const QByteArray k256 = pattern(0x40000, 5);
    const QByteArray m1 = pattern(0x100000, 6);
    QTest::newRow("listed") << m1 << true
                            << QStringList{"Verified: Sample Quest (Europe), 1993, Velko",
                                           "Verdict: verified against the reference list."};
    // The list does not confirm a single read: the second read does, where it agrees.
    QTest::newRow("unlisted") << m1 << false
                              << QStringList{"The second read gave the same image: the reads are not at fault.",
                                             "Not in the reference list: the dump can't be verified.",
                                             "Verdict: not in the reference list, and no checksum of the cartridge's "
                                             "own covers the image, but two reads agree."};
    // The ROM here really is 1 MiB on a linear board, made of four equal quarters, and the size
    // comes without an origin or a claim. The image is therefore flagged and left at 1 MiB. In
    // theReportCarriesTheSizeEvidence a mirroring board and a probed size lead to a saved image of
    // 256 KiB instead.
    QTest::newRow("1 MiB dump of a 256 KiB cartridge")
        << k256 + k256 + k256 + k256 << false
        << QStringList{"The image repeats after 256 KB: the cartridge probably holds 256 KB. "
                       "Choose that ROM size and dump again.",
                       "The second read gave the same image: the reads are not at fault.",
                       "Not in the reference list: the dump can't be verified.",
                       "Verdict: unverified (not in the reference list; the cartridge carries no checksum of its "
                       "own; the image past 256 KB adds nothing the cartridge holds)."};
}

void TestVerify::dumpEndsWithTheVerdict()
{
    QFETCH(QByteArray, rom);
    QFETCH(bool, listed);
    QFETCH(QStringList, tail);
    // The record points into this array, so it has to stay alive until the worker has finished.
    const QByteArray sha = sha1Of(rom);
    const ReferenceRecord row = {0x13, crcOf(rom), sha.constData(), std::uint32_t(rom.size()),
                                 "Sample Quest (Europe)", "1993", "Velko"};

    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    mdThreadDump worker;
    worker.references = {listed ? &row : nullptr, listed ? 1u : 0u};
    worker.fileName = tmp.filePath("verify.md");
    worker.romSize = rom.size();
    const WorkerRun run = runWorker(worker);

    // The worker reports its end once. In these tests 1 stands for a saved image, even an
    // unverified one as in the third row, and 0 for a dump that left no new file.
    QCOMPARE(run.errors, QVector<int>{1});
    // The number is written without leading zeros, as the log has it, and the search is for the
    // whole line. A missing line gives -1, and a CRC line at the very start of the log fails too.
    const int crcLine = run.log.indexOf("File CRC: 0x" + QString::number(crcOf(rom), 16));
    QVERIFY(crcLine > 0);
    // The comparison is of everything after the CRC line, so an added, lost or reordered log line
    // fails here. The report is named after the whole image name, extension included:
    // verify.md.txt.
    QCOMPARE(run.log.mid(crcLine + 1), hashLines(rom) + tail + QStringList{"Dump report saved: " + tmp.filePath("verify.md.txt")});
    QCOMPARE(fileBytes(worker.fileName), rom); // the file is written as asked
    // The result holds what the log says: the files written, the file's own hashes, the verdict.
    QCOMPARE(run.results.size(), 1);
    const DumpResult &r = run.results[0];
    QCOMPARE(r.end, DumpEnd::Saved);
    QCOMPARE(r.imagePath, QFile::encodeName(worker.fileName));
    QCOMPARE(r.reportPath, QFile::encodeName(tmp.filePath("verify.md.txt")));
    QCOMPARE(int(r.sizes.savedSize()), rom.size());
    QCOMPARE(r.hashes.crc32, crcOf(rom));
    QCOMPARE(r.hashes.sha1, sha);
    // The expected verdict is derived from the last line of the tail. "Unverified" is tested
    // first, since the unlisted rows differ only there: the plain 1 MiB image comes out Consistent
    // because two reads agree, the repeating one Unverified although its two reads agree as well.
    QCOMPARE(r.verdict, tail.last().startsWith("Verdict: unverified") ? DumpVerdict::Unverified
                        : listed                                      ? DumpVerdict::Verified
                                                                      : DumpVerdict::Consistent);
}

// A blank image is refused whichever value fills it, unless keepBlank is set. The third row
// repeats the first with that one setting changed, so the difference in the outcome is due to it.
void TestVerify::blankImageIsNotSaved_data()
{
    QTest::addColumn<char>("fill");
    QTest::addColumn<bool>("keep");
    QTest::newRow("all 0xFF: nothing answered") << char(0xFF) << false;
    QTest::newRow("all 0x00") << char(0x00) << false;
    QTest::newRow("all 0xFF, kept: an erased flash cartridge") << char(0xFF) << true;
}

void TestVerify::blankImageIsNotSaved()
{
    QFETCH(char, fill);
    QFETCH(bool, keep);
    const QByteArray rom(0x40000, fill);
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    mdThreadDump worker;
    // The name is made from the row's tag, so each row has its own file. The first and third rows
    // use the same fill, and under a shared name a file kept by one could stand in the other's
    // way.
    worker.fileName = tmp.filePath(QString("blank-%1.md").arg(QTest::currentDataTag()).replace(' ', '_'));
    worker.romSize = rom.size();
    worker.keepBlank = keep;
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{keep ? 1 : 0});
    QCOMPARE(QFile::exists(worker.fileName), keep);
    // The cast to quint8 matters: where char is signed, 0xFF is -1 and would be printed as a
    // negative number. With it, the two values come out as two lower-case digits, ff and 00.
    if (!keep)
        QVERIFY2(run.log.last().startsWith(QString("Every byte of the image reads 0x%1: no cartridge answered")
                                                 .arg(quint8(fill), 2, 16, QChar('0'))),
                 qPrintable(run.log.last()));
}

// The values travel through an int column and come back by comparison. Each run dumps the same
// ROM, so all three must arrive at the same hashes.
enum HashRun { SingleRead, ReadTwiceWithRereads, CanceledThenRestarted };

void TestVerify::hashesAgreeWithTheSystemTools_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("a single read") << int(SingleRead);
    QTest::newRow("read twice, some chunks read again on dirty contacts") << int(ReadTwiceWithRereads);
    QTest::newRow("a dump canceled half way, then dumped again") << int(CanceledThenRestarted);
}

void TestVerify::hashesAgreeWithTheSystemTools()
{
    QFETCH(int, how);
    // Not a whole number of chunks: the hashes cover exactly the ROM size, not the read past it.
    const QByteArray rom = pattern(0x50000 + 0x1234, 17);
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    if (how == ReadTwiceWithRereads) {
        // The seed is fixed, so the same reads fail in every run. A change to the ROM, the chunk
        // size or the order of the reads moves the faults, and the check below that some chunks
        // were read again may then need another seed.
        sim::Faults f;
        f.flakySeed = 11;
        f.flakyReadRate = 0.3;
        f.flakyByteRate = 0.0005;
        s.reader().setFaults(f);
    }
    mdThreadDump worker;
    worker.fileName = tmp.filePath(QString("hashes-%1.md").arg(how));
    worker.romSize = rom.size();
    worker.verifyReads = how == ReadTwiceWithRereads;
    // The same worker object runs twice. Anything the canceled run left behind, such as a raised
    // cancel flag or bytes already hashed, would show in the second run as another end or as wrong
    // hashes.
    if (how == CanceledThenRestarted) {
        const WorkerRun canceled = runWorker(worker, [&](int ile, int) {
            if (ile >= 0x20000) // after the second of three chunks
                worker.canceled();
        });
        QVERIFY2(canceled.errors == QVector<int>{0}, qPrintable(canceled.log.join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(worker.fileName));
    }
    // All three ways meet here and are held to the same result: one success, and a file equal to
    // the ROM byte for byte. For the dirty contacts this shows that the reads settled on the right
    // bytes, not just on the same ones.
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(fileBytes(worker.fileName), rom);
    if (how == ReadTwiceWithRereads)
        QVERIFY2(run.log.join('\n').contains(" chunks read differently and were read again"), qPrintable(run.log.join('\n')));

    // A known answer for this image, worked out once by another program.
    QVERIFY(run.logged("File CRC: 0xd4c91d6a"));
    // The lines in the log are compared with hashes of the ROM in memory; the system tools below
    // then hash the file on disk. Together they catch both a wrong hash and a file that is not
    // what was hashed.
    for (const QString &line : hashLines(rom))
        QVERIFY2(run.logged(line), qPrintable(line));
    const QStringList tools = {"md5sum", "sha1sum", "sha256sum"};
    // The first tool that is missing ends the row as skipped. The checks of the file and of the
    // logged hashes come before the loop, so they have run by then.
    for (int i = 0; i < tools.size(); ++i) {
        const QString said = toolSays(tools[i], worker.fileName);
        if (said.isEmpty())
            QSKIP(qPrintable(tools[i] + " is not installed"));
        // The text after the first space is the hash without its label: "MD5: ab12" becomes
        // "ab12", which is the form the tool's answer was cut to.
        QCOMPARE(hashLines(rom)[i].section(' ', 1), said);
    }
    // A known answer: the SHA-256 of 64 KiB of zeros.
    QCOMPARE(QCryptographicHash::hash(QByteArray(0x10000, 0), QCryptographicHash::Sha256).toHex(),
             QByteArray("de2f256064a0af797747c2b97505dc0b9f3df0de4f489eac731c23ae9ca9cc31"));
}

// Besides the state of the contacts these values choose how the dump is asked to read: the first
// three set verifyReads, while ListedSingleRead turns it off and marks the cartridge as listed.
enum Contacts { Clean, FewFlips, NothingAgrees, ListedSingleRead };

void TestVerify::readTwiceOnDirtyContacts_data()
{
    QTest::addColumn<int>("contacts");
    QTest::newRow("clean contacts, read twice") << int(Clean);
    QTest::newRow("a few chunks flip bits: read until two agree") << int(FewFlips);
    QTest::newRow("no two reads agree: the dump fails") << int(NothingAgrees);
    QTest::newRow("a listed cartridge read once on dirty contacts: read again by itself") << int(ListedSingleRead);
}

void TestVerify::readTwiceOnDirtyContacts()
{
    QFETCH(int, contacts);
    const QByteArray rom = pattern(0x100000, 23); // 1 MiB: 64 banks of 16 KiB
    sim::ScopedSimReader s({sim::Console::GameBoy, sim::Board::GbMbc5, {rom.begin(), rom.end()}});
    sim::Faults f;
    f.flakySeed = 7;
    // Each case needs rates that bring it about. A rate of 1.0 makes every read faulty, so no two
    // readings of a chunk agree; 0.05 leaves most reads good, so a chunk that differs soon gives
    // two equal ones. ListedSingleRead has the higher byte rate of the two 0.05 cases, and its
    // first pass must come out wrong, or the second read it expects is not started.
    f.flakyReadRate = contacts == NothingAgrees ? 1.0 : contacts == Clean ? 0.0 : 0.05;
    f.flakyByteRate = contacts == NothingAgrees ? 0.01 : contacts == ListedSingleRead ? 0.001 : 0.0002;
    s.reader().setFaults(f);

    const ReferenceRecord row = {0x02, crcOf(rom), nullptr, std::uint32_t(rom.size()), "Sample (World)", "1995", "Velko"};
    const QByteArray sha = sha1Of(rom);
    // The record handed to the worker is this copy, with the SHA-1 filled in. It points into sha,
    // which must outlive the run.
    ReferenceRecord listed = row;
    listed.sha1 = sha.constData();
    gbcThreadDump worker;
    worker.references = {&listed, 1};
    worker.fileName = tmp.filePath(QString("flaky-%1.gb").arg(contacts));
    worker.romSize = rom.size();
    worker.mapper = GbMapper::Mbc5;
    worker.verifyReads = contacts != ListedSingleRead;
    // verifyReads is off in the same case. The second read the test expects is thus the dump's own
    // decision after a mismatch, not something that was asked for.
    worker.listedCartridge = contacts == ListedSingleRead;
    worker.origin[RomSizeField] = SettingSource::Database; // the size its list gives
    const WorkerRun run = runWorker(worker);
    const QString log = run.log.join('\n');

    switch (Contacts(contacts)) {
    case Clean:
        QCOMPARE(run.errors, QVector<int>{1});
        QVERIFY(run.logged("Read twice: every chunk read the same both times."));
        QCOMPARE(fileBytes(worker.fileName), rom);
        break;
    case FewFlips: {
        QCOMPARE(run.errors, QVector<int>{1});
        QCOMPARE(fileBytes(worker.fileName), rom);
        // The count and the offsets depend on where the seed puts the faults, so the line is
        // matched by its form. The anchors at both ends make the pattern cover the whole line, and
        // the first group is the number of chunks.
        const QRegularExpression counted("^Read twice: (\\d+) chunks read differently and were read again until "
                                         "two reads agreed \\(image offsets 0x[0-9a-f]+(, 0x[0-9a-f]+)*\\)\\.$");
        QString line;
        for (const QString &l : run.log)
            if (counted.match(l).hasMatch())
                line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(log));
        const int n = counted.match(line).captured(1).toInt();
        // The pattern alone would accept any number. The lower limit shows that something really
        // was read again, and the upper one, a quarter of the 64 banks, that the dump did not go
        // back over most of the cartridge.
        QVERIFY2(n >= 1 && n <= 16, qPrintable(line)); // a few of the 64 chunks
        QVERIFY(run.logged("Verdict: verified against the reference list."));
        break;
    }
    // With every read faulty the first chunk already fails, hence offset 0x0: the dump gives up
    // after six readings of it and writes no file, since any image it saved would be a guess.
    case NothingAgrees:
        QCOMPARE(run.errors, QVector<int>{0});
        QVERIFY(!QFile::exists(worker.fileName));
        QVERIFY2(run.log.last().startsWith("The chunk at image offset 0x0 read differently each of 6 times"), qPrintable(log));
        break;
    case ListedSingleRead: {
        // The single read does not verify: the dump reads the cartridge again by itself, finds
        // the chunks that differ, reads them until two reads agree, and the image verifies.
        QCOMPARE(run.errors, QVector<int>{1});
        QVERIFY2(run.logged("A single read does not verify: the cartridge is read a second time to compare."), qPrintable(log));
        // This is another line than the one for a dump read twice from the start. The wording
        // tells which path ran: here a complete single pass came first and the second pass was
        // compared with it.
        const QRegularExpression differed("^The second read differed in (\\d+) chunks \\(image offsets 0x[0-9a-f]+"
                                          "(, 0x[0-9a-f]+)*\\): the contacts are probably dirty\\. Each was read until "
                                          "two reads agreed\\.$");
        QVERIFY2(std::any_of(run.log.begin(), run.log.end(), [&](const QString &l) { return differed.match(l).hasMatch(); }),
                 qPrintable(log));
        QVERIFY2(run.logged("Verdict: verified against the reference list."), qPrintable(log));
        QCOMPARE(fileBytes(worker.fileName), rom);
        break;
    }
    }
}

// On dirty contacts the chunks that differ are read until two readings agree. What the dump
// hands to its hashes is what it saves, never a first reading that a later one replaced: the
// consumer here copies each part the moment it gets it, as a hashing thread may. A second read
// after a single one hands nothing over again, and waits for the consumer before it rewrites
// what it was given.
void TestVerify::onlyAgreedReadingsAreHandedOver_data()
{
    QTest::addColumn<bool>("afterTheFact");
    QTest::newRow("read twice") << false;
    QTest::newRow("a second read after a single one") << true;
}

// No worker runs here. The test drives DumpJob itself, so it has to take the steps in order: find
// the reader, select the handheld, start it, and only then call read_planned. The consumer must be
// set before that call, or the first chunks would pass it by.
void TestVerify::onlyAgreedReadingsAreHandedOver()
{
    QFETCH(bool, afterTheFact);
    const QByteArray rom = pattern(0x100000, 29);
    sim::ScopedSimReader s({sim::Console::GameBoy, sim::Board::GbMbc5, bytes(rom)});
    sim::Faults f;
    f.flakySeed = 5;
    f.flakyReadRate = 0.1;
    f.flakyByteRate = 0.0005;
    s.reader().setFaults(f);
    QVERIFY(default_device_link().find());

    DumpJob job(rom.size(), 0x4000, [](int, int) {}, [] { return false; });
    QByteArray handed;
    int settled = 0;
    // The bytes are appended at once, so a chunk that is rewritten later can't change what was
    // recorded. The second callback only counts how often the job waited for its consumer.
    job.setConsumer([&](const std::uint8_t *data, std::size_t n) { handed.append(reinterpret_cast<const char *>(data), int(n)); },
                    [&] { ++settled; });
    QVERIFY(job.command(CommandSector(cmd::handheldSelect(kConsoleGb))));
    QVERIFY(job.command(CommandSector(cmd::start(kConsoleGb))));
    const ConsoleDriver &gb = console_by_code(kConsoleGb)->driver;
    DumpSettings settings;
    settings.romSize = settings.end = std::uint32_t(rom.size());
    settings.mapper = mapper_from_option(kConsoleGb, int(GbMapper::Mbc5));
    // One row has both readings made within a single call. The other makes a plain pass first and
    // confirms it in a second call, where confirmOnly is set on the same settings and the same
    // job.
    settings.verifyReads = !afterTheFact;
    QVERIFY(read_planned(job, gb.bus, gb.plan, settings));
    // The copy is a snapshot. If the second call handed over anything, handed would grow and no
    // longer equal it.
    const QByteArray single = handed;
    // The second call may change the job's image but must not feed the consumer again, as that
    // would hash those bytes twice. The count of 1 covers both calls: a single wait.
    if (afterTheFact) {
        settings.confirmOnly = true;
        QVERIFY(read_planned(job, gb.bus, gb.plan, settings));
        QCOMPARE(settled, 1);
        QVERIFY(handed == single);
    }
    QVERIFY2(!job.rereadChunks.empty(), "no chunk read differently: the contacts are too clean to show anything");
    // The image must be right in both rows. What was handed over is compared with the ROM in the
    // first row only, because a plain first pass may have handed over faulty chunks that were
    // replaced in the image afterwards.
    QVERIFY(QByteArray(reinterpret_cast<const char *>(job.image()), rom.size()) == rom);
    if (!afterTheFact)
        QVERIFY(handed == rom);
}

// Every console of the table gets both formats, so a console added there is tested here without a
// new row. It does need its own board in reportBesideTheImage unless the default cartridge suits
// it.
void TestVerify::reportBesideTheImage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("json");
    for (const ConsoleDescriptor &c : consoles()) {
        QTest::addRow("%s, text", c.name()) << int(c.code) << false;
        QTest::addRow("%s, JSON", c.name()) << int(c.code) << true;
    }
}

void TestVerify::reportBesideTheImage()
{
    QFETCH(int, code);
    QFETCH(bool, json);
    const ConsoleDescriptor &console = *console_by_code(code);
    // A cartridge of the console on the board its simplest dump reads.
    const int size = 0x40000;
    // The Game Boy image carries a header: its fields go into the report.
    QByteArray rom = pattern(size, quint32(code));
    // The pattern is replaced by a whole image with a header. The other consoles keep the bare
    // pattern, and their reports must still be complete.
    if (code == kConsoleGb) {
        const auto gb = sim::testrom::gb_image(sim::Board::GbMbc5, std::size_t(size), "REPORT TITLE");
        rom = QByteArray(reinterpret_cast<const char *>(gb.data()), int(gb.size()));
    }
    sim::Cartridge cart{sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}};
    // The option value for the mapper has to name the same banking as the board chosen in its
    // case, or the dump would read the banks in the wrong way. The Mega Drive has no case: it
    // keeps the cartridge as built above, and the value 0.
    int mmc = 0;
    switch (code) {
    case kConsoleSms: cart.console = sim::Console::MasterSystem; cart.board = sim::Board::SegaMapper; break;
    case kConsoleMsx: cart.console = sim::Console::Msx; cart.board = sim::Board::MsxAscii16; mmc = 5; break;
    case kConsoleSfc: cart.console = sim::Console::SuperFamicom; cart.board = sim::Board::SfcLoRom; mmc = 1; break;
    case kConsoleGb: cart.console = sim::Console::GameBoy; cart.board = sim::Board::GbMbc5; mmc = 4; break;
    case kConsoleGba: cart.console = sim::Console::GameBoyAdvance; break;
    }
    sim::ScopedSimReader s(cart);
    std::unique_ptr<DumpThread> worker(console.makeDump());
    worker->fileName = tmp.filePath(QString("report-%1.%2").arg(console.name(), console.extension));
    worker->romSize = size;
    worker->report = json ? ReportFormat::Json : ReportFormat::Text;
    worker->origin[RomSizeField] = SettingSource::Hand;
    // Only the consoles with a mapper setting have a dump of this type. For the others the cast
    // gives null and there is nothing to set.
    if (auto *mapped = qobject_cast<MappedDumpThread *>(worker.get()))
        mapped->mapper = mapper_from_option(code, mmc);
    // What an identify run found for the size, with its evidence: the report says it in English
    // whatever the program's language.
    Identification found;
    found.console = ConsoleCode(code);
    // The third field is the text in the program's language, the fourth the evidence. The string
    // expected below is built from the size, the source and the evidence, so a report that printed
    // the third field would fail.
    found.sizeCandidates.append({std::uint32_t(size), SettingSource::Header, QStringLiteral("(translated)"),
                                 QStringLiteral("the header's ROM size code 0x04")});
    // The claims must be with the worker before it runs, since the report is written as part of
    // the run.
    worker->claimSizes(found);
    const QString identified = QString("%1 bytes (header): the header's ROM size code 0x04").arg(size);
    const WorkerRun run = runWorker(*worker);
    QCOMPARE(run.errors, QVector<int>{1});

    const QString path = worker->fileName + (json ? ".json" : ".txt"); // after the image's whole name
    QVERIFY2(run.logged("Dump report saved: " + path), qPrintable(run.log.join('\n')));
    const QByteArray bytes = fileBytes(path);
    // The hashes are taken from the ROM in the simulated cartridge, not from the saved file, so
    // the report is checked against what it should have read.
    const auto hash = [&](QCryptographicHash::Algorithm a) { return QString::fromLatin1(QCryptographicHash::hash(rom, a).toHex()); };
    if (json) {
        // A report that doesn't parse gives an empty object. The parse error is checked first, so
        // that such a report fails for that reason and not for a key that seems to be absent.
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // All keys are asked of all consoles, so "header" must be there even for an image that is
        // a bare pattern.
        for (const char *key : {"program", "version", "date", "reader", "console", "image", "size", "settings",
                                "header", "hashes", "verification"})
            QVERIFY2(o.contains(key), key);
        QCOMPARE(o["console"].toString(), QString::fromUtf8(console.title));
        QCOMPARE(o["size"].toInt(), size);
        QCOMPARE(o["reader"].toObject()["label"].toString(), QString("CARVEX"));
        QCOMPARE(o["reader"].toObject()["firmware"].toString(), QString("GEN_PCB02_FW310"));
        const QJsonObject hashes = o["hashes"].toObject();
        // Unlike the CRC line of the log, the report pads the number to eight digits: 0xab12cd is
        // written 00ab12cd here.
        QCOMPARE(hashes["crc32"].toString(), QString("%1").arg(crcOf(rom), 8, 16, QChar('0')));
        QCOMPARE(hashes["md5"].toString(), hash(QCryptographicHash::Md5));
        QCOMPARE(hashes["sha1"].toString(), hash(QCryptographicHash::Sha1));
        QCOMPARE(hashes["sha256"].toString(), hash(QCryptographicHash::Sha256));
        QCOMPARE(o["settings"].toArray()[0].toObject()["origin"].toString(), QString("given by hand"));
        QCOMPARE(o["verification"].toObject()["referenceList"].toString(), QString("not in the reference list"));
        QCOMPARE(o["romSize"].toObject()["identified"].toArray(), QJsonArray{identified});
        if (code == kConsoleGb) {
            QCOMPARE(o["header"].toObject()["Title"].toString(), QString("REPORT TITLE"));
            QCOMPARE(o["header"].toObject()["Cartridge type"].toString(), QString("0x19 (MBC5)"));
            QVERIFY(o["verification"].toObject()["headerChecksums"].toString().contains("global checksum agrees"));
        }
    } else {
        const QString text = QString::fromUtf8(bytes);
        // The spaces after each label are part of the text looked for, so a change to the column
        // widths of the report shows up here.
        for (const QString &needle : {QString("Console:         ") + console.title, QString("Size:            %1 bytes").arg(size),
                                      QString("Reader:          CARVEX, firmware GEN_PCB02_FW310"),
                                      "SHA-256: " + hash(QCryptographicHash::Sha256), "MD5:     " + hash(QCryptographicHash::Md5),
                                      QString("Reference list:   not in the reference list"),
                                      QString("ROM size: "), QString("Verdict:          "),
                                      "  Identify found " + identified})
            QVERIFY2(text.contains(needle), qPrintable(needle + "\n---\n" + text));
        if (code == kConsoleGb)
            QVERIFY2(text.contains("Cartridge header:\n  Title: REPORT TITLE\n"), qPrintable(text));
    }
}

// A Game Boy image with a valid header: both its checksums are checked and logged, and the
// verdict orders the evidence. A wrong global checksum is a warning; with the reference list
// also saying the image is not what it claims, the dump is called bad and not saved.
void TestVerify::theCartridgesOwnChecksums_data()
{
    // In the expected lines @H is the header checksum, @G the global checksum the image really
    // gives, and @W the wrong one stored in the cartridge. The test fills them in once it has
    // built the ROM.
    QTest::addColumn<bool>("globalWrong");
    QTest::addColumn<bool>("listDisagrees");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("identified"); // the size and the type come from identify, not by hand
    QTest::newRow("both agree") << false << false
                                << QStringList{"Header checksum agrees: 0x@H.", "Global checksum agrees: 0x@G.",
                                               "Verdict: not in the reference list, but the cartridge's own checksums agree."}
                                << true << true;
    // This row and the next dump the same image. They differ in where the size and the type came
    // from, and that decides whether the log puts the mismatch down to the cartridge or to the
    // settings.
    QTest::newRow("global checksum wrong: a warning")
        << true << false
        << QStringList{"A single read does not verify: the cartridge is read a second time to compare.",
                       "The second read gave the same image: the cartridge itself carries a checksum that does not "
                       "match its data (common in homebrew).",
                       "Header checksum agrees: 0x@H.", "Global checksum differs: the cartridge says 0x@W, the image gives 0x@G.",
                       "Verdict: unverified (not in the reference list; its own checksum differs)."}
        << true << true;
    // The settings given by hand may be what makes the checksum differ: the cartridge is not blamed.
    QTest::newRow("global checksum wrong, the size and type given by hand")
        << true << false
        << QStringList{"The second read gave the same image: the reads are not at fault. The cartridge's own checksum "
                       "does not match it at the ROM size and MMC type used, which were given by hand or are in "
                       "doubt: they may not be the cartridge's.",
                       "Verdict: unverified (not in the reference list; its own checksum differs)."}
        << true << false;
    // Either finding alone leaves the image saved. Together, a checksum that differs and a list
    // entry of the same CRC-32 with another SHA-1, they end the dump without a file.
    QTest::newRow("global checksum wrong and the list disagrees: not saved")
        << true << true << QStringList{"Global checksum differs: the cartridge says 0x@W, the image gives 0x@G."} << false
        << true;
}

void TestVerify::theCartridgesOwnChecksums()
{
    QFETCH(bool, globalWrong);
    QFETCH(bool, listDisagrees);
    QFETCH(QStringList, lines);
    QFETCH(bool, saved);
    QFETCH(bool, identified);
    std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "CHECKSUMS");
    // Both values are read before the ROM is altered. The global checksum is stored high byte
    // first.
    const std::uint8_t header = rom[0x14D];
    const std::uint16_t global = std::uint16_t(rom[0x14E] << 8 | rom[0x14F]);
    // The global sum leaves out its own two bytes, and the header checksum ends at 0x14C. Flipping
    // this bit therefore changes the stored value and neither of the computed ones: where 0x1234
    // was stored, the cartridge now says 0x1235 and the image still gives 0x1234.
    if (globalWrong)
        rom[0x14F] ^= 0x01;
    const QByteArray image(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    const QByteArray otherSha = sha1Of(image + "x");
    // The CRC-32 is that of the image as altered, so the entry is found, and its SHA-1 then
    // contradicts the image.
    const ReferenceRecord row = {0x02, crcOf(image), otherSha.constData(), std::uint32_t(image.size()), "Other", "1990", "X"};

    sim::ScopedSimReader s({sim::Console::GameBoy, sim::Board::GbMbc5, rom});
    gbcThreadDump worker;
    worker.references = {listDisagrees ? &row : nullptr, listDisagrees ? 1u : 0u};
    worker.fileName = tmp.filePath(QString("checksums-%1-%2.gb").arg(globalWrong).arg(listDisagrees));
    worker.romSize = image.size();
    worker.mapper = GbMapper::Mbc5;
    // Left unset, the origins count as given by hand or in doubt, which is what the third row's
    // message speaks of.
    if (identified)
        worker.origin[RomSizeField] = worker.origin[MmcField] = SettingSource::Header;
    const WorkerRun run = runWorker(worker);

    QCOMPARE(run.errors, QVector<int>{saved ? 1 : 0});
    QCOMPARE(QFile::exists(worker.fileName), saved);
    const auto h = [](unsigned v) { return QString::number(v, 16); };
    // Each line is taken by value because the placeholders are replaced in it. The lines only have
    // to be in the log; their order is not checked.
    for (QString line : lines) {
        line.replace("@H", h(header)).replace("@G", h(global)).replace("@W", h(global ^ 0x01));
        QVERIFY2(run.logged(line), qPrintable(line + "\n---\n" + run.log.join('\n')));
    }
}

// Cancel pressed while the dump reads a suspect image a second time stops it between two chunks:
// nothing is saved, and the earlier file at the path is left as it was.
void TestVerify::cancelDuringTheSecondRead()
{
    std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "CANCEL");
    rom[0x14F] ^= 0x01; // a global checksum that differs: the single read is read again
    sim::ScopedSimReader s({sim::Console::GameBoy, sim::Board::GbMbc5, rom});
    gbcThreadDump worker;
    worker.references = {nullptr, 0};
    worker.fileName = tmp.filePath("cancel-second.gb");
    QVERIFY(writeEarlierDump(worker.fileName));
    worker.romSize = int(rom.size());
    worker.mapper = GbMapper::Mbc5;
    int starts = 0, secondChunks = 0;
    // Each pass over the ROM begins with a progress value of 1, so starts tells which pass is
    // running. Progress with another maximum is not about the image and is ignored. The third
    // report after the start of the second pass cancels, once, as the count equals 3 a single
    // time.
    const WorkerRun run = runWorker(worker, [&](int ile, int max) {
        if (max != int(rom.size()))
            return;
        if (ile == 1)
            ++starts;
        else if (starts == 2 && ++secondChunks == 3)
            worker.canceled();
    });
    // Two starts show that the second pass had begun and that no third one followed the cancel.
    QCOMPARE(starts, 2);
    QCOMPARE(run.errors, QVector<int>{0});
    QVERIFY2(run.logged("A single read does not verify: the cartridge is read a second time to compare."),
             qPrintable(run.log.join('\n')));
    // The line must name an offset, and the next check rules out 0x0. A cancel that took effect
    // before the second pass had read anything would not show that it stops between chunks.
    QVERIFY2(run.log.last().startsWith("Dump canceled at image offset 0x"), qPrintable(run.log.join('\n')));
    QVERIFY(run.log.last() != "Dump canceled at image offset 0x0: no file was written.");
    QCOMPARE(fileBytes(worker.fileName), kEarlierDump);
}

// A 256 KiB cartridge read at the 1 MiB a probe proposed: the image saved is the 256 KiB, the
// log names both sizes in one line, and the report says what each source claimed and what decided.
void TestVerify::theReportCarriesTheSizeEvidence_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("JSON") << true;
}

void TestVerify::theReportCarriesTheSizeEvidence()
{
    // The board mirrors its 256 KiB, so the 1 MiB read shows the same data four times. Both the
    // origin and the claim say probe: the first tells where the setting came from, the second is
    // what the report lists as evidence.
    QFETCH(bool, json);
    const QByteArray k256 = pattern(0x40000, 41);
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::MdMirrored, bytes(k256)});
    mdThreadDump worker;
    worker.references = {nullptr, 0};
    worker.fileName = tmp.filePath(QString("evidence-%1.md").arg(json));
    worker.romSize = 0x100000;
    worker.origin[RomSizeField] = SettingSource::Probe;
    worker.sizeClaims = {{SizeSource::Probe, 0x100000}};
    worker.report = json ? ReportFormat::Json : ReportFormat::Text;
    const WorkerRun run = runWorker(worker);
    QCOMPARE(run.errors, QVector<int>{1});
    // Unlike an image whose size came with no evidence, this one is cut to what the cartridge
    // holds. The log gives the sizes as 1 MB and 256 KB; the report gives the same ones in bytes,
    // 1048576 and 262144.
    QCOMPARE(fileBytes(worker.fileName), k256);
    QVERIFY2(run.logged("The image was read at 1 MB, but from 256 KB on it shows a mirror of lower banks: the "
                        "cartridge holds 256 KB, and 256 KB were saved (decided by what the cartridge shows past its "
                        "end)."),
             qPrintable(run.log.join('\n')));

    const QByteArray bytes = fileBytes(worker.fileName + (json ? ".json" : ".txt")); // beside the image
    if (json) {
        const QJsonObject size = QJsonDocument::fromJson(bytes).object()["romSize"].toObject();
        QCOMPARE(size["read"].toInt(), 0x100000);
        QCOMPARE(size["saved"].toInt(), 0x40000);
        QCOMPARE(size["decidedBy"].toString(), QString("what the cartridge shows past its end"));
        QCOMPARE(size["pastTheEnd"].toString(), QString("a mirror of lower banks from 262144 bytes on"));
        QCOMPARE(size["claims"].toArray().first().toString(), QString("probe: 1048576 bytes"));
    } else {
        const QString text = QString::fromUtf8(bytes);
        for (const char *needle : {"  Read:          1048576 bytes", "  Saved:         262144 bytes",
                                   "  Claimed by probe: 1048576 bytes",
                                   "  Decided by:    what the cartridge shows past its end",
                                   "  Past the end:  a mirror of lower banks from 262144 bytes on"})
            QVERIFY2(text.contains(needle), qPrintable(QString(needle) + "\n---\n" + text));
    }
}

// The report's size lines read as sentences: a size given by hand is no source's claim, and
// a size that no evidence decided says so.
void TestVerify::reportLinesReadAsSentences_data()
{
    QTest::addColumn<QStringList>("claims");
    QTest::addColumn<QString>("decidedBy");
    QTest::addColumn<QStringList>("lines");
    // The claim that starts with "given by hand" becomes a line of its own, while "header" gets
    // "Claimed by" in front. The bare word "nothing" is written out as a phrase; other deciders
    // are printed as they are.
    QTest::newRow("by hand, nothing decided")
        << QStringList{"given by hand: 65536 bytes", "header: 262144 bytes"} << "nothing"
        << QStringList{"  Given by hand: 65536 bytes", "  Claimed by header: 262144 bytes",
                       "  Decided by:    nothing beyond the size read"};
    QTest::newRow("a source, decided by the checksum")
        << QStringList{"probe: 110892 bytes"} << "the cartridge's own checksum"
        << QStringList{"  Claimed by probe: 110892 bytes", "  Decided by:    the cartridge's own checksum"};
}

void TestVerify::reportLinesReadAsSentences()
{
    QFETCH(QStringList, claims);
    QFETCH(QString, decidedBy);
    QFETCH(QStringList, lines);
    // The report is filled in by hand and no dump runs, so the fields left at their defaults must
    // not keep report_text from writing these lines.
    DumpReport r;
    r.sizeClaims = claims;
    r.sizeEvidence = decidedBy;
    const QString text = QString::fromUtf8(report_text(r));
    // The line break is part of the search, so text added after the expected words fails as well.
    for (const QString &line : lines)
        QVERIFY2(text.contains(line + '\n'), qPrintable(line + "\n---\n" + text));
    QVERIFY(!text.contains("Claimed by given by hand"));
}

// The verdict on an image from its bytes alone: what the lists say, what the cartridge's own
// checksums say, whether two reads agree and whether the size is in doubt.
void TestVerify::assessmentFromBytes_data()
{
    QTest::addColumn<int>("list");      // 0 no row, 1 a row of its CRC-32 and SHA-1, 2 its CRC-32 with another SHA-1
    QTest::addColumn<int>("checksums"); // 0 none, 1 all agree, 2 one differs
    QTest::addColumn<bool>("twoReads");
    QTest::addColumn<bool>("inDoubt");
    QTest::addColumn<bool>("databaseSized");
    QTest::addColumn<DumpVerdict>("verdict");
    QTest::addColumn<int>("standing"); // ImageAssessment::Standing
    QTest::addColumn<QString>("text");
    using V = DumpVerdict;
    // These are the numeric values of ImageAssessment::Standing as the test compares them. A
    // change to the order of that enum has to be made here too.
    const int good = 0, suspect = 1, bad = 2;
    // The checksum differs in this row on purpose: an entry that matches in CRC-32 and SHA-1
    // outweighs it, and the standing stays good.
    QTest::newRow("listed") << 1 << 2 << false << false << false << V::Verified << good
                            << "verified against the reference list";
    QTest::newRow("its checksums agree") << 0 << 1 << false << false << false << V::Consistent << good
                                         << "consistent: the cartridge's own checksums agree";
    // The same evidence as the row above, but the doubt about the size takes the verdict down to
    // Unverified. The standing stays good, so verdict and standing are separate answers.
    QTest::newRow("its checksums agree, in doubt")
        << 0 << 1 << false << true << false << V::Unverified << good
        << "unverified: not in the reference list; the ROM size is in doubt (256 KB or 512 KB)";
    QTest::newRow("no checksum, two reads agree") << 0 << 0 << true << false << false << V::Consistent << good
                                                  << "consistent: two reads agree";
    QTest::newRow("no checksum, read once") << 0 << 0 << false << false << false << V::Unverified << good
                                            << "unverified: not in the reference list; the cartridge carries no "
                                               "checksum of its own";
    QTest::newRow("a checksum differs") << 0 << 2 << false << false << false << V::Unverified << suspect
                                        << "unverified: not in the reference list; its own checksum differs";
    // Another ROM of the same CRC-32 in the list: the image is not that ROM, and its own checksums
    // still speak for it; a second read is worth it.
    QTest::newRow("the list's SHA-1 differs") << 2 << 1 << false << false << false << V::Consistent << suspect
                                              << "consistent: the cartridge's own checksums agree";
    // Two reads agree here and still don't help: they show that the reading was stable, not that
    // the data is right. Each of the two mismatches alone gives suspect; both together give bad.
    QTest::newRow("the list's SHA-1 and a checksum differ")
        << 2 << 2 << true << false << false << V::Unverified << bad
        << "unverified: the reference list's entry of this CRC-32 has another SHA-1; its own checksum differs";
    // The checksums agree, so the verdict is Consistent. Yet a size taken from the database and an
    // image the list does not know contradict each other, and that alone makes the image suspect.
    QTest::newRow("the database sized it, the list does not know it")
        << 0 << 1 << false << false << true << V::Consistent << suspect << "consistent: the cartridge's own checksums agree";
}

void TestVerify::assessmentFromBytes()
{
    QFETCH(int, list);
    QFETCH(int, checksums);
    QFETCH(bool, twoReads);
    QFETCH(bool, inDoubt);
    QFETCH(bool, databaseSized);
    QFETCH(DumpVerdict, verdict);
    QFETCH(int, standing);
    QFETCH(QString, text);

    const QByteArray image = pattern(0x80000, 3);
    ImageDigest digest;
    digest.add(u8(image), std::size_t(image.size()));
    const ImageHashes hashes = digest.result();
    // For list 0 the record is built but not handed over. For list 2 it has the image's CRC-32 and
    // size with a digest that is not the image's.
    const QByteArray sha1 = list == 1 ? sha1Of(image) : QByteArray(40, '0');
    const ReferenceRecord row{kConsoleGb, hashes.crc32, sha1.constData(), std::uint32_t(image.size()), "Known", "1990", "A"};
    AssessFacts facts;
    facts.console = kConsoleGb;
    facts.references = {list ? &row : nullptr, list ? 1u : 0u};
    // With 0 the list of checksums stays empty, which is a different case from checksums that
    // agree. With 2 the header checksum still agrees and only the global one is off by one, so one
    // mismatch among several must be enough.
    if (checksums)
        facts.checksums = {{"header checksum", 0x12, 0x12}, {"global checksum", 0x3456, checksums == 2 ? 0x3457u : 0x3456u}};
    facts.twoReadsAgree = twoReads;
    facts.databaseSized = databaseSized;
    SizeConclusion sizes;
    sizes.readSize = sizes.provenSize = std::uint32_t(image.size());
    // The two sizes are 256 KiB and 512 KiB, the pair that the verdict's text names. The image
    // itself has the larger one.
    if (inDoubt)
        sizes.doubt = {SizeDoubt::RepeatOrClaim, 0x40000, 0x80000};

    const ImageAssessment a = assess_image(u8(image), std::size_t(image.size()), hashes, sizes, facts);
    QCOMPARE(a.verdict, verdict);
    QCOMPARE(int(a.standing), standing);
    QCOMPARE(a.verdictText, text);
    // An entry found by its CRC-32 but with another SHA-1 must not count as a confirmation, so the
    // reference list is named for list 1 alone.
    QCOMPARE(a.confirmedBy, list == 1 ? SizeEvidence::ReferenceList : SizeEvidence::None);
    QCOMPARE(a.checksumDiffers, checksums == 2);
    QVERIFY2(a.lines.last().startsWith("Verdict: "), qPrintable(a.lines.join('\n')));
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc output
// is included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
