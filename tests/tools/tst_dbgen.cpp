// SPDX-License-Identifier: GPL-3.0-or-later
// The database generator: whole images from list entries, the Game Boy Advance rows, keys read
// through the simulated reader that the identify workers then find, bad input, and the shipped
// tables against Debian's mame-data.

#include "tests/drivers/fixtures.h"
#include "tests/drivers/harness.h"

#include "device/link.h"
#include "drivers/dumpjob.h"
#include "drivers/frame.h"
#include "drivers/md/md.h"
#include "drivers/gb/gb.h"
#include "drivers/msx/msx.h"
#include "drivers/sfc/sfc.h"
#include "drivers/sms/sms.h"
#include "sim/catalog.h"
#include "sim/reader.h"
#include "sim/testroms.h"
#include "tools/dbgen/boards.h"
#include "tools/dbgen/consoles.h"
#include "tools/dbgen/generate.h"
#include "tools/dbgen/image.h"
#include "tools/dbgen/keys.h"
#include "tools/dbgen/tables.h"
#include "tools/dbgen/writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>


using namespace dbgen;

namespace {

// Both shipped-table tests depend on this folder. When it has no gba.xml, shipped() gives a reason
// to skip instead of lists.
const QString kMameLists = QStringLiteral("/usr/share/games/mame/hash");

// The padding keeps leading zeros, so a CRC of 0x1A2B is written 00001a2b, the eight digits of a
// full CRC-32.
QString crcHex(const QByteArray &b) { return QString::number(crcOf(b), 16).rightJustified(8, QLatin1Char('0')); }
QString sha1Hex(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex()); }

// One entry whose ROM area holds `rom` as one file; `slot` and `more` (inside the part) optional.
QString entryXml(const QString &name, const QString &description, const QByteArray &rom, const QString &slot = {},
                 const QString &more = {}, const QString &info = {})
{
    // An empty slot leaves the feature element out altogether, so the entry names no board, which
    // is not the same as naming an unknown one.
    const QString feature = slot.isEmpty() ? QString() : QStringLiteral("<feature name=\"slot\" value=\"%1\"/>").arg(slot);
    // Each arg call fills the lowest markers still left: the first takes %1 to %3, the size takes
    // every %4, and the last takes %5 to %8. That is why `info` is %7 though it stands before the
    // part. The fixed year "199?" and publisher "Maker" are what later tests expect to read back.
    return QStringLiteral("<software name=\"%1\">\n<description>%2</description>\n<year>199?</year>\n"
                          "<publisher>Maker</publisher>\n%7\n<part name=\"cart\" interface=\"cart\">\n%3\n"
                          "<dataarea name=\"rom\" size=\"%4\">\n"
                          "<rom name=\"%1.bin\" size=\"%4\" crc=\"%5\" sha1=\"%6\"/>\n</dataarea>\n%8\n</part>\n</software>\n")
        .arg(name, description, feature)
        .arg(rom.size())
        .arg(crcHex(rom), sha1Hex(rom), info, more);
}

QByteArray listXml(const QString &entries)
{
    return "<?xml version=\"1.0\"?>\n<softwarelist name=\"test\" description=\"test\">\n" + entries.toUtf8() +
           "</softwarelist>\n";
}

