// SPDX-License-Identifier: GPL-3.0-or-later
// The collection: every saved dump goes on record in the user's catalog with its hashes and
// verdict, a catalog that can not be written never costs a dump, a catalog of the first layout
// is brought up to date, the have-list of the verified dumps is well-formed Logiqx XML, and a
// cartridge dumped before is recognised.

#include "fixtures.h"
#include "harness.h"

#include "drivers/collection.h"
#include "drivers/dat.h"
#include "drivers/havelist.h"
#include "drivers/md/md.h"
#include "sim/testroms.h"
#include "tests/datfixtures.h"
#include "tests/device/smalldisk.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/mount.h>

#include <optional>
#include <thread>

namespace {
// Runs whole dumps and identify runs against simulated Mega Drive cartridges, then checks what
// they left behind: catalog rows, image and report files, and log lines. A test that uses the
// catalog calls freshDataHome first, because the catalog's path follows from XDG_DATA_HOME and
// each Collection made afterwards opens that test's own file. Where real dumps are not needed,
// entry() makes rows by hand. Faults and old layouts are set up directly in the file, through
// separate SQLite connections or plain writes.
const char kGame[] = "Sample Quest (Europe)";

// A Mega Drive cartridge with a header of its own (its name and serial), patterned by `seed`.
QByteArray mdCartridge(quint32 seed, const std::string &name = "RECALL QUEST")
{
    // The header is written over the pattern, so two cartridges can share a name and still differ
    // in their bytes and hashes through `seed`.
    std::vector<std::uint8_t> rom = sim::testrom::patterned(0x40000, seed);
    sim::testrom::put_md_header(rom, name, "GM 00000001-00");
    return QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
}

QString hashOf(const QByteArray &b, QCryptographicHash::Algorithm a)
{
    // toHex() gives lower-case digits, the form in which the catalog's hashes are compared.
    return QString::fromLatin1(QCryptographicHash::hash(b, a).toHex());
}

// The reference list's row for `rom`: a listed dump verifies.
struct Listing {
    // Must stay declared before `row`: members are initialised in the order of declaration, and
    // `row` is built from this text.
    QByteArray sha;
    ReferenceRecord row;
    explicit Listing(const QByteArray &rom)
        : sha(QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex()),
          row{kConsoleMd, crcOf(rom), sha.constData(), std::uint32_t(rom.size()), kGame, "1993", "Velko"}
    {
    }
};

// Dumps `rom` from a fresh simulated reader to `path`, verified against `listing` if given.
WorkerRun dump(const QByteArray &rom, const QString &path, const Listing *listing = nullptr)
{
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    mdThreadDump worker;
    // A pointer and a count: one row, or an empty list when no listing is given. The pointer leads
    // into the caller's Listing, which has to live until the run ends; runWorker waits for that.
    worker.references = {listing ? &listing->row : nullptr, listing ? 1u : 0u};
    worker.fileName = path;
    worker.romSize = rom.size();
    return runWorker(worker);
}

WorkerRun identify(const QByteArray &rom)
{
    // The reader is declared before the worker, so it is still there while the worker runs and is
    // destroyed after it.
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, {rom.begin(), rom.end()}});
    mdThreadInfo worker;
    return runWorker(worker);
}

QStringList linesStarting(const QStringList &log, const QString &start)
{
    // Keeps the order of the log and any repeats, so callers can also check that a line was said
    // just once.
    QStringList out;
    for (const QString &line : log)
        if (line.startsWith(start))
            out << line;
    return out;
}

