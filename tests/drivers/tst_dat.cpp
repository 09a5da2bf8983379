// SPDX-License-Identifier: GPL-3.0-or-later
// The user's DAT files: both formats read alike, plain or zipped; a broken file says where and is
// skipped while the others work; a zip bomb is refused; a row is found by its hashes and
// confirmed by every hash it carries; and a dump that only a user's DAT knows ends verified with
// the DAT's game name, its size decided by that DAT where nothing else can.

#include "fixtures.h"
#include "harness.h"
#include "tests/datfixtures.h"

#include "drivers/dat.h"
#include "drivers/datrename.h"
#include "drivers/digest.h"
#include "drivers/sfc/sfc.h"
#include "drivers/md/md.h"
#include "sim/reader.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace datfixture;

namespace {

// Feeds the image to the digest in a single add() and returns the hashes in the form match_dats()
// takes next to the size.
ImageHashes hashesOf(const QByteArray &image)
{
    ImageDigest d;
    d.add(reinterpret_cast<const std::uint8_t *>(image.constData()), std::size_t(image.size()));
    return d.result();
}

// `image` with one bit of the byte at `at` changed.
QByteArray flipped(QByteArray image, int at)
{
    // The array came by value, so a shared constant such as kGood keeps its bytes. XOR with 0x01
    // leaves the length alone, so a flipped image still agrees with its row in size and differs
    // only in its hashes.
    image[at] = char(image[at] ^ 0x01);
    return image;
}

// The result is dereferenced at once, so the name has to be a short name that console_by_name()
// knows, such as "gb" or "md".
int code(const char *name) { return console_by_name(QLatin1String(name))->code; }

// The three images the DATs below know, and one nobody knows.
const QByteArray kGood = pattern(0x8000, 71);
// All four images ask for the same 0x8000 bytes (32 KiB) and differ in the second argument, so a
// row can't be picked by size alone: the hashes have to tell them apart.
const QByteArray kBad = pattern(0x8000, 72);
const QByteArray kNoSha1 = pattern(0x8000, 73);
const QByteArray kCrcOnly = pattern(0x8000, 74);

// The rows most tests put in their DATs. The order matters: bothFormatsGiveTheSameRows() compares
// by index, and aBrokenDatLeavesTheOthersWorking() takes the first row alone and expects it to be
// kGood.
QVector<Row> knownRows()
{
    Row crcOnly{"Crc Only (World)", "Crc Only (World).gb", kCrcOnly};
    // With these flags off the fixture leaves the hashes out of the DAT, so only the size and the
    // CRC-32 remain to identify this image.
    crcOnly.md5 = crcOnly.sha1 = crcOnly.sha256 = false;
    Row noSha1{"No Sha (Japan)", "No Sha (Japan).gb", kNoSha1};
    // The MD5 stays, so a match on this row must list exactly CRC-32 and MD5 as confirmed.
    noSha1.sha1 = noSha1.sha256 = false;
    return {{"Good Game (World) (Rev 1)", "Good Game (World) (Rev 1).gb", kGood, "verified"},
            {"Bad Game (Europe) [b]", "Bad Game (Europe) [b].gb", kBad, "baddump"}, noSha1, crcOnly};
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() before every test and every
// data row, so each row starts with an empty DAT folder. A slot ending in _data fills the table
// for the slot of the same name, whose QFETCH variables must match the column names and types.
class TestDat : public QObject {
    Q_OBJECT
    QTemporaryDir data; // $XDG_DATA_HOME: the DAT folder is data/carvex/dats
    // Built by hand rather than taken from dat_folder(), so that initTestCase() has something
    // independent to compare with.
    QString folder() const { return data.path() + "/carvex/dats"; }

private slots:
    void initTestCase();
    void init();
    void bothFormatsGiveTheSameRows_data();
    void bothFormatsGiveTheSameRows();
    void aBrokenDatNamesItsLine_data();
    void aBrokenDatNamesItsLine();
    void theConsoleIsToldByTheHeaderOrTheRows_data();
    void theConsoleIsToldByTheHeaderOrTheRows();
    void everyHashTheRowCarriesIsConfirmed_data();
    void everyHashTheRowCarriesIsConfirmed();
    void zipsAreReadAndBombsRefused_data();
    void zipsAreReadAndBombsRefused();
    void aBrokenDatLeavesTheOthersWorking();
    void namesFromADatAreMadeSafe_data();
    void namesFromADatAreMadeSafe();
    void aRenameNeverReplacesAFile_data();
    void aRenameNeverReplacesAFile();
    void aDumpOnlyAUsersDatKnows_data();
    void aDumpOnlyAUsersDatKnows();
    void aDatDecidesTheSizeOfItsGame();
};

void TestDat::initTestCase()
{
    QVERIFY(data.isValid());
    // This has to come before anything asks for the DAT folder. It points the code under test into
    // the temporary directory, away from the DATs of whoever runs the tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // If the two paths differed, the tests would write their DATs in one place while the dumps
    // read another. A failure here stops the whole run, since Qt Test skips the tests when
    // initTestCase() fails.
    QCOMPARE(dat_folder(), folder());
}

void TestDat::init()
{
    // Deletes only below the temporary directory, as folder() is built from its path. On the first
    // call the folder may not exist yet, which is why only mkpath(), which also creates the
    // parents, is checked.
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
}

// One set of rows in three spellings. The test compares each with knownRows() instead of with the
// others, so a mistake common to all readers would show too.
void TestDat::bothFormatsGiveTheSameRows_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("XML") << xmlDat("Nintendo - Game Boy", "20240101-000000", knownRows());
    QTest::newRow("XML, <machine> entries") << xmlDat("Nintendo - Game Boy", "20240101-000000", knownRows(), "machine");
    QTest::newRow("text") << textDat("Nintendo - Game Boy", "20240101-000000", knownRows());
}

void TestDat::bothFormatsGiveTheSameRows()
{
    QFETCH(QByteArray, text);
    QString problem;
    const DatPtr dat = parse_dat(text, "list.dat", problem);
    // Ends the test when parsing failed, with the parser's reason as the message; the lines below
    // dereference dat freely because of it.
    QVERIFY2(dat, qPrintable(problem));
    QCOMPARE(dat->name, QString("Nintendo - Game Boy"));
    QCOMPARE(dat->version, QString("20240101-000000"));
    QCOMPARE(dat->title(), QString("Nintendo - Game Boy (20240101-000000)"));
    QCOMPARE(dat->console, code("gb"));
    const QVector<Row> rows = knownRows();
    // Compared before the loop, so that indexing dat->rows by the position in knownRows() stays in
    // range.
    QCOMPARE(int(dat->rows.size()), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const DatRow &r = dat->rows[std::size_t(i)];
        const Row &want = rows[i];
        QCOMPARE(QString::fromUtf8(r.game), want.game);
        QCOMPARE(QString::fromUtf8(r.name), want.rom);
        QVERIFY(r.hasSize && r.hasCrc);
        QCOMPARE(r.size, std::uint64_t(want.image.size()));
        QCOMPARE(r.crc, crcOf(want.image));
        // A hash the row does not carry must come out empty, not as zeros or a computed value. For
        // "No Sha (Japan)" the MD5 is the image's, while the SHA-1 and SHA-256 are empty.
        QCOMPARE(r.md5, want.md5 ? hexOf(want.image, QCryptographicHash::Md5) : QByteArray());
        QCOMPARE(r.sha1, want.sha1 ? hexOf(want.image, QCryptographicHash::Sha1) : QByteArray());
        QCOMPARE(r.sha256, want.sha256 ? hexOf(want.image, QCryptographicHash::Sha256) : QByteArray());
        QCOMPARE(QString::fromUtf8(r.status), want.status);
    }
}

void TestDat::aBrokenDatNamesItsLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");
    const QByteArray head = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>X</name></header>\n";
    QTest::newRow("XML, an element not closed")
        << head + "<game name=\"a\">\n<rom name=\"a.gb\" size=\"4\" crc=\"01234567\">\n</game>\n</datafile>\n"
        << "line 6: ";
    QTest::newRow("XML, cut short") << head + "<game name=\"a\">\n<rom name=\"a.gb\" si" << "line 5: ";
    QTest::newRow("XML, a CRC-32 of letters")
        << head + "<game name=\"a\">\n<rom name=\"a.gb\" size=\"4\" crc=\"xyz\"/>\n</game>\n</datafile>\n"
        << "line 5: the CRC-32 \"xyz\" is not 8 hexadecimal digits";
    QTest::newRow("XML, a size that is no number")
        << head + "<game name=\"a\">\n\n<rom name=\"a.gb\" size=\"-4\"/>\n</game>\n</datafile>\n"
        << "line 6: the size \"-4\" is not a byte count";
    QTest::newRow("XML that is no DAT") << QByteArray("<html>\n<body/></html>") << "line 1: this XML is no DAT";
    QTest::newRow("an entity that would expand a thousandfold")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
                      "<datafile><header><name>&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;</name></header></datafile>\n")
        << "line 7: ";
    QTest::newRow("text, a block not closed")
        << QByteArray("clrmamepro (\n\tname \"X\"\n)\ngame (\n\tname \"a\"\n\trom ( name a.gb size 4 crc 01234567 )\n")
        << "line 6: the block \"game\" opened on line 4 is not closed";
    QTest::newRow("text, a SHA-1 too short")
        << QByteArray("clrmamepro ( name \"X\" )\ngame (\n\tname \"a\"\n\trom ( name a.gb size 4 crc 01234567\n"
                      "\t\tsha1 0123 )\n)\n")
        << "line 5: the SHA-1 \"0123\" is not 40 hexadecimal digits";
    QTest::newRow("text, a quote not closed") << QByteArray("clrmamepro (\n\tname \"X\n)\n") << "line 2: a quoted text";
    // Opens 1001 blocks, one "game" and a thousand inside it, far past the limit of 16. A reader
    // that recursed without a limit would use up stack for each of them.
    QTest::newRow("text, nested beyond reason") << QByteArray("game (") + QByteArray(" a (").repeated(1000) << "nested more than 16";
    QTest::newRow("prose") << QByteArray("These are my dumps.\n") << "line 1: \"These\" is not followed by \"(\"";
    QTest::newRow("an empty file") << QByteArray("\n\n") << "line 1: the file is empty";
}

void TestDat::aBrokenDatNamesItsLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QString why;
    QVERIFY(!parse_dat(text, "broken.dat", why));
    // The expected text may stand anywhere in the message, which the nesting row needs because its
    // text has no line number in front.
    QVERIFY2(why.startsWith(problem) || why.contains(problem), qPrintable(why));
}

// The enum goes through the table as an int, so it needs no metatype declaration of its own to be
// a column.
void TestDat::theConsoleIsToldByTheHeaderOrTheRows_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("roms");
    QTest::addColumn<QString>("console"); // short name; "" for every console
    QTest::addColumn<int>("from");
    // An extension that points to no console, so in the rows that use it the header has to decide.
    const QStringList any{"a.bin"};
    QTest::newRow("Game Boy Advance") << "Nintendo - Game Boy Advance" << any << "gba" << int(DatConsoleFrom::Header);
    // Expected under the same console as plain Game Boy, while Game Boy Advance above is one of
    // its own, although all three names begin alike. The longer names must therefore not be taken
    // for the shorter one.
    QTest::newRow("Game Boy Color") << "Nintendo - Game Boy Color" << any << "gb" << int(DatConsoleFrom::Header);
    QTest::newRow("Mega Drive") << "Sega - Mega Drive - Genesis" << any << "md" << int(DatConsoleFrom::Header);
    QTest::newRow("Master System") << "Sega - Master System - Mark III" << any << "sms" << int(DatConsoleFrom::Header);
    QTest::newRow("Super Famicom") << "Nintendo - Super Nintendo Entertainment System" << any << "sfc"
                                   << int(DatConsoleFrom::Header);
    QTest::newRow("MSX2") << "Microsoft - MSX2" << any << "msx" << int(DatConsoleFrom::Header);
    // .sfc and .smc both mean the same console, and .bin neither helps nor vetoes: an extension
    // that says nothing must not spoil the agreement of the others.
    QTest::newRow("no console's name: the rows' extensions") << "My dumps" << QStringList{"a.sfc", "b.smc", "c.bin"}
                                                              << "sfc" << int(DatConsoleFrom::Extensions);
    QTest::newRow("extensions of two consoles: every console") << "My dumps" << QStringList{"a.gb", "b.gba"} << ""
                                                                << int(DatConsoleFrom::None);
    // "Megadrivers" contains "Megadrive", so a plain substring search would wrongly choose the
    // Mega Drive. The .rom extension gives no hint either, which leaves the list open to every
    // console.
    QTest::newRow("a console's name inside a word is none") << "Megadrivers' picks" << QStringList{"a.rom"} << ""
                                                             << int(DatConsoleFrom::None);
}