// Writes every list the generator reads into `dir`: those given, and empty ones for the rest.
void writeLists(const QString &dir, const QMap<QString, QByteArray> &given)
{
    // The folder gets a file for every name in all_lists(), so a test that gives one list sees
    // only the effects of that one. A failed QVERIFY here returns from this helper alone; the
    // calling test is marked as failed but goes on.
    for (const QString &file : all_lists()) {
        QFile f(QDir(dir).filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(given.contains(file) ? given[file] : listXml({}));
    }
}

// The in-memory counterpart of writeLists. Lists are appended in the order the family names them.
// The parse result is dereferenced unchecked, so callers must pass XML that parses; broken lists
// are tested through generate() instead.
Lists parseLists(const QMap<QString, QByteArray> &given, Report &report)
{
    Lists lists;
    for (const FamilyInfo &f : families())
        for (const QString &file : f.lists)
            lists[f.family].append(*parse_software_list(given.value(file, listXml({})), file, report));
    return lists;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first, so callers can name nested paths such as roms/sub/cart.bin in
    // a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Matching on a part of the line lets the tests leave out the temporary folder's path and the
// order in which messages come.
bool anyContains(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines)
        if (l.contains(text))
            return true;
    return false;
}

// Asks the package manager for the version alone. The result is empty when dpkg-query can't be
// started, runs longer than 60 seconds, crashes or knows no such package; shipped() takes an empty
// version as a reason to skip.
QString installedMameData()
{
    QProcess p;
    p.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("mame-data")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The tables in the source tree, found through a path fixed when the test is compiled. The tests
// only read from here; what they generate goes to memory or to a temporary folder.
const QString kCommitted = QStringLiteral(CARVEX_SOURCE_DIR "/drivers/db");

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Most tests make their own small lists; the two shipped-table
// tests need the installed ones and skip without them.
class TestDbgen : public QObject {
    Q_OBJECT

private slots:
    void wholeImage_data();
    void wholeImage();
    void gbaSaveTag_data();
    void gbaSaveTag();
    void gbaRowsAreEveryEntryWithASerial();
    void headerSerialCodes_data();
    void headerSerialCodes();
    void serialRowIsShownByTheIdentifyWorker();
    void literals_data();
    void literals();
    void keyedRowIsFoundByTheIdentifyWorker_data();
    void keyedRowIsFoundByTheIdentifyWorker();
    void imagesThatGiveNoRowAreReported();
    void mapperRowsJoinTheirBoards();
    void consolesAreTheDescriptors();
    void badListWritesNothing_data();
    void badListWritesNothing();
    void failedWriteLeavesEveryTableAsItWas();
    void shippedTablesRegenerateBitForBit();
    void shippedTablesHoldTheListsTexts();
};

// --- whole images ---

void TestDbgen::wholeImage_data()
{
    QTest::addColumn<QString>("area"); // the rom data area's contents; %A and %B are the two files
    QTest::addColumn<int>("areaSize");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("files"); // which files make the image: "A", "AB"

    // QString::arg replaces only numbered markers, so %A and %SA survive it and wholeImage() fills
    // them in later. One template gives the size in hex and the other in decimal (0x4000 is
    // 16384), so rows with both files cover both spellings.
    const QString a = QStringLiteral("<rom name=\"a\" size=\"0x4000\" crc=\"%A\" sha1=\"%SA\" offset=\"%1\" %2/>");
    const QString b = QStringLiteral("<rom name=\"b\" size=\"16384\" crc=\"%B\" sha1=\"%SB\" offset=\"%1\" %2/>");

    QTest::newRow("one file") << a.arg("0", "") << 0x4000 << true << "A";
    // The file at 0x4000 comes first in the XML, yet the image must be A followed by B: offsets
    // decide, not the order of the list. The offset "00000" must read as zero.
    QTest::newRow("two files that follow each other, listed out of order")
        << b.arg("0x4000", "") + a.arg("00000", "") << 0x8000 << true << "AB";
    // The area is twice the size of the file, and the reload row only shows the file's bytes again
    // at 0x4000. The image is therefore the 0x4000 bytes of A and not the 0x8000 of the area.
    QTest::newRow("mirror rows add nothing")
        << a.arg("0", "") + "<rom size=\"0x4000\" offset=\"0x4000\" loadflag=\"reload\"/>" << 0x8000 << true << "A";
    QTest::newRow("16-bit words in file order") << a.arg("0", "loadflag=\"load16_word\"") + b.arg("0x4000", "loadflag=\"load16_word\"")
                                                << 0x8000 << true << "AB";
    // The files start at offsets 0 and 1 and take alternate bytes, so the image is neither A+B nor
    // B+A and its CRC doesn't follow from the two listed ones.
    QTest::newRow("interleaved bytes") << a.arg("0", "loadflag=\"load16_byte\"") + b.arg("1", "loadflag=\"load16_byte\"")
                                       << 0x8000 << false << "";
    // The listed checksums are those of the file, while the area holds each pair of bytes the
    // other way round, so they don't describe the image.
    QTest::newRow("byte-swapped file") << a.arg("0", "loadflag=\"load16_word_swap\"") << 0x4000 << false << "";
    QTest::newRow("continued elsewhere")
        << a.arg("0", "") + "<rom size=\"0x2000\" offset=\"0x8000\" loadflag=\"continue\"/>" << 0xA000 << false << "";
    // A ends at 0x4000 and B starts at 0x8000, so nothing in the list says what the 0x4000 bytes
    // between them hold.
    QTest::newRow("gap") << a.arg("0", "") + b.arg("0x8000", "") << 0xC000 << false << "";
    // B starts at 0x2000, inside A, which runs to 0x4000.
    QTest::newRow("overlap") << a.arg("0", "") + b.arg("0x2000", "") << 0x8000 << false << "";
    QTest::newRow("not from offset 0") << b.arg("0x4000", "") << 0x8000 << false << "";
    QTest::newRow("bad dump") << a.arg("0", "status=\"baddump\"") << 0x4000 << false << "";
    QTest::newRow("never dumped") << "<rom name=\"a\" size=\"0x4000\" status=\"nodump\"/>" << 0x4000 << false << "";
    // The two files need 0x8000 bytes and fit end to end, but the area is only 0x4000 long.
    QTest::newRow("files larger than the area") << a.arg("0", "") + b.arg("0x4000", "") << 0x4000 << false << "";
}

void TestDbgen::wholeImage()
{
    QFETCH(QString, area);
    QFETCH(int, areaSize);
    QFETCH(bool, known);
    QFETCH(QString, files);

    // Different seeds give the files different contents, so a result made from the wrong file or
    // in the wrong order shows up in the CRC.
    const QByteArray fileA = pattern(0x4000, 1), fileB = pattern(0x4000, 2);
    area.replace("%SA", sha1Hex(fileA)).replace("%SB", sha1Hex(fileB)).replace("%A", crcHex(fileA)).replace("%B", crcHex(fileB));
    const QByteArray xml = listXml(QStringLiteral("<software name=\"s\"><description>S</description><part name=\"cart\" "
                                                  "interface=\"c\"><dataarea name=\"rom\" size=\"%1\">%2</dataarea></part>"
                                                  "</software>\n")
                                       .arg(areaSize)
                                       .arg(area));
    Report report(nullptr);
    const auto list = parse_software_list(xml, "t.xml", report);
    QVERIFY(list && list->entries.size() == 1);
    // Even the rows whose image can't be known must parse without a warning. That verdict belongs
    // to whole_image(), which gives its reason in `why`.
    QVERIFY2(report.warnings().isEmpty(), qPrintable(report.warnings().join('\n')));

    // whole_image() gets the list entry and no ROM bytes, so for two files it has to work out the
    // CRC-32 of the whole from the listed CRCs and sizes. SHA-1 has no such way of joining two
    // digests.
    const WholeImage w = whole_image(list->entries[0]);
    QCOMPARE(w.known, known);
    if (!known) {
        QVERIFY(!w.why.isEmpty());
        return;
    }
    const QByteArray image = files == "A" ? fileA : fileA + fileB;
    QCOMPARE(w.crc, crcOf(image));
    QCOMPARE(w.size, std::uint64_t(image.size()));
    // One file is verified by its SHA-1 too; a combined image by its CRC-32 alone.
    QCOMPARE(w.sha1, files == "A" ? sha1Hex(fileA) : QString());
}

// --- Game Boy Advance ---

void TestDbgen::gbaSaveTag_data()
{
    QTest::addColumn<QString>("slot"); // "-" for none
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("reported");

    // These boards map to a save tag of the same name and give no warning.
    for (const char *tag : {"gba_sram", "gba_eeprom_4k", "gba_eeprom_64k", "gba_eeprom", "gba_flash_512", "gba_flash_1m", "gba_flash"})
        QTest::newRow(tag) << tag << tag << false;
    // The clock doesn't change the kind of save, so the _rtc ending is dropped from the tag.
    QTest::newRow("1 Mbit flash with a clock") << "gba_flash_1m_rtc" << "gba_flash_1m" << false;
    QTest::newRow("flash with a clock") << "gba_flash_rtc" << "gba_flash" << false;
    // An empty tag comes about in three ways, here and in the next two rows: a known board without
    // a tag, no board at all, and an unknown board. Only the last may give a warning.
    QTest::newRow("sensor board") << "gba_boktai" << "" << false;
    QTest::newRow("no board") << "-" << "" << false;
    QTest::newRow("unknown board") << "gba_teleporter" << "" << true;
}

void TestDbgen::gbaSaveTag()
{
    QFETCH(QString, slot);
    QFETCH(QString, tag);
    QFETCH(bool, reported);

    // The serial is needed for the entry to get a row at all; without one, gba_rows() would return
    // nothing to check.
    const QString info = QStringLiteral("<info name=\"serial\" value=\"AGB-TEST-USA\"/>");
    // The "-" of the data row becomes an empty slot here, which makes entryXml() write no feature
    // element.
    const QByteArray xml = listXml(entryXml("game", "Game", pattern(64, 1), slot == "-" ? QString() : slot, {}, info));
    Report report(nullptr);
    const auto list = parse_software_list(xml, "gba.xml", report);
    QVERIFY(list);
    const QVector<GbaRow> rows = gba_rows({*list}, report);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(QString::fromLatin1(gba_save(rows[0].save).tag), tag);
    QCOMPARE(report.warnings().size(), reported ? 1 : 0);
    if (reported) // names the list, the line of the entry and the board
        QVERIFY2(report.warnings()[0].startsWith("gba.xml:3: warning: unknown board \"gba_teleporter\""),
                 qPrintable(report.warnings()[0]));
}

void TestDbgen::gbaRowsAreEveryEntryWithASerial()
{
    // Three entries, each for one rule: a full one with two serials and a remark, one without a
    // serial, and one whose ROM was never dumped. Between them the sizes are written both in hex
    // and in decimal.
    const QByteArray xml = listXml(
        QStringLiteral("<software name=\"a\"><description>Été (Europe)</description><year>2003</year>"
                       "<publisher>Maker A</publisher><info name=\"serial\" value=\"AGB-BJBE-USA, AGB-BJBP-EUR (EAX03304096C)\"/>"
                       "<part name=\"cart\" interface=\"gba_cart\"><feature name=\"slot\" value=\"gba_flash_1m_rtc\"/>"
                       "<dataarea name=\"rom\" size=\"0x400000\"><rom name=\"a\" size=\"0x400000\" crc=\"12345678\"/>"
                       "</dataarea></part></software>\n"
                       "<software name=\"nos\"><description>No serial</description><year>2001</year><publisher>B</publisher>"
                       "<part name=\"cart\" interface=\"gba_cart\"><dataarea name=\"rom\" size=\"8388608\">"
                       "<rom name=\"b\" size=\"8388608\" crc=\"12345678\"/></dataarea></part></software>\n"
                       "<software name=\"c\"><description>Third</description><year>200?</year><publisher>C</publisher>"
                       "<info name=\"serial\" value=\"AGB-XXXJ-JPN\"/><part name=\"cart\" interface=\"gba_cart\">"
                       "<dataarea name=\"rom\" size=\"33554432\"><rom name=\"c\" size=\"33554432\" status=\"nodump\"/>"
                       "</dataarea></part></software>\n"));
    Report report(nullptr);
    const auto list = parse_software_list(xml, "gba.xml", report);
    QVERIFY(list);
    const QVector<GbaRow> rows = gba_rows({*list}, report);
    // The entry "nos" is left out because it has no serial. The other two keep their order in the
    // list.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].title, QString::fromUtf8("Été (Europe)"));
    QCOMPARE(rows[0].year, QString("2003"));
    QCOMPARE(rows[0].company, QString("Maker A"));
    // The field is kept word for word, with both codes and the remark in parentheses. It isn't cut
    // into single codes the way header_serial_codes() does it.
    QCOMPARE(rows[0].serials, QString("AGB-BJBE-USA, AGB-BJBP-EUR (EAX03304096C)"));
    // The list writes this size as 0x400000, which is 4194304 bytes.
    QCOMPARE(rows[0].romSize, 4194304u);
    QCOMPARE(rows[0].save, GbaSaveType::Flash1m);
    // The table needs no image: an entry whose ROM was never dumped still has its row.
    QCOMPARE(rows[1].title, QString("Third"));
    // The year stays text, since lists hold values such as "200?" that are no number.
    QCOMPARE(rows[1].year, QString("200?"));
    QCOMPARE(rows[1].romSize, 33554432u);
    QCOMPARE(rows[1].save, GbaSaveType::None);
}

// --- names by header serial ---

// A list's serial field to the serials a cartridge of the family carries in its own header.
void TestDbgen::headerSerialCodes_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("serials");
    QTest::addColumn<QStringList>("codes");

    // The family travels through the data table as an int and is cast back in headerSerialCodes().
    const int md = int(Family::Md), sms = int(Family::Sms), sfc = int(Family::Sfc);
    // The remarks go, then the -50 ending goes, and both codes come out as MK-1401. The same code
    // is given only once.
    QTest::newRow("md: regions and their suffix") << md << "MK-1401 (USA), MK-1401-50 (Euro)" << QStringList{"MK-1401"};
    // With a single dash, what follows it is the number itself and not a region ending, so the
    // code stays whole.
    QTest::newRow("md: a Japanese code") << md << "G-4111" << QStringList{"G-4111"};
    QTest::newRow("md: a suffix on a code with one dash") << md << "T-139066-50" << QStringList{"T-139066"};
    QTest::newRow("md: two codes joined by &") << md << "T-12345 & MK-1234" << QStringList{"T-12345", "MK-1234"};
    // G-1305 is dropped because it isn't made of digits alone, 5055 stays as it is, and 01008
    // loses its leading zero.
    QTest::newRow("sms: numbers only, leading zeros dropped") << sms << "G-1305, 5055, 01008" << QStringList{"5055", "1008"};
    QTest::newRow("sms: a region suffix") << sms << "70010-50" << QStringList{"70010"};
    QTest::newRow("sms: a remark") << sms << "7054 (Euro)" << QStringList{"7054"};
    // The code is the middle one of the three parts, and it counts only when it has four
    // characters. That is why RT in the next row gives nothing.
    QTest::newRow("sfc: the four-character game code") << sfc << "SHVC-A7MJ-JPN" << QStringList{"A7MJ"};
    QTest::newRow("sfc: two-character codes are in no header") << sfc << "SHVC-RT, SNS-RT-USA" << QStringList{};
    QTest::newRow("sfc: a slash in the prefix") << sfc << "M/SNS-AQ3E-USA" << QStringList{"AQ3E"};
    QTest::newRow("gba has its own table") << int(Family::Gba) << "AGB-BJBE-USA" << QStringList{};
}

// The order of the codes is compared too: they must come out as the field lists them.
void TestDbgen::headerSerialCodes()
{
    QFETCH(int, family);
    QFETCH(QString, serials);
    QFETCH(QStringList, codes);
    QCOMPARE(header_serial_codes(Family(family), serials), codes);
}

// A row the generator makes from a list is the one the identify run finds by the header.
void TestDbgen::serialRowIsShownByTheIdentifyWorker()
{
    // The two serials differ only in their region ending, so they must give one row and not two.
    const QByteArray xml = listXml(entryXml("sub", "688 Attack Sub (Europe, USA)", pattern(0x100, 1), {}, {},
                                            "<info name=\"serial\" value=\"MK-1401 (USA), MK-1401-50 (Euro)\"/>"));
    Report report(nullptr);
    // No image folders are passed: rows by serial come from the list alone, unlike the keyed rows,
    // which need the ROM's bytes.
    const Tables t = build_tables(parseLists({{"megadriv.xml", xml}}, report), {}, report);
    QCOMPARE(t.serials[Family::Md].size(), 1);
    const SerialRow &row = t.serials[Family::Md][0];
    QCOMPARE(row.code, QString("MK-1401"));
    // The row names its texts by offset in the texts' file: "" is at 0, then each once.
    const QMap<QString, QByteArray> files = render(t, "test");
    // The offsets count each text with its closing zero byte. The empty text takes byte 0,
    // "MK-1401" starts at 1 and takes 7+1 bytes, the title starts at 9 and takes 28+1, the year
    // starts at 38 and takes 4+1, and the publisher starts at 43.
    QVERIFY(files.value("serial_md_table.cpp").contains("{utf8_at(1), utf8_at(9), utf8_at(38), utf8_at(43)}"));
    QVERIFY(files.value("text_table.cpp").contains("    \"\\0\"\n    \"MK-1401\\0\"\n    \"688 Attack Sub (Europe, USA)\\0\"\n"
                                                   "    \"199?\\0\"\n    \"Maker\\0\"\n"));

    // The record below holds bare pointers, so these arrays need names and must live until the
    // worker has run.
    const QByteArray code = row.code.toUtf8(), title = row.title.toUtf8(), year = row.year.toUtf8(),
                     publisher = row.publisher.toUtf8();
    const SerialRecord records[] = {{code.constData(), title.constData(), year.constData(), publisher.constData()}};
    std::vector<std::uint8_t> rom = sim::testrom::patterned(0x40000, 2);
    // The header's serial field holds more than the code, with text before and after it. The
    // worker has to pick MK-1401 out of it for the row to match.
    sim::testrom::put_md_header(rom, "ATTACK SUB", "GM MK-1401 -50");
    sim::ScopedSimReader s({sim::Console::MegaDrive, sim::Board::MdMirrored, rom});
    mdThreadInfo worker;
    // With no keyed rows to search, the title in the log can only have come from the serial table.
    worker.databases.md = {};
    worker.databases.mdSerials = {records, 1};
    const WorkerRun run = runWorker(worker);
    QVERIFY2(run.logged("Probably: 688 Attack Sub (Europe, USA) (199?, Maker)"), qPrintable(run.log.join(" | ")));
}

// --- literals ---

void TestDbgen::literals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("utf16");

    QTest::newRow("plain") << "Sonic (Europe)" << QByteArray("\"Sonic (Europe)\"") << QByteArray("u\"Sonic (Europe)\"");
    // Quotes and backslashes are escaped alike in both forms; the UTF-16 one differs here only in
    // its u prefix.
    QTest::newRow("quote and backslash") << "A \"B\" \\ C" << QByteArray(R"("A \"B\" \\ C")") << QByteArray(R"(u"A \"B\" \\ C")");
    // Two question marks never meet in the output, so no old trigraph can form.
    const QString q = QStringLiteral("(19?") + "?) ?";
    // The text was chosen because two question marks and a closing parenthesis used to stand for a
    // square bracket. Both marks of the pair are escaped, while the single one after the space
    // stays as it is.
    QTest::newRow("no trigraph") << q << QByteArray(R"("(19\?\?) ?")") << QByteArray(R"(u"(19\?\?) ?")");
    // An escape must not run into the digits after it: octal escapes stop after three digits.
    QTest::newRow("digits after a non-ASCII character")
        << QString::fromUtf8("é1a") << QByteArray(R"("\303\2511a")") << QByteArray(R"(u"\u00E91a")");
    QTest::newRow("Japanese") << QString::fromUtf8("ドラえもん") << QByteArray(R"("\343\203\211\343\203\251\343\201\210\343\202\202\343\202\223")")
                              << QByteArray(R"(u"\u30C9\u30E9\u3048\u3082\u3093")");
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9D\x84\x9E!") << QByteArray(R"("\360\235\204\236!")")
                                     << QByteArray(R"(u"\U0001D11E!")");
    QTest::newRow("control character") << "a\tb" << QByteArray(R"("a\011b")") << QByteArray(R"(u"a\011b")");
}