// The catalog's layout as the first version of the program made it.
const char kFirstLayout[] =
    "CREATE TABLE dumps (id INTEGER PRIMARY KEY, dumped_at TEXT NOT NULL, console TEXT NOT NULL,"
    " title TEXT NOT NULL DEFAULT '', code TEXT NOT NULL DEFAULT '', header TEXT NOT NULL DEFAULT '[]',"
    " size INTEGER NOT NULL, size_read INTEGER NOT NULL DEFAULT 0, size_evidence TEXT NOT NULL DEFAULT '',"
    " size_claims TEXT NOT NULL DEFAULT '', mapper TEXT NOT NULL DEFAULT '', crc32 TEXT NOT NULL,"
    " md5 TEXT NOT NULL, sha1 TEXT NOT NULL, sha256 TEXT NOT NULL, verdict TEXT NOT NULL,"
    " verdict_text TEXT NOT NULL DEFAULT '', reference_verdict TEXT NOT NULL DEFAULT '',"
    " checksum_verdict TEXT NOT NULL DEFAULT '', list_game TEXT NOT NULL DEFAULT '',"
    " read_twice INTEGER NOT NULL DEFAULT 0, second_read TEXT NOT NULL DEFAULT '',"
    " reread_chunks TEXT NOT NULL DEFAULT '', reader_label TEXT NOT NULL DEFAULT '',"
    " reader_firmware TEXT NOT NULL DEFAULT '', image_path TEXT NOT NULL, report_path TEXT NOT NULL DEFAULT '',"
    " program TEXT NOT NULL DEFAULT '')";

// Runs SQL on `path` through a connection of the test's own, as another program would.
bool runSql(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        // The inner block ends the life of `db` and `q` before the connection is removed below.
        // The name "test" can be used again on the next call because it is removed each time.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // The first statement that fails stops the rest, since `ok` is tested before exec is
        // called.
        for (const QString &s : statements)
            ok = ok && q.exec(s);
    }
    // Qt wants no database or query object left on a connection when it is removed; it warns
    // otherwise, and the queries left over stop working.
    QSqlDatabase::removeDatabase("test");
    return ok;
}

// Makes a row without a dump. The other hashes are cut from `sha1`, so they are recognisable but
// belong to no real data: forty "c" give the CRC "cccccccc" and a SHA-256 of 40 + 24 = 64 digits.
// A short `sha1` such as "00" simply gives short values.
CollectionEntry entry(const QString &console, const QString &sha1, const QString &verdict, const QString &game,
                      const QString &image, const QDateTime &when)
{
    CollectionEntry e;
    e.console = console;
    e.sha1 = sha1;
    e.crc32 = sha1.left(8);
    e.md5 = sha1.left(32);
    e.sha256 = sha1 + sha1.left(24);
    e.size = 0x40000;
    e.verdict = verdict;
    e.listGame = game;
    e.imagePath = image;
    e.dumpedAt = when;
    return e;
}
} // namespace

// The tests share one temporary folder for their images, so file names must differ between tests
// and between data rows.
class TestCollection : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Counted up before use, so each call gets a folder of its own: data-1, data-2 and so on.
    int folders = 0;

    // A data folder of the test's own for what follows: the catalog goes there.
    QString freshDataHome()
    {
        const QString dir = tmp.filePath(QString("data-%1").arg(++folders));
        // Makes the data folder but not the "carvex" folder in it. A test that writes the catalog
        // file by hand has to make that one first, and the "folder" fault puts a file in its
        // place.
        QDir().mkpath(dir);
        // Holds for the whole process, worker threads included, until the next call.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir));
        return dir + "/carvex/collection.sqlite";
    }

private slots:
    void twoDumpsGiveTwoRows();
    void aDumpOnlyAUsersDatKnowsIsOnRecordWithItsGame();
    void aCatalogThatCanNotBeWrittenCostsNoDump_data();
    void aCatalogThatCanNotBeWrittenCostsNoDump();
    void theFirstLayoutIsBroughtUpToDate();
    void rowsComeAndGoButFilesStay();
    void twoWritersAtOnce();
    void theHaveListHoldsEachVerifiedCartridgeOnce();
    void anEarlierDumpIsRecalled_data();
    void anEarlierDumpIsRecalled();
};