void TestDat::theConsoleIsToldByTheHeaderOrTheRows()
{
    QFETCH(QString, header);
    QFETCH(QStringList, roms);
    QFETCH(QString, console);
    QFETCH(int, from);
    // Game and ROM share one name and all rows share one image, since only the header and the
    // extensions matter here.
    QVector<Row> rows;
    for (const QString &rom : roms)
        rows.append({rom, rom, kGood});
    QString problem;
    const DatPtr dat = parse_dat(xmlDat(header, "1", rows), "x.dat", problem);
    QVERIFY2(dat, qPrintable(problem));
    // Console 0 stands for a list that could not be tied to one console.
    QCOMPARE(dat->console, console.isEmpty() ? 0 : code(console.toLatin1().constData()));
    QCOMPARE(int(dat->consoleFrom), from);
    // A list tied to no console serves all of them, so forConsole() is true for "gb" and for "",
    // and false for, say, "gba".
    QCOMPARE(dat->forConsole(code("gb")), console.isEmpty() || console == "gb");
}

void TestDat::everyHashTheRowCarriesIsConfirmed_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QStringList>("matched");
    QTest::addColumn<QStringList>("differing");
    const QStringList all{"CRC-32", "MD5", "SHA-1", "SHA-256"};
    QTest::newRow("every hash agrees") << kGood << int(DatMatch::Result::Verified) << "Good Game (World) (Rev 1)" << all
                                       << QStringList();
    QTest::newRow("a known bad dump") << kBad << int(DatMatch::Result::BadDump) << "Bad Game (Europe) [b]" << all
                                      << QStringList();
    QTest::newRow("a row without SHA-1") << kNoSha1 << int(DatMatch::Result::Verified) << "No Sha (Japan)"
                                         << QStringList{"CRC-32", "MD5"} << QStringList();
    QTest::newRow("a row with the CRC-32 alone") << kCrcOnly << int(DatMatch::Result::Verified) << "Crc Only (World)"
                                                 << QStringList{"CRC-32"} << QStringList();
    // The image is the text "collides" itself, which the test below lists under a SHA-1 that isn't
    // its own. The row is still found by size and CRC-32, and the result must say which hash
    // disagrees instead of passing on the strength of the other three.
    QTest::newRow("CRC-32 and size agree, the SHA-1 does not")
        << QByteArray("collides") << int(DatMatch::Result::HashDiffers) << "Collision" << QStringList{"CRC-32", "MD5", "SHA-256"}
        << QStringList{"SHA-1"};
    // The size still agrees but the CRC-32 does not, so the row isn't even a candidate. That is
    // why the result is None with nothing in differing, and not HashDiffers.
    QTest::newRow("one byte changed") << flipped(kGood, 0x100) << int(DatMatch::Result::None)
                                      << "" << QStringList() << QStringList();
    QTest::newRow("the same bytes and one more") << kGood + '\0' << int(DatMatch::Result::None) << "" << QStringList()
                                                 << QStringList();
}