void TestDbgen::literals()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, utf16);
    QCOMPARE(utf8_literal(text), utf8);
    QCOMPARE(utf16_literal(text), utf16);
}

// --- keys ---

enum Console { Md, Sms, Msx, Sfc };

void TestDbgen::keyedRowIsFoundByTheIdentifyWorker_data()
{
    QTest::addColumn<int>("console");
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("more"); // inside the part, after the ROM area
    QTest::addColumn<int>("block");    // image offset of the identification block
    // Only the MSX and SFC cases compare this type, and only the SFC case compares the RAM size;
    // the zeros in the other rows are fillers.
    QTest::addColumn<int>("mmcType");
    QTest::addColumn<int>("ramSize");

    QTest::newRow("Mega Drive: the first 8 KiB") << int(Md) << pattern(0x20000, 1) << "" << "" << 0 << 0 << 0;
    QTest::newRow("Master System: the first 8 KiB") << int(Sms) << pattern(0x8000, 2) << "" << "" << 0 << 0 << 0;

    QByteArray at4000 = pattern(0x4000, 3); // 'AB' header starting at 0x4010: placed at 0x4000
    at4000.replace(0, 4, QByteArray("AB\x10\x40", 4));
    QTest::newRow("MSX: code at 0x4000") << int(Msx) << at4000 << "" << "" << 0 << 0 << 0;
    // 32 KiB at 0x4000..0xBFFF whose first 8 KiB are empty: keyed by the block at 0x8000.
    QByteArray emptyFirst = pattern(0x8000, 4);
    emptyFirst.replace(0, 0x2000, QByteArray(0x2000, char(0xFF)));
    // The image starts at bus address 0x4000, so the block seen at 0x8000 lies 0x4000 bytes into
    // the file.
    QTest::newRow("MSX: 0x4000 empty, keyed at 0x8000") << int(Msx) << emptyFirst << "" << "" << 0x4000 << 0 << 0;
    QTest::newRow("MSX: ASCII 8 KiB mapper") << int(Msx) << pattern(0x20000, 5) << "ascii8" << "" << 0 << 4 << 0;

    // The size of this area is where the expected 8192 bytes of save RAM come from. The HiROM row
    // has no such area and expects 0.
    const QString nvram = QStringLiteral("<dataarea name=\"nvram\" size=\"8192\"></dataarea>");
    // LoROM shows image 0x0000..0x7FFF at bus 0x008000, so 0x00E000 is image 0x6000;
    // HiROM shows image 0x8000..0xFFFF there, so 0x00E000 is image 0xE000.
    QTest::newRow("SFC: LoROM") << int(Sfc) << pattern(0x40000, 6) << "lorom" << nvram << 0x6000 << 1 << 8192;
    // The DSP variant of the board must still give the plain HiROM type, 2.
    QTest::newRow("SFC: HiROM") << int(Sfc) << pattern(0x80000, 7) << "hirom_dsp" << "" << 0xE000 << 2 << 0;
}