void TestCollection::twoDumpsGiveTwoRows()
{
    const QString catalog = freshDataHome();
    QCOMPARE(Collection::defaultPath(), catalog);
    const QByteArray listed = mdCartridge(1), unlisted = pattern(0x40000, 2);
    const Listing listing(listed);
    const QString first = tmp.filePath("listed.md"), second = tmp.filePath("unlisted.md");
    // A run reports its end through one error code: 1 here for a dump that was saved, 0 below for
    // one that was not.
    QCOMPARE(dump(listed, first, &listing).errors, QVector<int>{1});
    QCOMPARE(dump(unlisted, second).errors, QVector<int>{1});
    // A dump that saves nothing (no cartridge answered) puts nothing on record.
    QCOMPARE(dump(QByteArray(0x40000, char(0xFF)), tmp.filePath("blank.md")).errors, QVector<int>{0});

    QVector<CollectionEntry> rows;
    QVERIFY(Collection().entries(rows));
    QCOMPARE(rows.size(), 2);
    // A catalog made by the dumps themselves has the current layout from the start.
    QCOMPARE(Collection().version(), Collection::kVersion);
    // The unlisted cartridge is read twice by itself: two reads that agree make it consistent,
    // never verified.
    const struct {
        // The rows come back newest first, so the second dump stands at index 0.
        QByteArray rom;
        QString path, verdict, game;
    } expected[] = {{unlisted, second, "consistent", ""}, {listed, first, "verified", kGame}}; // newest first
    for (int i = 0; i < 2; ++i) {
        const CollectionEntry &e = rows[i];
        const auto &x = expected[i];
        QCOMPARE(e.imagePath, x.path);
        QCOMPARE(fileBytes(e.imagePath), x.rom);
        QCOMPARE(e.reportPath, x.path + ".txt");
        QCOMPARE(e.console, QString("md"));
        QCOMPARE(e.size, qint64(x.rom.size()));
        // Padded to eight digits, so a CRC of 0x12ab would be stored as "000012ab".
        QCOMPARE(e.crc32, QString("%1").arg(crcOf(x.rom), 8, 16, QChar('0')));
        QCOMPARE(e.md5, hashOf(x.rom, QCryptographicHash::Md5));
        QCOMPARE(e.sha1, hashOf(x.rom, QCryptographicHash::Sha1));
        QCOMPARE(e.sha256, hashOf(x.rom, QCryptographicHash::Sha256));
        QCOMPARE(e.verdict, x.verdict);
        QCOMPARE(e.listGame, x.game);
        QCOMPARE(e.readerLabel, QString("CARVEX"));
        QCOMPARE(e.readerFirmware, QString("GEN_PCB02_FW310"));
        QVERIFY(!e.sizeEvidence.isEmpty());
        // The clock has moved on since the dump, so the time only has to lie within ten minutes of
        // now, either way.
        QVERIFY(qAbs(e.dumpedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }
    QCOMPARE(rows[1].title, QString("RECALL QUEST"));
    QCOMPARE(rows[1].code, QString("GM 00000001-00"));
    QVERIFY(rows[1].verdictText.startsWith("verified against the reference list"));
    QCOMPARE(rows[0].verdictText, QString("consistent: two reads agree"));
    QVERIFY(rows[0].title.isEmpty()); // the plain pattern has no header
    // A later dump also gets the higher id, in line with the order by time.
    QVERIFY(rows[0].id > rows[1].id);
}

void TestCollection::aDumpOnlyAUsersDatKnowsIsOnRecordWithItsGame()
{
    const QString catalog = freshDataHome();
    const QByteArray rom = mdCartridge(7, "DAT QUEST");
    const QString game = "Dat Quest (Japan) (Rev 1)";
    QDir().mkpath(dat_folder());
    // The DAT has to be in place before the dump starts, because the verdict is reached during the
    // run.
    QVERIFY(datfixture::writeFile(dat_folder() + "/md.dat",
                                  datfixture::xmlDat("Sega - Mega Drive - Genesis", "20261201",
                                                     {datfixture::Row(game, game + ".md", rom)})));
    const QString path = tmp.filePath("dat-known.md");
    // No listing is passed, so the worker's reference list is empty and the "verified" below can
    // only come from the DAT.
    QCOMPARE(dump(rom, path).errors, QVector<int>{1});

    QVector<CollectionEntry> rows;
    QVERIFY(Collection().entries(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].verdict, QString("verified"));
    QCOMPARE(rows[0].datGame, game);
    // The DAT's own name with its version in brackets, so a row tells which edition knew the dump.
    QCOMPARE(rows[0].datName, QString("Sega - Mega Drive - Genesis (20261201)"));
    QVERIFY(rows[0].datFile.endsWith("md.dat"));
    // With no name from the reference list, the game's name comes from the DAT.
    QCOMPARE(rows[0].gameName(), game);
    // The have-list names the cartridge as the DAT does.
    QVERIFY(have_list(rows, QDateTime::currentDateTimeUtc()).contains(datfixture::escaped(game)));
}

void TestCollection::aCatalogThatCanNotBeWrittenCostsNoDump_data()
{
    QTest::addColumn<QString>("fault");
    // Only a part of the reason, looked for inside the line; that is why the text for the newer
    // program can stop in the middle of its bracket.
    QTest::addColumn<QString>("why"); // what the log line gives as the reason
    QTest::newRow("damaged") << "damaged" << "file is not a database";
    QTest::newRow("made by a newer program") << "newer" << "a newer version of the program made it (layout 99";
    QTest::newRow("locked by another program") << "locked" << "database is locked";
    QTest::newRow("a file where its folder goes") << "folder" << "its folder";
    QTest::newRow("read-only disk") << "read-only" << "it is read-only";
    QTest::newRow("full disk") << "full" << "the disk is full";
}

// Sets up one fault, dumps a good cartridge, and expects the image and its report to be saved as
// usual, with a single log line on the catalog. The order matters: the fault is made first, the
// catalog's bytes are noted next, and only then does the dump run.
void TestCollection::aCatalogThatCanNotBeWrittenCostsNoDump()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    const QString catalog = freshDataHome();
    const QString folder = QFileInfo(catalog).absolutePath();
    // Stays empty for the faults that need no disk, and otherwise lives to the end of the test,
    // past the last look at the log.
    std::optional<SmallDisk> disk;
    if (fault == "read-only" || fault == "full") {
        disk.emplace(folder, fault == "full" ? 128 : 1024);
        if (!disk->mounted())
            QSKIP("A small tmpfs can not be mounted here: the read-only and full cases need one.");
        // The catalog is made while the disk still takes writes. The dump then meets an existing
        // catalog it can not add to, rather than one it can not create.
        QVERIFY(Collection().add(entry("md", "00", "unverified", "", "/elsewhere/x.md", QDateTime::currentDateTimeUtc())));
        // A remount sets the mount's flags anew, so the three flags besides read-only are given
        // again; left out, they would be dropped.
        if (fault == "read-only")
            QVERIFY(::mount("carvex-test", QFile::encodeName(folder).constData(), "tmpfs",
                            MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0);
        else {
            QFile fill(folder + "/fill");
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // QFile buffers what it is given, so write() alone can succeed on a full disk. The
            // flush in each round sends the block out, and the loop ends when that fails.
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
    } else if (fault == "damaged") {
        QVERIFY(QDir().mkpath(folder));
        QFile f(catalog);
        // Two pages of question marks lack the header SQLite looks for, so it refuses the file as
        // no database.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(8192, '?')) == 8192);
    } else if (fault == "newer" || fault == "locked") {
        // Both faults start from a sound catalog: one then gets a layout number above the
        // program's own, the other is locked further down.
        QVERIFY(Collection().add(entry("md", "00", "unverified", "", "/elsewhere/x.md", QDateTime::currentDateTimeUtc())));
        if (fault == "newer")
            QVERIFY(runSql(catalog, {"PRAGMA user_version = 99"}));
    } else if (fault == "folder") {
        // With a plain file at the folder's path, the folder can not be made and there is no place
        // for the catalog.
        QVERIFY(writeEarlierDump(folder)); // a file named "carvex"
    }
    // In the "folder" case there is no catalog to compare, so the file that stands in the folder's
    // place is noted instead.
    const QByteArray before = fileBytes(fault == "folder" ? folder : catalog);

    // Another program holds the catalog for itself for longer than a write waits.
    std::optional<QSqlDatabase> other;
    if (fault == "locked") {
        other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other->setDatabaseName(catalog);
        QVERIFY(other->open());
        // The transaction belongs to the connection, not to this short-lived query, so the lock
        // holds until the ROLLBACK after the dump.
        QVERIFY(QSqlQuery(*other).exec("BEGIN EXCLUSIVE"));
    }
    const QByteArray rom = mdCartridge(3);
    const QString image = tmp.filePath(QString("kept-%1.md").arg(fault));
    const WorkerRun run = dump(rom, image);
    // Done before the checks, because a failed check leaves the test at once and would leave the
    // lock and the connection behind. The optional is emptied before the removal so that no object
    // still refers to the connection.
    if (other) {
        QSqlQuery(*other).exec("ROLLBACK");
        other->close();
        other.reset();
        QSqlDatabase::removeDatabase("other");
    }

    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(fileBytes(image), rom);
    QVERIFY(run.logged("Dump report saved: " + image + ".txt"));
    const QStringList said = linesStarting(run.log, "The collection catalog ");
    // Said once per dump: a second line on the same trouble would fail here.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith("The collection catalog " + catalog + " could not be written (") &&
                 said[0].contains(why) &&
                 said[0].endsWith("): the dump is saved, but it is not on record."),
             qPrintable(said[0]));
    // What was there stays as it was: a damaged catalog is nobody's to throw away.
    if (fault == "damaged" || fault == "newer" || fault == "folder")
        QCOMPARE(fileBytes(fault == "folder" ? folder : catalog), before);
}

void TestCollection::theFirstLayoutIsBroughtUpToDate()
{
    const QString catalog = freshDataHome();
    QVERIFY(QDir().mkpath(QFileInfo(catalog).absolutePath()));
    // Builds a catalog by hand with layout number 1. This table has no columns for the DAT's file,
    // name and game, which the program's present layout adds.
    QVERIFY(runSql(catalog, {kFirstLayout,
                             "INSERT INTO dumps (dumped_at, console, title, size, crc32, md5, sha1, sha256, verdict,"
                             " list_game, image_path) VALUES ('2024-03-01T10:00:00.000Z', 'gb', 'OLD ONE', 32768,"
                             " 'aabbccdd', 'm', 's', 'x', 'verified', 'Old One (Japan)', '/old/one.gb')",
                             "PRAGMA user_version = 1"}));
    const Collection c;
    // Making a Collection does not change the file; the number is still the old one.
    QCOMPARE(c.version(), 1);
    // Read as it stands: what the first layout lacks is empty, and reading changes nothing.
    QVector<CollectionEntry> rows;
    QVERIFY(c.entries(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].title, QString("OLD ONE"));
    QCOMPARE(rows[0].gameName(), QString("Old One (Japan)"));
    // The stored text ends in Z and is read back as UTC, not as local time.
    QCOMPARE(rows[0].dumpedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(c.version(), 1);

    // The first write brings it up to this layout, and keeps what it held.
    CollectionEntry e = entry("gb", "1234", "verified", "", "/new/one.gb", QDateTime::currentDateTimeUtc());
    // These three fields have no column in the first layout, so the row can only be kept in full
    // if the table is extended before the insert.
    e.datFile = "/dats/gb.dat";
    e.datName = "Game Boy";
    e.datGame = "New One (World)";
    QVERIFY(c.add(e));
    // add() is what changes the layout. The two calls of entries() before it left the number at 1.
    QCOMPARE(c.version(), Collection::kVersion);
    QVERIFY(c.entries(rows));
    QCOMPARE(rows.size(), 2);
    // The new row is dated now and the old one 2024, so newest first puts the new one at index 0.
    QCOMPARE(rows[0].datGame, QString("New One (World)"));
    QCOMPARE(rows[0].datFile, QString("/dats/gb.dat"));
    QCOMPARE(rows[0].gameName(), QString("New One (World)"));
    QCOMPARE(rows[1].title, QString("OLD ONE"));
    QCOMPARE(rows[1].crc32, QString("aabbccdd"));
    QVERIFY(rows[1].datGame.isEmpty());
    QVector<CollectionEntry> found;
    // The row's listGame is empty, so the search by name has to look at the DAT's game as well.
    QVERIFY(c.dumpsNamed("gb", "New One (World)", found));
    QCOMPARE(found.size(), 1);
}

void TestCollection::rowsComeAndGoButFilesStay()
{
    freshDataHome();
    const QByteArray rom = mdCartridge(4);
    const QString image = tmp.filePath("stays.md");
    QCOMPARE(dump(rom, image).errors, QVector<int>{1});
    const Collection c;
    // A row of another computer's: its image is not here, and it lists all the same.
    QVERIFY(c.add(entry("gba", "ab", "verified", "Far Away (USA)", "/no/such/folder/far.gba",
                        QDateTime::currentDateTimeUtc().addDays(-1))));
    QVector<CollectionEntry> rows;
    QVERIFY(c.entries(rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].imagePath, QString("/no/such/folder/far.gba"));

    // Removes the real dump's row: the row made by hand is dated a day earlier and so stands
    // second.
    QVERIFY(c.remove(rows[0].id));
    QVERIFY(c.entries(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].gameName(), QString("Far Away (USA)"));
    // Removing a row touches the catalog only; the image still has its bytes, and the report
    // beside it is still there.
    QCOMPARE(fileBytes(image), rom);
    QVERIFY(QFile::exists(image + ".txt"));
}

// The window and carvex-cli write at once: each waits for the other, nothing is lost.
void TestCollection::twoWritersAtOnce()
{
    freshDataHome();
    const int each = 20;
    std::atomic<int> failed{0};
    // Runs on two threads, so failures are counted in an atomic and checked on the main thread
    // later. `each` needs no capture because it is a constant known at compile time.
    auto writer = [&failed](const QString &console) {
        // Made inside the thread, so the writers share no Collection object and meet only in the
        // file.
        const Collection c;
        for (int i = 0; i < each; ++i)
            if (!c.add(entry(console, QString::number(i), "unverified", "", "/x", QDateTime::currentDateTimeUtc())))
                ++failed;
    };
    std::thread a(writer, QString("gb")), b(writer, QString("gba"));
    QVector<CollectionEntry> rows;
    // Ends at 2 * 20 = 40 rows. A failed write also ends it, since the count could then not reach
    // 40 and the loop would go on for ever.
    while (rows.size() < 2 * each && !failed) // reading while they write
        QVERIFY(Collection().entries(rows));
    a.join();
    b.join();
    QCOMPARE(failed.load(), 0);
    QVERIFY(Collection().entries(rows));
    // Exactly 40 rows once both writers have finished: none lost, none written twice.
    QCOMPARE(rows.size(), 2 * each);
}

void TestCollection::theHaveListHoldsEachVerifiedCartridgeOnce()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString sha = QString(40, 'a'), other = QString(40, 'b'), third = QString(40, 'c');
    // Four rows but two games: the first two share a SHA-1 and become one entry under the newer
    // name, and the unverified one is left out.
    const QVector<CollectionEntry> dumps = {
        entry("gb", sha, "verified", "Tom & Jerry <\"Deluxe\"> / Rev 1", "/d/tj.gb", now),
        entry("gb", sha, "verified", "Tom & Jerry (older name)", "/d/tj-again.gb", now.addDays(-1)), // the same cartridge
        entry("md", other, "unverified", "", "/d/unknown.md", now),
        entry("gba", third, "verified", "Tom & Jerry <\"Deluxe\"> / Rev 1", "/d/tj.gba", now), // another cartridge, same name
    };
    int games = 0;
    const QByteArray xml = have_list(dumps, now, &games);
    QCOMPARE(games, 2);

    // A real XML reader undoes the escaping of &, < and quotes, so the names below are compared as
    // a program that loads the list would see them.
    QXmlStreamReader r(xml);
    QStringList names, roms;
    QVector<QXmlStreamAttributes> attributes;
    bool doctype = false;
    // atEnd() also becomes true on a parse error, so the check after the loop is needed to tell a
    // complete read from a broken one.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isDTD())
            doctype = r.text().contains(QLatin1String("-//Logiqx//DTD ROM Management Datafile//EN"));
        if (r.isStartElement() && r.name() == QLatin1String("game"))
            names << r.attributes().value("name").toString();
        if (r.isStartElement() && r.name() == QLatin1String("rom")) {
            roms << r.attributes().value("name").toString();
            attributes << r.attributes();
        }
    }
    QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
    QVERIFY(doctype);
    const QString name = "Tom & Jerry <\"Deluxe\"> - Rev 1"; // no path separator in a file's name
    // Two different cartridges share this name, and names in the list must differ. The second gets
    // eight hash digits added, here the "cccccccc" that entry() cut from forty "c"; the first
    // keeps the plain name.
    QCOMPARE(names, (QStringList{name, name + " [cccccccc]"}));
    QCOMPARE(roms, (QStringList{name + ".gb", name + " [cccccccc].gba"}));
    // The size is written in decimal: 0x40000 is "262144".
    QCOMPARE(attributes[0].value("size").toString(), QString::number(0x40000));
    QCOMPARE(attributes[0].value("crc").toString(), sha.left(8));
    QCOMPARE(attributes[0].value("md5").toString(), sha.left(32));
    QCOMPARE(attributes[0].value("sha1").toString(), sha);
    QCOMPARE(attributes[0].value("sha256").toString(), sha + sha.left(24));

    // Saved whole or not at all.
    QString why;
    QVERIFY(save_have_list(dumps, tmp.filePath("have.dat"), why));
    QCOMPARE(fileBytes(tmp.filePath("have.dat")).count("<game "), 2);
    // A missing folder is not created: the save fails and gives its reason in `why`.
    QVERIFY(!save_have_list(dumps, tmp.filePath("no/such/folder/have.dat"), why));
    QVERIFY(!why.isEmpty());
}

void TestCollection::anEarlierDumpIsRecalled_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("verdict"); // what the line says of the earlier dump
    QTest::newRow("verified") << true << QString(": verified as ") + kGame;
    QTest::newRow("not in the list") << false << QString(": not verified, but the cartridge's own checksums agreed");
}

