// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-cli and the user's DAT files, run as a user runs it: `dats` lists them with their
// problems, `verify FILE` checks an image on disk (0 verified, 1 not, 2 usage), and a dump from
// the simulated reader that only a DAT knows ends verified with the DAT's game name, and with
// --name-from-dat saves under the DAT's name without replacing a file.
#include "sim/testroms.h"
#include "tests/datfixtures.h"
#include "tests/simmount.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace datfixture;

namespace {

// Both paths come from the build as macros: the program under test, and the simulator that
// SimMount starts for the dump test.
const QString kCli = QStringLiteral(CARVEX_CLI_BINARY);
const QString kSim = QStringLiteral(CARVEX_SIM_BINARY);

// Standard output is kept as lines because the tests compare whole lines, often the last. The
// status stays -1 unless the program ended normally.
struct Run {
    int status = -1;
    QStringList out;
    QString err;
};

// A file that can not be opened reads as empty, so a comparison with a ROM fails instead of
// needing a check of its own.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 256 KiB Game Boy image. The tests build the image and the DAT that describes it from separate
// calls, so the same title has to give the same bytes each time for the hashes to match.
QByteArray gbRom(const char *title)
{
    const auto image = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, title);
    return QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size()));
}

// The whole verdict line, shared by the verify and dump tests. Their DATs therefore need exactly
// this name, version and game; the DAT's name shows as the header's name with the version in
// brackets.
const QString kVerified = "Verdict: verified: matches 'Quest (World) (Rev 1)' in DAT 'Nintendo - Game Boy (20240101)' "
                          "(CRC-32, MD5, SHA-1, SHA-256).";

} // namespace

// The data folder plays the user's data home, and the program finds DATs in carvex/dats below it.
// The work folder holds images, outputs and the DATs that are only reached through --dat. The DAT
// folder is emptied before each test, while files in work stay, so tests that share work must use
// names that do not clash or write the file anew.
class TestCliDat : public QObject {
    Q_OBJECT
    QTemporaryDir data, work;
    QString folder() const { return data.path() + "/carvex/dats"; }

    Run cli(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data.path());
        // No file of this name is made in work. The dump test names its mounted reader with
        // --device.
        env.insert("CARVEX_DEVICE", work.filePath("no-reader"));
        p.setProcessEnvironment(env);
        p.start(kCli, args);
        Run r;
        // Two minutes, since a run may be a whole dump. On a timeout the child is killed and
        // collected, and the default Run with status -1 is returned.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    // Qt calls this before each test function and before each data row, so a DAT put in the folder
    // by one test can not verify an image in the next.
    void init()
    {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
    }
    void datsListsWhatIsFoundAndWhatIsNot();
    void verifyChecksAnImageOnDisk_data();
    void verifyChecksAnImageOnDisk();
    void aDumpOnlyADatKnowsIsVerifiedAndNamed();
};

void TestCliDat::datsListsWhatIsFoundAndWhatIsNot()
{
    Run r = cli({"dats"});
    QCOMPARE(r.status, 0);
    // An empty folder is not an error: the status is 0 and the one line says where DATs belong.
    QCOMPARE(r.out, QStringList{"No DATs in " + folder() + ": put DAT files (.dat, .xml or .zip) there, or name one with --dat."});

    const QByteArray rom = gbRom("QUEST");
    QVERIFY(writeFile(folder() + "/gb.xml", xmlDat("Nintendo - Game Boy", "20240101", {{"Quest (World) (Rev 1)", "Quest.gb", rom}})));
    QVERIFY(writeFile(folder() + "/broken.dat", "clrmamepro (\n\tname \"X\"\n\tversion 1\n(\n"));
    // 300u << 20 is 314572800 bytes, or 300 MiB. Only the size declared in the zip is that large,
    // the content is tiny, so the refusal has to come from the declared size.
    QVERIFY(writeFile(folder() + "/bomb.zip", withDeclaredSize(zipOf({{"x.dat", textDat("X", "1", {})}}), 300u << 20)));
    const QString mine = work.filePath("mine.dat");
    // The header's name says nothing of a console, so it has to come from the .sfc and .smc
    // extensions of the rows. The content, a Game Boy image, plays no part.
    QVERIFY(writeFile(mine, textDat("My dumps", "3", {{"A", "A.sfc", rom}, {"B", "B.smc", rom}})));
    r = cli({"dats", "--dat", mine});
    // The status is 1 although two DATs were read, because two others had to be skipped.
    QCOMPARE(r.status, 1);
    // The order is part of the check: DATs of the folder, then those named with --dat, then the
    // skipped files by name.
    QCOMPARE(r.out, QStringList({"DAT folder: " + folder(),
                                 "gb.xml: Nintendo - Game Boy (20240101); GB/GBC (by its header); 1 row",
                                 mine + ": My dumps (3); SFC/SNES (by its rows' file extensions); 2 rows",
                                 "Skipped: " + folder() + "/bomb.zip: refused: its DATs would unpack to 300 MiB, more than "
                                                          "the 256 MiB a DAT may hold",
                                 "Skipped: " + folder() + "/broken.dat, line 4: \"(\" where a name was expected"}));
    QVERIFY2(r.err.contains("2 of the DAT files could not be used"), qPrintable(r.err));
}