void TestDat::everyHashTheRowCarriesIsConfirmed()
{
    QFETCH(QByteArray, image);
    QFETCH(int, result);
    QFETCH(QString, game);
    QFETCH(QStringList, matched);
    QFETCH(QStringList, differing);
    QVector<Row> rows = knownRows();
    Row collision{"Collision", "Collision.gb", "collides"};
    // Forty hexadecimal digits, so the parser accepts the value as a SHA-1, but it is not the
    // digest of "collides".
    collision.sha1Instead = QByteArray(40, 'a');
    rows.append(collision);
    QString problem;
    // The other console's list is not looked in.
    const DatPtr other = parse_dat(xmlDat("Sega - Mega Drive - Genesis", "2", rows), "md.dat", problem);
    const DatPtr dat = parse_dat(textDat("Nintendo - Game Boy", "3", rows), "gb.dat", problem);
    QVERIFY2(dat && other, qPrintable(problem));
    // Both lists hold the same rows and the Mega Drive one is passed first, so only the console
    // can keep it out. If it were searched, datsChecked would be 2.
    const DatMatch m = match_dats({other, dat}, code("gb"), std::uint64_t(image.size()), hashesOf(image));
    QCOMPARE(int(m.result), result);
    QCOMPARE(m.datsChecked, 1);
    QCOMPARE(m.game, game);
    QCOMPARE(m.matched, matched);
    QCOMPARE(m.differing, differing);
    // The rows all name their ROM as the game plus ".gb", so one expression serves every match;
    // without a match there is no DAT to name.
    if (m.result != DatMatch::Result::None) {
        QCOMPARE(m.file, QString("gb.dat"));
        QCOMPARE(m.datTitle(), QString("Nintendo - Game Boy (3)"));
        QCOMPARE(m.rom, game + ".gb");
    }
}

