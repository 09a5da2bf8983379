// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-cli collection: the dumps on record as text and as JSON, the have-list of the verified
// ones, and what it says of a catalog it can not read or a list it can not save.

#include "drivers/collection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// The path of the program under test comes from the build as a macro; without that definition this
// does not compile.
const QString kCli = QStringLiteral(CARVEX_CLI_BINARY);

// What one run left behind. A status of -1 means that the program timed out or did not exit
// normally, so it can not pass for the 0, 1 or 2 that the tests expect.
struct Run {
    int status = -1;
    QString out, err;
};

// Runs the program to its end with XDG_DATA_HOME pointing at dataHome, which is how a test chooses
// the catalog: it is expected at carvex/collection.sqlite below that folder. The rest of the
// environment is passed on as it is.
Run cli(const QStringList &args, const QString &dataHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    p.setProcessEnvironment(env);
    p.start(kCli, args);
    Run r;
    // After a minute the child is killed and waited for again, so that it has ended before p is
    // destroyed. The Run goes back with its defaults: status -1 and no output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Builds a catalog entry without dumping anything. The hashes are one character repeated to the
// length of each kind, 8, 32, 40 and 64 hex digits, so a test can tell from the letter which entry
// a hash came from.
CollectionEntry dumped(const QString &console, const QString &title, const QString &verdict, const QString &game,
                       const QString &image, int daysAgo, char hash)
{
    CollectionEntry e;
    e.console = console;
    e.title = title;
    // 0x40000 is the 262144 bytes that the text listing is expected to print.
    e.size = 0x40000;
    e.verdict = verdict;
    e.listGame = game;
    e.imagePath = image;
    e.crc32 = QString(8, hash);
    e.md5 = QString(32, hash);
    e.sha1 = QString(40, hash);
    e.sha256 = QString(64, hash);
    // Counted back from now, so a larger daysAgo is an older dump: 2 sorts after 0 in a listing
    // that starts with the newest.
    e.dumpedAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return e;
}
} // namespace

// One catalog with three entries is written before the first test and then read by the listing,
// JSON and export tests through separate runs of the program. The refusal rows use it too, or a
// folder of their own under tmp. A test that changed the shared catalog would upset the counts and
// the order that the others expect.
class TestCliCollection : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString home, catalog, here;

private slots:
    // Qt calls this once, before the first test function. The entries go in oldest first, so the
    // order that the listings must show is the reverse of the order of adding.
    void initTestCase()
    {
        home = tmp.filePath("share");
        catalog = home + "/carvex/collection.sqlite";
        here = tmp.filePath("here.gb");
        // Only the presence of this file matters: it stays empty although its entry says 262144
        // bytes. It is the one image of the three that exists, so it is the one listed without
        // "(not found)".
        QVERIFY(QFile(here).open(QIODevice::WriteOnly));
        const Collection c(catalog);
        QVERIFY(c.add(dumped("gb", "HERE", "verified", "Here We Go (Japan)", here, 2, 'a')));
        // This entry has no game name from a list, so the listing must fall back to the title,
        // which carries an escape character. Its image path does not exist either.
        QVERIFY(c.add(dumped("md", "STRANGE\x1b[31m", "unverified", "", "/no/such/far.md", 1, 'b')));
        QVERIFY(c.add(dumped("gba", "AGAIN", "verified", "Again & Again (USA)", tmp.filePath("again.gba"), 0, 'c')));
    }
    void listsNewestFirst();
    void listsAsJson();
    void exportsTheVerifiedAsAHaveList();
    void saysWhatItCanNotDo_data();
    void saysWhatItCanNotDo();
};

void TestCliCollection::listsNewestFirst()
{
    const Run r = cli({"collection"}, home);
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One heading and three rows; the empty piece after the last newline was dropped by the split.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], "Collection: " + catalog + " (3 dumps, 2 verified)");
    // Matched with contains because the start of a row is not compared here.
    QVERIFY2(lines[1].contains("  gba  verified       262144 bytes  Again & Again (USA)  " + tmp.filePath("again.gba") +
                               " (not found)"),
             qPrintable(lines[1]));
    // Nothing from a catalog steers the terminal; a row of another computer's still lists.
    QVERIFY2(lines[2].contains("  md   unverified     262144 bytes  STRANGE?[31m  /no/such/far.md (not found)"),
             qPrintable(lines[2]));
    // endsWith also proves that nothing follows the path: a "(not found)" after an image that
    // exists would fail here.
    QVERIFY2(lines[3].endsWith("  gb   verified       262144 bytes  Here We Go (Japan)  " + here), qPrintable(lines[3]));
    QVERIFY(r.err.isEmpty());
}