void TestCliDat::verifyChecksAnImageOnDisk_data()
{
    QTest::addColumn<QStringList>("args"); // @image: the image, @dat: a DAT outside the folder
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says"); // the last line of standard output, or what standard error holds
    const QByteArray rom = gbRom("QUEST");
    QByteArray changed = rom;
    // Flipping one bit always gives a different byte. The offset lies past the cartridge header at
    // 0x100 to 0x14F, so size and header stay the same and only the hashes can tell the images
    // apart.
    changed[0x1234] = char(changed[0x1234] ^ 0x10);
    QTest::newRow("a DAT named with --dat knows it") << QStringList{"verify", "@image", "--console", "gb", "--dat", "@dat"}
                                                      << rom << 0 << kVerified;
    QTest::newRow("one byte changed")
        << QStringList{"verify", "@image", "--console", "gb", "--dat", "@dat"} << changed << 1
        << "Verdict: not verified (not in the reference list; in no DAT).";
    // The verdict does not add "in no DAT" here: a Game Boy DAT is not counted as searched for a
    // gba image.
    QTest::newRow("the DAT is another console's") << QStringList{"verify", "@image", "--console", "gba", "--dat", "@dat"}
                                                   << rom << 1 << "Verdict: not verified (not in the reference list).";
    QTest::newRow("no FILE") << QStringList{"verify", "--console", "gb"} << rom << 2 << "verify takes one FILE";
    QTest::newRow("no console") << QStringList{"verify", "@image"} << rom << 2 << "--console is needed";
    QTest::newRow("a --dat that is not there") << QStringList{"verify", "@image", "--console", "gb", "--dat", "/nowhere.dat"}
                                                << rom << 2 << "--dat /nowhere.dat: no such file";
    QTest::newRow("a dump option") << QStringList{"verify", "@image", "--console", "gb", "--name-from-dat"} << rom << 2
                                   << "--name-from-dat belongs to dump, not verify";
    QTest::newRow("dats takes no dump option") << QStringList{"dats", "--report", "json"} << rom << 2
                                               << "--report belongs to dump, not dats";
    // The command line is well formed, so the status is 1 and not 2, but nothing is printed on
    // standard output. The test recognises this row by that.
    QTest::newRow("no such image") << QStringList{"verify", "/nowhere.gb", "--console", "gb"} << rom << 1
                                   << "/nowhere.gb: no such file";
}