// Columns: the archive, the number of DATs that must still be read from it, and a part of the one
// problem expected; an empty problem means none may be reported.
void TestDat::zipsAreReadAndBombsRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("dats");
    QTest::addColumn<QString>("problem");
    const QByteArray gb = xmlDat("Nintendo - Game Boy", "1", knownRows());
    const QByteArray md = textDat("Sega - Mega Drive - Genesis", "2", knownRows());
    const QByteArray both = zipOf({{"Nintendo - Game Boy.dat", gb}, {"md/Sega.xml", md}, {"readme.txt", "hello"}});
    QTest::newRow("two DATs and a note") << both << 2 << "";
    // The second member is cut in the middle and must cost only itself: one DAT is still read, and
    // the problem names the member after the archive's path, with a line.
    QTest::newRow("one DAT broken, the other read")
        << zipOf({{"a.dat", gb}, {"b.dat", md.left(md.size() / 2)}}) << 1 << "zip/b.dat, line ";
    // 300u << 20 is 314572800 bytes. Only the declared size is changed, so the refusal has to come
    // from what the archive claims, before anything that large is unpacked.
    QTest::newRow("a member that says it unpacks to 300 MiB") << withDeclaredSize(both, 300u << 20) << 0
                                                              << "refused: its DATs would unpack to";
    // The opposite lie: 100 bytes declared, far less than the DATs hold. Checking the declared
    // size is not enough, the unpacking has to be held to it as well.
    QTest::newRow("members that unpack to more than they say") << withDeclaredSize(both, 100) << 0 << "zip";
    QTest::newRow("no DAT inside") << zipOf({{"readme.txt", "hello"}}) << 0 << "holds no DAT";
    // Starts with the signature of a zip entry, so it passes for an archive at first glance, but
    // no valid structure follows.
    QTest::newRow("a broken archive") << QByteArray("PK\x03\x04 and then nothing") << 0 << "can not be read";
}

void TestDat::zipsAreReadAndBombsRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(int, dats);
    QFETCH(QString, problem);
    // An empty file would be turned down too, but not for the reason the row is there to test.
    QVERIFY(!file.isEmpty());
    const QString path = folder() + "/pack.zip";
    QVERIFY(writeFile(path, file));
    const DatSet set = read_dat_file(path);
    QCOMPARE(int(set.dats.size()), dats);
    if (problem.isEmpty()) {
        QVERIFY2(set.problems.isEmpty(), qPrintable(set.problems.join('\n')));
        // A DAT from an archive is named by the archive's path, a slash and the member's name, and
        // the DATs keep the order of the members.
        QCOMPARE(set.dats[0]->file, path + "/Nintendo - Game Boy.dat");
        QCOMPARE(set.dats[1]->console, code("md"));
    } else {
        // One line for the archive even where both of its DATs are affected, so the user isn't
        // told the same thing twice.
        QCOMPARE(set.problems.size(), 1);
        QVERIFY2(set.problems[0].startsWith(path) && set.problems[0].contains(problem), qPrintable(set.problems[0]));
    }
}

// Each broken file gives one line that names it and the line; the good ones still serve, and a
// file changed since it was read is read again.
void TestDat::aBrokenDatLeavesTheOthersWorking()
{
    QVERIFY(writeFile(folder() + "/a-broken.dat", "clrmamepro (\n\tname \"X\"\n\tversion 1\n(\n"));
    QVERIFY(writeFile(folder() + "/b-good.xml", xmlDat("Nintendo - Game Boy", "1", knownRows().mid(0, 1))));
    // Declares 0x40000000 bytes, which is 1 GiB, for a member of a few bytes.
    QVERIFY(writeFile(folder() + "/c-bomb.zip", withDeclaredSize(zipOf({{"x.dat", "game ( )"}}), 0x40000000u)));
    QVERIFY(writeFile(folder() + "/readme.txt", "not a DAT, not looked at"));
    const DatSet set = load_dats(dat_folder_files());
    QCOMPARE(int(set.dats.size()), 1);
    // readme.txt appears neither here nor among the two problems: a file with another extension is
    // passed over in silence.
    QCOMPARE(set.dats[0]->file, folder() + "/b-good.xml");
    QCOMPARE(set.problems.size(), 2);
    QVERIFY2(set.problems[0].startsWith(folder() + "/a-broken.dat, line 4: "), qPrintable(set.problems[0]));
    QVERIFY2(set.problems[1].startsWith(folder() + "/c-bomb.zip: refused"), qPrintable(set.problems[1]));
    QCOMPARE(match_dats(set.dats, code("gb"), std::uint64_t(kGood.size()), hashesOf(kGood)).result,
             DatMatch::Result::Verified);

    QTest::qWait(5); // a time of change the file system can tell apart
    // Same path, new content: the version goes from 1 to 2 and the rows from one to four, so an
    // answer kept from the first load would fail both checks.
    QVERIFY(writeFile(folder() + "/b-good.xml", xmlDat("Nintendo - Game Boy", "2", knownRows())));
    const DatSet again = load_dats(dat_folder_files());
    QCOMPARE(again.dats[0]->version, QString("2"));
    QCOMPARE(int(again.dats[0]->rows.size()), knownRows().size());
}