// Follows one cartridge through the whole chain: list and image folder go into build_tables(), the
// resulting row is checked against a key worked out here, and the same row then has to lead the
// console's identify worker to the title.
void TestDbgen::keyedRowIsFoundByTheIdentifyWorker()
{
    QFETCH(int, console);
    QFETCH(QByteArray, rom);
    QFETCH(QString, slot);
    QFETCH(QString, more);
    QFETCH(int, block);
    QFETCH(int, mmcType);
    QFETCH(int, ramSize);

    QTemporaryDir tmp;
    const QString romDir = tmp.filePath("roms");
    // The image sits in a subfolder and its name is not taken from the list, so it has to be found
    // by a search through the folders and matched by its content.
    writeFile(romDir + "/sub/cart.bin", rom);
    // The same size but other contents: this file matches no entry, so it must give a warning and
    // no row.
    writeFile(romDir + "/unrelated.bin", pattern(rom.size(), 99));

    // Both arrays are indexed by the Console enum and must keep its order: Md, Sms, Msx, Sfc.
    const char *files[] = {"megadriv.xml", "sms.xml", "msx2_cart.xml", "snes.xml"};
    const Family families[] = {Family::Md, Family::Sms, Family::Msx, Family::Sfc};
    const QString title = QString::fromUtf8("Test Cart (Japan) \xE2\x98\x85");
    const QString info = QStringLiteral("<info name=\"alt_title\" value=\"テスト\"/>");
    Report report(nullptr);
    // The first entry describes an image that isn't in the folder. The row must therefore come
    // from the second entry, and its title proves that the right one was matched.
    const Lists lists = parseLists({{files[console], listXml(entryXml("other", "Other", pattern(rom.size(), 50), slot) +
                                                             entryXml("cart", title, rom, slot, more, info))}},
                                   report);
    const Tables t = build_tables(lists, {romDir}, report);
    QVERIFY2(report.errors().isEmpty(), qPrintable(report.errors().join('\n')));
    QVERIFY(anyContains(report.warnings(), "unrelated.bin: warning: matches no MD, SMS, MSX or SFC entry"));

    // The key covers just the 8 KiB identification block and not the whole image. For the LoROM
    // row that is bytes 0x6000 to 0x7FFF.
    const quint32 key = crcOf(rom.mid(block, 0x2000));
    const QVector<KeyedImage> images = t.images.value(families[console]);
    QCOMPARE(images.size(), 1);
    // The record keeps the bare file name, without the folders above it.
    QCOMPARE(images[0].file, QString("cart.bin"));

    // The row, as the table holds it, found by the console's identify worker through the
    // simulated reader holding the same image.
    const Software *entry = nullptr;
    // A family can have more than one list, so the list is found by its file name first. Entry 0
    // is the decoy and entry 1 the cartridge under test.
    for (const SoftwareList &l : lists[families[console]])
        if (l.file == files[console])
            entry = &l.entries[1];
    QVERIFY(entry);
    QString why;
    // Builds the simulated cartridge from the list entry and the ROM bytes. When that can't be
    // done the result is empty and `why` says what stood in the way.
    const auto cart = cartridge_for(families[console], *entry, bytes(rom), why);
    QVERIFY2(cart, qPrintable(why));
    sim::ScopedSimReader reader(*cart);
    // The records point into these buffers, so they are made here, outside the switch, and outlive
    // the worker. MdRecord and SmsRecord take UTF-8 text, MsxRecord and SfcRecord UTF-16.
    const QByteArray title8 = title.toUtf8();
    const std::u16string title16 = title.toStdU16String();
    WorkerRun run;
    QString found;
    switch (console) {
    case Md: {
        QCOMPARE(t.md.size(), 1);
        QCOMPARE(t.md[0].key, key);
        QCOMPARE(t.md[0].size, std::uint32_t(rom.size()));
        QCOMPARE(t.md[0].altTitle, QString::fromUtf8("テスト"));
        QCOMPARE(t.md[0].year, QString("199?"));
        const QByteArray alt = t.md[0].altTitle.toUtf8();
        const MdRecord row[] = {{title8.constData(), "199?", "Maker", alt.constData(), t.md[0].size, t.md[0].key}};
        mdThreadInfo worker;
        // The worker's table is replaced by this one row, so a title in the log can't have come
        // from the shipped tables.
        worker.databases.md = {row, 1};
        run = runWorker(worker);
        found = "Title: " + title;
        break;
    }
    case Sms: {
        QCOMPARE(t.sms.size(), 1);
        QCOMPARE(t.sms[0].key, key);
        const SmsRecord row[] = {{title8.constData(), t.sms[0].size, t.sms[0].key}};
        smsThreadInfo worker;
        worker.databases.sms = {row, 1};
        run = runWorker(worker);
        found = "Find game: " + title;
        break;
    }
    case Msx: {
        QCOMPARE(t.msx.size(), 1);
        QCOMPARE(t.msx[0].key, key);
        QCOMPARE(int(t.msx[0].mmcType), mmcType);
        const MsxRecord row[] = {{t.msx[0].size, t.msx[0].key, title16.c_str(), u"Maker", u"199?", t.msx[0].mmcType}};
        msxThreadInfo worker;
        worker.databases.msx = {row, 1};
        run = runWorker(worker);
        found = "Name: " + title;
        break;
    }
    case Sfc: {
        QCOMPARE(t.sfc.size(), 1);
        QCOMPARE(t.sfc[0].key, key);
        QCOMPARE(int(t.sfc[0].mmcType), mmcType);
        QCOMPARE(t.sfc[0].ramSize, std::uint32_t(ramSize));
        QCOMPARE(t.sfc[0].romSize, std::uint32_t(rom.size()));
        QCOMPARE(t.sfc[0].altName, QString::fromUtf8("テスト"));
        // The alternative title has been compared just above and isn't part of what the worker
        // must find, so the record leaves it empty.
        const SfcRecord row[] = {{title16.c_str(), u"199?", u"Maker", u"", t.sfc[0].romSize, t.sfc[0].ramSize,
                                  t.sfc[0].mmcType, t.sfc[0].key}};
        sfcThreadInfo worker;
        worker.databases.sfc = {row, 1};
        run = runWorker(worker);
        found = "Title: " + title;
        break;
    }
    }
    // Each worker words its result differently, which is why `found` is set in the switch.
    QVERIFY2(run.logged(found), qPrintable(run.log.join('\n')));
}