void TestCliDat::verifyChecksAnImageOnDisk()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, image);
    QFETCH(int, status);
    QFETCH(QString, says);
    const QString path = work.filePath("old dump.gb"), dat = work.filePath("gb.zip");
    QVERIFY(writeFile(path, image));
    // The zip lies in work and not in the DAT folder, so only the rows that pass --dat can find
    // it. It is described from the unchanged image even when the row's image was altered.
    QVERIFY(writeFile(dat, zipOf({{"gb.dat", textDat("Nintendo - Game Boy", "20240101",
                                                      {{"Quest (World) (Rev 1)", "Quest (World) (Rev 1).gb", gbRom("QUEST")}})}})));
    // The rows are made before the paths are known, so the placeholders are filled in here.
    args.replaceInStrings("@image", path);
    args.replaceInStrings("@dat", dat);
    const Run r = cli(args);
    QCOMPARE(r.status, status);
    // Usage errors and runs without standard output are judged by the message on standard error;
    // the others by their first and last printed lines.
    if (status == 2 || r.out.isEmpty()) {
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        return;
    }
    QCOMPARE(r.out.first(), "Image: " + path + QString(" (%1 bytes)").arg(image.size()));
    QCOMPARE(r.out.last(), says);
}

// Three dumps of one simulated cartridge in a fixed order: the first keeps its output name, the
// second is renamed to the DAT's name, and the third finds that name taken.
void TestCliDat::aDumpOnlyADatKnowsIsVerifiedAndNamed()
{
    // The simulator is mounted through FUSE, so the test is skipped where that is not available.
    if (!SimMount::possible())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QByteArray rom = gbRom("QUEST");
    QVERIFY(writeFile(folder() + "/gb.dat", textDat("Nintendo - Game Boy", "20240101",
                                                    {{"Quest (World) (Rev 1)", "Quest (World) (Rev 1).gb", rom}})));
    QTemporaryDir mountDir;
    SimMount mount(kSim, mountDir.path(), "gb", rom);
    QVERIFY(mount.ready());

    const QString first = work.filePath("first.gb");
    Run r = cli({"dump", "--console", "gb", "--output", first, "--device", mount.dir(), "--report", "json"});
    QCOMPARE(r.status, 0);
    QCOMPARE(readAll(first), rom);
    // contains on a string list compares whole lines, so the verdict must match in full and not
    // just in part.
    QVERIFY2(r.out.contains(kVerified), qPrintable(r.out.join('\n')));
    QCOMPARE(r.out.last(), QString("The DAT names this image 'Quest (World) (Rev 1).gb': dump with --name-from-dat to "
                                   "save it under that name."));
    // With --report json the report stands beside the image, under the image's full name plus
    // ".json".
    const QJsonObject dat = QJsonDocument::fromJson(readAll(first + ".json")).object()["dat"].toObject();
    QCOMPARE(dat["game"].toString(), QString("Quest (World) (Rev 1)"));
    QCOMPARE(dat["file"].toString(), folder() + "/gb.dat");

    // Saved under the DAT's name in the output's folder, with its report.
    const QString named = work.filePath("Quest (World) (Rev 1).gb");
    r = cli({"dump", "--console", "gb", "--output", work.filePath("second.gb"), "--device", mount.dir(), "--name-from-dat"});
    QCOMPARE(r.status, 0);
    QCOMPARE(readAll(named), rom);
    // No --report is given this time and the report ends in .txt. It must have followed the image
    // to the new name, and nothing may be left at second.gb.
    QVERIFY(QFile::exists(named + ".txt") && !QFile::exists(work.filePath("second.gb")));
    QCOMPARE(r.out.mid(r.out.size() - 2), QStringList({"Renamed to the DAT's name: " + named,
                                                       "Dump report renamed: " + named + ".txt"}));

    // The name is taken now: the new image keeps the name it was saved under, nothing is replaced.
    QVERIFY(writeFile(named, "MINE"));
    r = cli({"dump", "--console", "gb", "--output", work.filePath("third.gb"), "--device", mount.dir(), "--name-from-dat"});
    // The status stays 0: the dump itself succeeded, and the rename that was not done is only told
    // on standard error.
    QCOMPARE(r.status, 0);
    QCOMPARE(readAll(named), QByteArray("MINE"));
    QCOMPARE(readAll(work.filePath("third.gb")), rom);
    QVERIFY2(r.err.contains("--name-from-dat: the image keeps its name, it was not renamed to 'Quest (World) (Rev 1).gb': "
                            "a file named 'Quest (World) (Rev 1).gb' is there already"),
             qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliDat)
#include "tst_cli_dat.moc"