void TestDat::namesFromADatAreMadeSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("a name as the lists write them") << "Tetris (World) (Rev 1).gb" << "Tetris (World) (Rev 1).gb";
    // Each slash becomes an underscore and the leading dots go: "../../etc/passwd" turns into
    // ".._.._etc_passwd" and then "_.._etc_passwd". The dots in the middle are harmless without a
    // separator.
    QTest::newRow("folder separators") << "../../etc/passwd" << "_.._etc_passwd";
    // The colon and both backslashes each become one underscore, hence two in a row after the C,
    // whatever system the test runs on.
    QTest::newRow("a Windows separator and a drive") << "C:\\Games\\x.gb" << "C__Games_x.gb";
    // Control characters are dropped, not replaced, so no underscore marks where they stood.
    QTest::newRow("control characters and a line break") << "Bad\x01Name\n.gb" << "BadName.gb";
    // U+202E makes the text after it display from right to left, so the name could appear to end
    // in another extension than .exe.
    QTest::newRow("direction marks") << QString("abc") + QChar(0x202E) + "bg.exe" << "abcbg.exe";
    QTest::newRow("a hidden file") << ".. .hidden.gb" << "hidden.gb";
    // Once the control characters, spaces and dots are gone nothing is left. The result is then
    // empty, not an invented name, so a caller has to be ready for that.
    QTest::newRow("nothing left") << "\x01 . \x02" << "";
    // The limit counts bytes, not characters: 65 of these take 195 bytes and ".gba" 4 more, 199 in
    // all, while a 66th would make 202. The cut falls between characters and the extension
    // survives.
    QTest::newRow("too long: shortened before the extension")
        << QString(300, QChar(0x30A2)) + ".gba" << QString(65, QChar(0x30A2)) + ".gba"; // 3 bytes each in UTF-8
}

void TestDat::namesFromADatAreMadeSafe()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safe_file_name(name), safe);
    QVERIFY(safe_file_name(name).toUtf8().size() <= kDatNameBytes);
}

void TestDat::aRenameNeverReplacesAFile_data()
{
    QTest::addColumn<QString>("taken"); // a file already there: "", "image" or "report"
    QTest::addColumn<bool>("withReport");
    QTest::newRow("both names free") << "" << true;
    QTest::newRow("no report to rename") << "" << false;
    QTest::newRow("the image's name is taken") << "image" << true;
    // The case that needs care: the image's new name is free, so a rename that looked at one file
    // at a time would move the image and then fail on the report.
    QTest::newRow("only the report's name is taken") << "report" << true;
}

void TestDat::aRenameNeverReplacesAFile()
{
    QFETCH(QString, taken);
    QFETCH(bool, withReport);
    QTemporaryDir dir;
    // The report's name is the image's full name plus ".txt", so it has to follow the image to
    // "Good Game (World).gb.txt" to stay with it.
    const QString image = dir.filePath("game.gb"), report = image + ".txt";
    const QString named = dir.filePath("Good Game (World).gb");
    QVERIFY(writeFile(image, "IMAGE"));
    if (withReport)
        QVERIFY(writeFile(report, "REPORT"));
    if (taken == "image")
        QVERIFY(writeFile(named, "MINE"));
    if (taken == "report")
        QVERIFY(writeFile(named + ".txt", "MINE"));

    const DumpRename r = rename_dump(QFile::encodeName(image), ReportFormat::Text, "Good Game (World).gb");
    QCOMPARE(r.ok, taken.isEmpty());
    if (r.ok) {
        QCOMPARE(fileBytes(named), QByteArray("IMAGE"));
        // Without a report there must be none under the new name either; fileBytes() is expected
        // to give an empty array then.
        QCOMPARE(fileBytes(named + ".txt"), withReport ? QByteArray("REPORT") : QByteArray());
        QVERIFY(!QFile::exists(image) && !QFile::exists(report));
        return;
    }
    // Nothing moved, nothing of the user's replaced, and the reason names the file.
    QVERIFY2(r.why.contains("is there already"), qPrintable(r.why));
    QCOMPARE(fileBytes(image), QByteArray("IMAGE"));
    QCOMPARE(fileBytes(report), QByteArray("REPORT"));
    QCOMPARE(fileBytes(taken == "image" ? named : named + ".txt"), QByteArray("MINE"));
    // The new image name may exist only where the test put it there itself. In the "report" case
    // this catches an image that was moved, or copied and left behind.
    QCOMPARE(QFile::exists(named), taken == "image");
}