// Puts several images and boards that can't give a row into one run, next to a good one. Each must
// leave a warning that tells them apart, and none may stop the good row from being made.
void TestDbgen::imagesThatGiveNoRowAreReported()
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("roms");
    // The empty MSX image is all 0xFF, so there is no block in it with contents to make a key
    // from.
    const QByteArray md = pattern(0x20000, 1), emptyMsx(0x4000, char(0xFF)), kanji = pattern(0x4000, 3),
                     wrongSha = pattern(0x8000, 4);
    writeFile(dir + "/a/first.bin", md);
    writeFile(dir + "/b/second.bin", md); // the same cartridge twice: the first path is used
    writeFile(dir + "/empty.rom", emptyMsx);
    writeFile(dir + "/kanji.rom", kanji);
    writeFile(dir + "/wrongsha.sms", wrongSha);

    QString smsEntry = entryXml("wrongsha", "Wrong SHA", wrongSha);
    // The CRC-32 in the entry still fits the file, but the SHA-1 is now another one. A match by
    // CRC alone must not be enough when the list gives a SHA-1.
    smsEntry.replace(sha1Hex(wrongSha), QString(40, QLatin1Char('0')));
    Report report(nullptr);
    // The entry "odd" has no image in the folder. Its unknown board must be reported all the same,
    // from the list alone.
    const Lists lists = parseLists({{"megadriv.xml", listXml(entryXml("md", "MD", md))},
                                    {"sms.xml", listXml(smsEntry)},
                                    {"msx1_cart.xml", listXml(entryXml("empty", "Empty", emptyMsx) +
                                                              entryXml("kanji", "Kanji", kanji, "kanji"))},
                                    {"msx2_cart.xml", listXml(entryXml("odd", "Odd", pattern(0x4000, 5), "teleporter"))}},
                                   report);
    const Tables t = build_tables(lists, {dir}, report);
    const QStringList &w = report.warnings();

    QCOMPARE(t.md.size(), 1);
    QCOMPARE(t.images.value(Family::Md).value(0).file, QString("first.bin"));
    // The message names both files, the one passed over and the one used, so a reader can tell
    // which copy the row was keyed from.
    QVERIFY2(anyContains(w, "second.bin: warning: is a second image of megadriv.xml \"md\": " + dir + "/a/first.bin is used"),
             qPrintable(w.join('\n')));
    QVERIFY(t.sms.isEmpty());
    QVERIFY(anyContains(w, "wrongsha.sms: warning: has the CRC-32 of sms.xml \"wrongsha\" but not its SHA-1"));
    QVERIFY(t.msx.isEmpty());
    QVERIFY(anyContains(w, "0x4000 and 0x8000 both read empty"));
    QVERIFY(anyContains(w, "no MMC type fits board \"kanji\""));
    QVERIFY(anyContains(w, "msx2_cart.xml:3: warning: unknown board \"teleporter\" of \"odd\""));
    // All of these are warnings. An error would mean that the tables can't be made, while here the
    // good row is still there.
    QVERIFY(report.errors().isEmpty());
}