void TestCollection::anEarlierDumpIsRecalled()
{
    QFETCH(bool, listed);
    QFETCH(QString, verdict);
    // Needed for each data row, as both dump the same cartridge: the second row would otherwise
    // find the first row's dump at its opening check.
    freshDataHome();
    const QByteArray rom = mdCartridge(5);
    const Listing listing(rom);
    // The verdict is escaped because the game's name holds brackets, which would otherwise form a
    // group and not match themselves. The anchors make it match the whole line, not just a part.
    const QRegularExpression line("^Dumped on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d" + QRegularExpression::escape(verdict) + "$");

    // Nothing on record yet: nothing to recall.
    QVERIFY(linesStarting(identify(rom).log, "Dumped on").isEmpty());
    const WorkerRun first = dump(rom, tmp.filePath(QString("first-%1.md").arg(listed)), listed ? &listing : nullptr);
    // The run's own new row must not count as an earlier dump.
    QVERIFY(linesStarting(first.log, "Dumped on").isEmpty());
    // Another cartridge of another name is not this one.
    QVERIFY(linesStarting(identify(mdCartridge(6, "OTHER QUEST")).log, "Dumped on").isEmpty());

    // Info, by the cartridge's identification.
    const WorkerRun info = identify(rom);
    // Identify has not read the whole ROM, so the cartridge is recognised by what its header says,
    // such as this name.
    QCOMPARE(info.identification.name, QString("RECALL QUEST"));
    const QStringList recalled = linesStarting(info.log, "Dumped on");
    QCOMPARE(recalled.size(), 1);
    QVERIFY2(line.match(recalled[0]).hasMatch(), qPrintable(recalled[0]));

    // After the next dump, by its hashes.
    const QString again = tmp.filePath(QString("again-%1.md").arg(listed));
    // The same bytes under another file name, so the match can not come from the image's path.
    const WorkerRun second = dump(rom, again, listed ? &listing : nullptr);
    QCOMPARE(second.errors, QVector<int>{1});
    const int report = second.log.indexOf("Dump report saved: " + again + ".txt");
    // indexOf gives -1 for a missing line, and -1 + 1 would make the next check look at the first
    // line of the log.
    QVERIFY(report > 0);
    // The recall has to follow the report line directly. If the log ends there, value() gives an
    // empty string, which fails the match without reading past the end.
    QVERIFY2(line.match(second.log.value(report + 1)).hasMatch(), qPrintable(second.log.join('\n')));
}

QTEST_GUILESS_MAIN(TestCollection)
#include "tst_collection.moc"