void TestDat::aDumpOnlyAUsersDatKnows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<QByteArray>("cartridge");
    QTest::addColumn<QStringList>("lines"); // from the built-in list's line to the verdict
    QTest::addColumn<bool>("matched");      // the offer to rename follows

    const QByteArray rom = pattern(0x40000, 81);
    Row row{"Sample Quest (Europe) (Rev 1)", "Sample Quest (Europe) (Rev 1).md", rom, "verified"};
    // Same image and same hashes; only the status differs, so whatever changes in that row's
    // outcome comes from the status alone.
    Row bad = row;
    bad.status = "baddump";
    const QString verified = "Verdict: verified: matches 'Sample Quest (Europe) (Rev 1)' in DAT 'Sega - Mega Drive - "
                             "Genesis (20240102)' (CRC-32, MD5, SHA-1, SHA-256).";
    const QStringList good{"Not in the built-in reference list.",
                           "Matches 'Sample Quest (Europe) (Rev 1)' in DAT 'Sega - Mega Drive - Genesis (20240102)' "
                           "(CRC-32, MD5, SHA-1, SHA-256).",
                           verified};
    const QByteArray xml = xmlDat("Sega - Mega Drive - Genesis", "20240102", {row});
    QTest::newRow("XML") << "md.xml" << xml << rom << good << true;
    QTest::newRow("text") << "md.dat" << textDat("Sega - Mega Drive - Genesis", "20240102", {row}) << rom << good << true;
    QTest::newRow("XML in a zip") << "md.zip" << zipOf({{"Sega - Mega Drive - Genesis.dat", xml}}) << rom << good << true;
    // One flipped bit at 0x2345 keeps the size but changes every hash, so the DAT is searched and
    // no row fits. The dump itself still succeeds, and the verdict rests on the two reads
    // agreeing.
    QTest::newRow("one byte of the cartridge changed")
        << "md.xml" << xml << flipped(rom, 0x2345)
        << QStringList{"Not in the reference list: the dump can't be verified.", "Not in the DAT for this console.",
                       "Verdict: not in the reference list, and no checksum of the cartridge's own covers the image, "
                       "but two reads agree."}
        << false;
    // All four hashes agree, yet the dump must not count as verified and no rename may follow: a
    // match with a bad dump confirms the fault, not the image.
    QTest::newRow("a known bad dump")
        << "md.xml" << xmlDat("Sega - Mega Drive - Genesis", "20240102", {bad}) << rom
        << QStringList{"Not in the reference list: the dump can't be verified.",
                       "The image matches a known bad dump: 'Sample Quest (Europe) (Rev 1)' in DAT 'Sega - Mega Drive - "
                       "Genesis (20240102)' (CRC-32, MD5, SHA-1, SHA-256).",
                       "Verdict: unverified (not in the reference list; it matches a known bad dump in DAT 'Sega - Mega "
                       "Drive - Genesis (20240102)'; the cartridge carries no checksum of its own)."}
        << false;
}

void TestDat::aDumpOnlyAUsersDatKnows()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, dat);
    QFETCH(QByteArray, cartridge);
    QFETCH(QStringList, lines);
    QFETCH(bool, matched);
    QVERIFY(writeFile(folder() + "/" + file, dat));
    // Present in every row, so each one also shows that a broken neighbour in the folder doesn't
    // stop the dump or the lookup.
    QVERIFY(writeFile(folder() + "/broken.dat", "game (\n\tname \"x\"\n"));
    QTemporaryDir out;
    // Has to outlive runWorker(), since the dump reads the cartridge through it.
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::Linear, bytes(cartridge)});
    mdThreadDump worker;
    worker.references = {}; // the built-in list knows none of these
    worker.fileName = out.filePath("dump.md");
    worker.romSize = cartridge.size();
    worker.report = ReportFormat::Json;
    const WorkerRun run = runWorker(worker);

    // Expected for all rows, the unmatched ones included: an image that no list knows is still a
    // dump that succeeded.
    QCOMPARE(run.errors, QVector<int>{1});
    QCOMPARE(fileBytes(worker.fileName), cartridge);
    // The broken DAT is said once, with its line, and the other serves all the same.
    QVERIFY2(run.log.contains("DAT skipped: " + folder() + "/broken.dat, line 2: the block \"game\" opened on line 1 "
                              "is not closed"),
             qPrintable(run.log.join('\n')));
    const int from = run.log.indexOf(lines.first());
    QVERIFY2(from > 0, qPrintable(run.log.join('\n')));
    // Compares a run of consecutive log lines, so the order counts and nothing may be logged
    // between the built-in list's line and the verdict.
    QCOMPARE(run.log.mid(from, lines.size()), lines);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results[0].dat.verified(), matched);

    const QJsonObject report = QJsonDocument::fromJson(fileBytes(worker.fileName + ".json")).object();
    const QJsonObject said = report["dat"].toObject();
    // The broken DAT is not counted: only a list that was really searched for this console is.
    QCOMPARE(said["datsChecked"].toInt(), 1);
    if (matched) {
        // Drops "Verdict: " (9 characters) from the front and the full stop from the end. The log
        // line "Verdict: verified: matches ... SHA-256)." must thus equal the report's "verified:
        // matches ... SHA-256)".
        QCOMPARE(report["verification"].toObject()["verdict"].toString(), lines.last().mid(9).chopped(1));
        QCOMPARE(said["result"].toString(), QString("verified"));
        QCOMPARE(said["name"].toString(), QString("Sega - Mega Drive - Genesis"));
        QCOMPARE(said["version"].toString(), QString("20240102"));
        QCOMPARE(said["game"].toString(), QString("Sample Quest (Europe) (Rev 1)"));
        QCOMPARE(said["rom"].toString(), QString("Sample Quest (Europe) (Rev 1).md"));
        QCOMPARE(said["status"].toString(), QString("verified"));
        // Only the start is compared, because for a DAT in a zip the member's name follows the
        // archive's path.
        QVERIFY(said["file"].toString().startsWith(folder() + "/" + file));
        const DatMatch m = run.results[0].dat;
        QCOMPARE(m.rom, QString("Sample Quest (Europe) (Rev 1).md"));
    }
}