// --- bad input ---

void TestDbgen::badListWritesNothing_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message"); // start of the first message

    const QByteArray head = "<?xml version=\"1.0\"?>\n<softwarelist name=\"gba\">\n";
    const QByteArray entry = "<software name=\"a\">\n<description>A</description>\n<info name=\"serial\" value=\"AGB-A\"/>\n"
                             "<part name=\"cart\" interface=\"gba_cart\">\n<dataarea name=\"rom\" size=\"4194304\">\n";
    QTest::newRow("cut short") << head + entry << false << "gba.xml:8: error:";
    // The byte E9 is é in Latin-1, but in UTF-8 it would have to start a sequence of three bytes,
    // and "<" can't continue one.
    QTest::newRow("not UTF-8") << head + "<software name=\"a\">\n<description>Caf\xE9</description>\n</software>\n</softwarelist>\n"
                               << false << "gba.xml:4: error: bytes that are not UTF-8";
    QTest::newRow("tags that do not match") << head + "<software name=\"a\">\n</part>\n</softwarelist>\n" << false << "gba.xml:4: error:";
    QTest::newRow("not a software list") << QByteArray("<?xml version=\"1.0\"?>\n<html/>\n") << false
                                         << "gba.xml:2: error: the document is not a software list";
    // The document itself is well formed and only one value is unreadable, so this is a warning
    // and the tables are still written.
    QTest::newRow("an unreadable checksum is reported and goes on")
        << head + entry + "<rom name=\"a\" size=\"4194304\" crc=\"xyz\"/>\n</dataarea>\n</part>\n</software>\n</softwarelist>\n"
        << true << "gba.xml:8: warning: crc=\"xyz\" is not a CRC-32";
}

// Runs the whole generator on a folder where only gba.xml is given and the other lists are valid
// but empty, so the outcome rests on that one file.
void TestDbgen::badListWritesNothing()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, written);
    QFETCH(QString, message);

    QTemporaryDir tmp;
    writeLists(tmp.path(), {{"gba.xml", list}});
    const QString out = tmp.filePath("out");
    // A table from an earlier run, with contents the generator would never make, shows afterwards
    // whether the file was touched.
    writeFile(out + "/gba_table.cpp", "old");
    Options o{tmp.path(), out, {}, "test lists"};
    Report report(nullptr);
    QCOMPARE(generate(o, report), written);
    // Errors are put first, so messages[0] is the first error if there is one and the first
    // warning otherwise.
    const QStringList messages = report.errors() + report.warnings();
    QVERIFY2(!messages.isEmpty() && messages[0].startsWith(message), qPrintable(messages.join('\n')));
    if (written) {
        QVERIFY(fileBytes(out + "/text_table.cpp").contains("u\"AGB-A\\0\""));
        // Without a readable checksum the file can't become a reference row, so that table comes
        // out empty, though the entry keeps its texts.
        QVERIFY(fileBytes(out + "/reference_gba_table.cpp").contains("reference_gba_rows() { return {}; }"));
    } else {
        QCOMPARE(fileBytes(out + "/gba_table.cpp"), QByteArray("old"));
        // Hidden files are listed as well, so a temporary file left behind would make this fail.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"gba_table.cpp"});
    }
}