void TestCliCollection::listsAsJson()
{
    const Run r = cli({"collection", "--json"}, home);
    QCOMPARE(r.status, 0);
    QJsonParseError error;
    const QJsonObject all = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(all["catalog"].toString(), catalog);
    const QJsonArray dumps = all["dumps"].toArray();
    QCOMPARE(dumps.size(), 3);
    // The array has the order of the text listing, so index 0 is today's gba dump and index 2 the
    // gb dump of two days ago.
    const QJsonObject first = dumps[0].toObject(), last = dumps[2].toObject();
    QCOMPARE(first["console"].toString(), QString("gba"));
    QCOMPARE(first["hashes"].toObject()["sha256"].toString(), QString(64, 'c'));
    QCOMPARE(first["imageExists"].toBool(), false);
    QCOMPARE(last["verification"].toObject()["listGame"].toString(), QString("Here We Go (Japan)"));
    QCOMPARE(last["image"].toString(), here);
    QCOMPARE(last["imageExists"].toBool(), true);
    QCOMPARE(dumps[1].toObject()["title"].toString(), QString("STRANGE\x1b[31m")); // JSON escapes it
}

void TestCliCollection::exportsTheVerifiedAsAHaveList()
{
    const QString dat = tmp.filePath("have.dat");
    QFile old(dat);
    // The target already holds other content, so the export has to replace it. Anything left of
    // the old text would break the XML parse below.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older list") > 0);
    old.close();
    const Run r = cli({"collection", "--export-dat", dat}, home);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, "Have-list of 2 verified cartridges saved: " + dat + "\n");
    QFile f(dat);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList games;
    // Collects the name and SHA-1 of each rom element. The reader resolves entities, so the "&" in
    // the first title comes back as itself only if the export escaped it; written raw, it would
    // end in hasError().
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rom"))
            games << xml.attributes().value("name").toString() + " " + xml.attributes().value("sha1").toString();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The file names are the game names with the console's extension, newest first. The unverified
    // md entry must be absent.
    QCOMPARE(games, (QStringList{"Again & Again (USA).gba " + QString(40, 'c'), "Here We Go (Japan).gb " + QString(40, 'a')}));
}

// An args list, the data folder to run it in, the exit status and a part of the message. In these
// rows 1 stands for work that failed and 2 for a command line that was refused. An empty "said"
// marks the row that succeeds and is checked on standard output instead.
void TestCliCollection::saysWhatItCanNotDo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("dataHome"); // "damaged": a catalog that is not one
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("no catalog yet") << QStringList{"collection"} << "empty" << 0 << "";
    QTest::newRow("a damaged catalog") << QStringList{"collection"} << "damaged" << 1
                                       << "can not be read: file is not a database";
    QTest::newRow("a have-list that can not be saved")
        << QStringList{"collection", "--export-dat", "/no/such/folder/have.dat"} << "share" << 1
        << "carvex-cli: the have-list could not be saved to /no/such/folder/have.dat: ";
    QTest::newRow("a folder for the have-list") << QStringList{"collection", "--export-dat", "/tmp"} << "share" << 2
                                                << "carvex-cli: --export-dat /tmp is a folder: name the file";
    QTest::newRow("--json and --export-dat") << QStringList{"collection", "--json", "--export-dat", "x.dat"} << "share"
                                             << 2 << "say one";
    QTest::newRow("a dump's option") << QStringList{"collection", "--console", "gb"} << "share" << 2
                                     << "carvex-cli: --console belongs to info or dump, not collection";
    QTest::newRow("the collection's option to info") << QStringList{"info", "--console", "gb", "--json"} << "share" << 2
                                                     << "carvex-cli: --json belongs to collection, not info";
}

void TestCliCollection::saysWhatItCanNotDo()
{
    QFETCH(QStringList, args);
    QFETCH(QString, dataHome);
    QFETCH(int, status);
    QFETCH(QString, said);
    QString folder = home;
    // "share" is the catalog from initTestCase. Other names become a folder under tmp, and "empty"
    // is deliberately not created, so the program meets a data home that does not exist.
    if (dataHome != "share") {
        folder = tmp.filePath(dataHome);
        if (dataHome == "damaged") {
            QVERIFY(QDir().mkpath(folder + "/carvex"));
            QFile f(folder + "/carvex/collection.sqlite");
            // An SQLite file starts with a fixed header text; 4096 question marks do not have it,
            // so opening the file as a database fails.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, '?')) == 4096);
        }
    }
    const Run r = cli(args, folder);
    QCOMPARE(r.status, status);
    if (said.isEmpty()) {
        QCOMPARE(r.out, "Collection: " + folder + "/carvex/collection.sqlite (no dumps on record)\n");
        QVERIFY(!QFile::exists(folder + "/carvex/collection.sqlite")); // listing makes no catalog
    } else {
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
    }
}

QTEST_GUILESS_MAIN(TestCliCollection)
#include "tst_cli_collection.moc"