// A 12 Mbit Super Famicom cartridge whose own checksum is wrong, read at the 16 Mbit its header
// claims: the board repeats its upper chip, so nothing but a list can tell where the ROM ends. A
// DAT that knows the game decides its size, as the built-in list would.
void TestDat::aDatDecidesTheSizeOfItsGame()
{
    // 0x180000 bytes are 1536 KB, or 12 Mbit; the 0x200000 set as romSize below are 16 Mbit, a
    // quarter of which is the repeated chip.
    std::vector<std::uint8_t> image = sim::testrom::patterned(0x180000, 91);
    sim::testrom::put_sfc_header(image, sim::Board::SfcLoRom, "TWELVE MBIT");
    // Must follow put_sfc_header(), which writes the header this byte belongs to, and come before
    // rom is copied, so that the DAT lists the hashes of the image as the cartridge really holds
    // it.
    image[0x7FDC] ^= 0x5A; // a checksum that agrees with nothing
    const QByteArray rom(reinterpret_cast<const char *>(image.data()), int(image.size()));
    // Each call sets up a fresh reader and worker with identical settings, so the only difference
    // between the two dumps is what lies in the DAT folder.
    auto dumpAt16Mbit = [&](const QString &name) {
        sim::ScopedSimReader s({sim::Console::SuperFamicom, sim::Board::SfcLoRom, image});
        std::unique_ptr<DumpThread> worker(sfc_console().makeDump());
        // The cast result is used unchecked, so this relies on the Super Famicom's makeDump()
        // returning a MappedDumpThread.
        qobject_cast<MappedDumpThread *>(worker.get())->mapper = SfcMapper::LoRom;
        worker->references = {};
        worker->fileName = QDir(data.path()).filePath(name);
        worker->romSize = 0x200000;
        // Records that the size is merely the header's claim, which leaves room for a better
        // source to overrule it.
        worker->origin[RomSizeField] = SettingSource::Header;
        worker->report = ReportFormat::None;
        WorkerRun run = runWorker(*worker);
        return qMakePair(run, fileBytes(worker->fileName));
    };
    // init() has just emptied the folder, so this first run has no DAT to consult.
    const auto without = dumpAt16Mbit("without.sfc");
    QCOMPARE(without.first.errors, QVector<int>{2}); // saved, but the size is in doubt
    QCOMPARE(without.second.size(), 0x200000); // nothing decides: all that was read is kept

    // Written between the two runs on purpose: the second dump has to pick up a DAT that was not
    // there during the first.
    QVERIFY(writeFile(folder() + "/sfc.dat", textDat("Nintendo - Super Nintendo Entertainment System", "5",
                                                     {{"Twelve Mbit (Japan)", "Twelve Mbit (Japan).sfc", rom}})));
    const auto with = dumpAt16Mbit("with.sfc");
    QCOMPARE(with.first.errors, QVector<int>{1});
    // The whole content is compared, so the 0x80000 repeated bytes at the end must be gone and
    // nothing before them changed.
    QCOMPARE(with.second, rom);
    QVERIFY2(with.first.log.join('\n').contains("the cartridge holds 1536 KB, and 1536 KB were saved (decided by reference "
                                                "list)"),
             qPrintable(with.first.log.join('\n')));
    QVERIFY(with.first.log.contains("Verdict: verified: matches 'Twelve Mbit (Japan)' in DAT 'Nintendo - Super Nintendo "
                                    "Entertainment System (5)' (CRC-32, MD5, SHA-1, SHA-256)."));
}

// Runs on a QCoreApplication, so the tests need no display. The include after it brings in the moc
// output, which Q_OBJECT requires for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDat)
#include "tst_dat.moc"