void TestDbgen::failedWriteLeavesEveryTableAsItWas()
{
    QTemporaryDir tmp;
    writeLists(tmp.path(), {});
    const QString out = tmp.filePath("out");
    writeFile(out + "/gba_table.cpp", "old");
    QDir().mkpath(out + "/sms_table.cpp"); // a folder where a table should go: that file can't be written
    Options o{tmp.path(), out, {}, "test lists"};
    Report report(nullptr);
    QVERIFY(!generate(o, report));
    QVERIFY(anyContains(report.errors(), "sms_table.cpp"));
    // By name, gba_table.cpp comes before sms_table.cpp. A generator that replaced the tables one
    // after another in that order would have overwritten it before it reached the one that fails.
    QCOMPARE(fileBytes(out + "/gba_table.cpp"), QByteArray("old"));
    // The filter takes files only, so the folder named sms_table.cpp isn't in the result; a
    // leftover temporary file would be.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"gba_table.cpp"});
}

// --- the shipped tables ---

namespace {

// When `skip` isn't empty, the lists and the source text are not filled in for use, so callers
// must look at it first.
struct Shipped {
    QString skip; // why the shipped tables can't be checked here
    Lists lists;
    QString source;
};

// The lists of the installed mame-data, when it is the version the committed tables came from.
const Shipped &shipped()
{
    // Built at the first call and kept, so the installed lists are read once for both tests that
    // need them. The early returns use the comma operator to set the reason and hand back the
    // struct in one statement.
    static const Shipped s = [] {
        Shipped s;
        if (!QFileInfo::exists(kMameLists + "/gba.xml"))
            return s.skip = "mame-data is not installed: the shipped tables can't be regenerated here", s;
        const QString version = installedMameData();
        // The version is read from the heading of one committed table, gba_table.cpp, and stands
        // for all of them.
        const QRegularExpression made("of Debian mame-data (\\S+) \\(CC0-1.0\\)");
        const auto m = made.match(QString::fromUtf8(fileBytes(kCommitted + "/gba_table.cpp")));
        // Another version of the lists would give other rows, and the comparison would then fail
        // without anything being wrong in the generator. So all three cases skip: version unknown,
        // heading not found, versions differ.
        if (version.isEmpty() || !m.hasMatch() || m.captured(1) != version)
            return s.skip = QString("the tables were made from mame-data %1; this machine has %2")
                                .arg(m.captured(1), version.isEmpty() ? "an unknown version" : version),
                   s;
        // render() gets this text as the source of the tables. It has to be worded as it was when
        // the committed ones were made, or no file would match byte for byte.
        s.source = "Debian mame-data " + version;
        Report report(nullptr);
        for (const FamilyInfo &f : families())
            for (const QString &file : f.lists)
                s.lists[f.family].append(*read_software_list(kMameLists + "/" + file, report));
        return s;
    }();
    return s;
}

} // namespace

void TestDbgen::shippedTablesRegenerateBitForBit()
{
    const Shipped &s = shipped();
    if (!s.skip.isEmpty())
        QSKIP(qPrintable(s.skip));

    // The project's own images, as scripts/regen-db passes them.
    QStringList romDirs;
    // Only folders that exist are passed on. With CARVEX_SHARED unset the first path becomes
    // "/roms", which is left out in the same way when there is no such folder.
    for (const QString &d : {qEnvironmentVariable("CARVEX_SHARED") + "/roms", QString("/usr/share/cbios")})
        if (QFileInfo(d).isDir())
            romDirs << d;
    Report report(nullptr);
    // The tables are made in memory only, so a difference is reported without changing the
    // committed files.
    const QMap<QString, QByteArray> files = render(build_tables(s.lists, romDirs, report), s.source);
    QVERIFY(report.errors().isEmpty());

    const QStringList keyed{"md_table.cpp", "sms_table.cpp", "msx_table.cpp", "sfc_table.cpp"};
    QStringList skippedKeyed;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QByteArray committed = fileBytes(kCommitted + "/" + it.key());
        // A keyed table that matches passes like the rest. One that differs is set aside only
        // under the condition below; a difference in a table not named in `keyed` fails at once.
        if (keyed.contains(it.key()) && committed != it.value()) {
            // Keyed tables depend on the images: compare them only where every image the
            // committed table names can be found.
            if (romDirs.size() < 2 || committed.contains("// Images:\n")) {
                skippedKeyed << it.key();
                continue;
            }
        }
        QVERIFY2(committed == it.value(), qPrintable(it.key() + " differs from what scripts/regen-db makes"));
    }
    // Compares the names in both directions: a table the generator makes must be committed, and a
    // committed one must still be made. Both sides are sorted by name, so the lists can be
    // compared as they are.
    const QStringList committed = QDir(kCommitted).entryList({"*_table.cpp"}, QDir::Files);
    QCOMPARE(committed, QStringList(files.keys()));
    // The skip comes last so that every other table has been compared by then. It marks the result
    // as incomplete instead of letting it pass as a full check.
    if (!skippedKeyed.isEmpty())
        QSKIP(qPrintable("keyed from images this checkout doesn't have: " + skippedKeyed.join(", ")));
}

// The other shipped test compares source text; this one reads the compiled tables through the
// functions the program uses. It would catch a text offset or an escape that is the same in both
// sources but reads back wrongly.
void TestDbgen::shippedTablesHoldTheListsTexts()
{
    const Shipped &s = shipped();
    if (!s.skip.isEmpty())
        QSKIP(qPrintable(s.skip));

    // What the program has compiled in reads back as the lists' own texts.
    Report report(nullptr);
    const QVector<GbaRow> gba = gba_rows(s.lists[Family::Gba], report);
    const Table<GbaRecord> gbaTable = gba_database();
    // The counts are compared first, and a mismatch ends the test here, so the loop below can't
    // index past the end of the compiled table.
    QCOMPARE(int(gbaTable.count), gba.size());
    int withSerial = 0;
    // Counts the entries with a serial straight from the list, as a check that doesn't depend on
    // gba_rows() itself.
    for (const Software &e : s.lists[Family::Gba][0].entries)
        withSerial += !e.infoValue("serial").isEmpty();
    QCOMPARE(gba.size(), withSerial);
    for (int i = 0; i < gba.size(); ++i) {
        const GbaRecord &r = gbaTable.rows[i];
        QCOMPARE(QString::fromUtf16(r.title), gba[i].title);
        QCOMPARE(QString::fromUtf16(r.year), gba[i].year);
        QCOMPARE(QString::fromUtf16(r.company), gba[i].company);
        QCOMPARE(QString::fromUtf16(r.serials), gba[i].serials);
        QCOMPARE(r.romSize, gba[i].romSize);
        QCOMPARE(r.save, gba[i].save);
    }

    // Only these three families have a table of names by header serial.
    const std::pair<Family, Table<SerialRecord>> serialTables[] = {
        {Family::Md, md_serials()}, {Family::Sms, sms_serials()}, {Family::Sfc, sfc_serials()}};
    for (const auto &[family, table] : serialTables) {
        const QVector<SerialRow> rows = serial_rows(family, s.lists[family]);
        QCOMPARE(int(table.count), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(QString::fromUtf8(table.rows[i].code), rows[i].code);
            QCOMPARE(QString::fromUtf8(table.rows[i].title), rows[i].title);
            QCOMPARE(QString::fromUtf8(table.rows[i].year), rows[i].year);
            QCOMPARE(QString::fromUtf8(table.rows[i].publisher), rows[i].publisher);
        }
    }

    const Table<ReferenceRecord> ref = reference_table();
    // The reference table is one run of rows for all consoles, family after family in the order of
    // families(). This index goes on from one family to the next and is never reset.
    std::size_t at = 0;
    for (const FamilyInfo &f : families()) {
        const ReferencePart part = reference_rows(f, s.lists[f.family]);
        QVERIFY(!part.rows.isEmpty());
        for (const ReferenceRow &row : part.rows) {
            // Checked before the row is read, because the number of rows isn't compared until the
            // end.
            QVERIFY(at < ref.count);
            const ReferenceRecord &r = ref.rows[at++];
            QCOMPARE(r.console, f.code);
            QCOMPARE(r.crc, row.crc);
            QCOMPARE(QString::fromUtf8(r.sha1), row.sha1);
            QCOMPARE(r.size, row.size);
            QCOMPARE(QString::fromUtf8(r.description), row.description);
            QCOMPARE(QString::fromUtf8(r.year), row.year);
            QCOMPARE(QString::fromUtf8(r.publisher), row.publisher);
        }
    }
    // Rows left over at the end of the compiled table, belonging to no list, would show up here.
    QCOMPARE(at, ref.count);
}

// The generator's consoles are the descriptors', in their order: a console added there and not
// here would have no rows, with no word said.
void TestDbgen::consolesAreTheDescriptors()
{
    // Equal sizes come first because the loop uses one index for both lists.
    QCOMPARE(families().size(), int(consoles().size()));
    for (int i = 0; i < families().size(); ++i) {
        QCOMPARE(int(families()[i].code), int(consoles()[std::size_t(i)].code));
        QVERIFY(!families()[i].lists.isEmpty());
        // Looking a family up must lead back to the same console as its place in the list.
        QCOMPARE(int(family_info(families()[i].family).code), int(families()[i].code));
    }
}

// Every mapper of the drivers joins a board the simulated reader models, of the mapper's own
// console, and no two mappers share one (a row copied and not changed). A misspelt name
// ("rtype" for "r-type") used to make the generator key the cartridge on a board guessed from
// the image, with no word said; the join is now between two enums, and its order and
// completeness are checked when it compiles.
void TestDbgen::mapperRowsJoinTheirBoards()
{
    using sim::Console;
    // One set serves all the consoles, so a board joined to mappers of two different consoles is
    // noticed too.
    QSet<int> seen;
    // Returns false only when the mapper has no modelled board, and the caller decides whether
    // that is allowed. The other two faults are recorded with qFail, because QVERIFY contains a
    // plain return and wouldn't compile in a lambda that returns bool. The loop then goes on and
    // can report further rows.
    auto check = [&](MapperId mapper, Console console) {
        const std::optional<sim::Board> board = sim_board_of(mapper);
        if (!board)
            return false;
        const QByteArray what = QByteArray::number(mapper.console()) + "/" + QByteArray::number(mapper.option()) + " on " +
                                sim::board_name(*board);
        if (sim::board_console(*board) != console)
            QTest::qFail(("a board of another console: " + what).constData(), __FILE__, __LINE__);
        if (seen.contains(int(*board)))
            QTest::qFail(("a board twice: " + what).constData(), __FILE__, __LINE__);
        seen.insert(int(*board));
        return true;
    };
    // Every MSX mapper must have a board, and so must every Game Boy one below. For the Super
    // Famicom some may have none, so there the joined ones are counted instead.
    for (const MsxMapperInfo &m : msx_mappers())
        QVERIFY(check(m.type, Console::Msx));
    int sfcModelled = 0;
    for (const SfcMapperInfo &m : sfc_mappers())
        sfcModelled += check(m.type, Console::SuperFamicom) ? 1 : 0;
    QCOMPARE(sfcModelled, 3); // LoROM, HiROM, extended HiROM; not the homebrew and 96 Mbit boards
    for (const GbMapperInfo &m : gb_mappers())
        QVERIFY(check(m.type, Console::GameBoy));

    QCOMPARE(sim_board_of(MsxMapper::RType), std::optional<sim::Board>(sim::Board::MsxRType));
    // The second argument is the ROM size. The same mapper joins another board at 0x600000 bytes,
    // which is 6 MiB or 48 Mbit.
    QCOMPARE(sim_board_of(SfcMapper::LoRom, 0x600000), std::optional<sim::Board>(sim::Board::SfcLoRom48Banked));
    // The low 32 bits of this size are 0x00600000, the size in the line above. Cut down to 32 bits
    // it would pick the 48 Mbit board, so this checks that the full 64 bits are compared.
    QCOMPARE(sim_board_of(SfcMapper::LoRom, 0x100000600000ull), std::optional<sim::Board>(sim::Board::SfcLoRom));
    // A default MapperId belongs to no board, and the join must say so with an empty result.
    QCOMPARE(sim_board_of(MapperId()), std::optional<sim::Board>());
}

// The guiless main starts a core application without a display, so the tests also run on machines
// that have none.
QTEST_GUILESS_MAIN(TestDbgen)
#include "tst_dbgen.moc"
