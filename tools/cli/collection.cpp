// SPDX-License-Identifier: GPL-3.0-or-later
#include "collection.h"

#include "output.h"

#include "drivers/havelist.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Writes the text as it stands, as UTF-8 with one newline after it. Text taken from the catalog's
// rows goes through printLine() instead, which filters it first.
void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The length is passed along, so a NUL inside the text would not cut the line short.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fputc('\n', to);
    // Flushed line by line, so lines on standard output and standard error keep their order when
    // both go to the same terminal.
    std::fflush(to);
}

// Every text of the catalog as it prints: nothing in it can steer the terminal.
void printLine(std::FILE *to, const QString &text) { print(to, plainLogLine(text)); }

// For display alone: the JSON listing writes paths as the catalog holds them, so a program reading
// it gets the same separators on every platform.
QString shownPath(const QString &path) { return QDir::toNativeSeparators(path); }

// Both commands start here. On false the reason is already printed, so the caller has nothing left
// to do but return 1.
bool readAll(std::FILE *err, const Collection &catalog, QVector<CollectionEntry> &dumps)
{
    const CatalogResult read = catalog.entries(dumps);
    if (read)
        return true;
    printLine(err, QStringLiteral("carvex-cli: the collection catalog %1 can not be read: %2")
                       .arg(shownPath(catalog.path()), read.why));
    return false;
}

// The name a dump lists under: the game's name a list gives it when verified, else the header's.
QString nameOf(const CollectionEntry &e)
{
    // The first candidate that is not empty wins. An unverified dump puts an empty string in first
    // place, so a game name it may carry is passed over: with an empty title and the code "ABCD"
    // it lists as "ABCD".
    for (const QString &name : {e.verified() ? e.gameName() : QString(), e.title, e.code})
        if (!name.isEmpty())
            return name;
    // A placeholder keeps the column filled, so the path after it does not move into the name's
    // place.
    return QStringLiteral("-");
}

QJsonObject jsonOf(const CollectionEntry &e)
{
    // The catalog keeps the header as JSON text; it is parsed here so that it nests as an array
    // and not as one quoted string. Text that is not a JSON array becomes an empty array.
    const QJsonArray header = QJsonDocument::fromJson(e.header.toUtf8()).array();
    // QJsonObject keeps its keys sorted, so the order written here is not the order printed.
    // Integers passed as double stay exact up to 2^53. The size claims are stored one per line:
    // "a\n\nb" gives two items and empty text gives an empty array. Whether the image exists is
    // looked up at the time of listing, not taken from the catalog.
    return {
        {QStringLiteral("id"), double(e.id)},
        {QStringLiteral("date"), e.dumpedAt.toString(Qt::ISODate)},
        {QStringLiteral("console"), e.console},
        {QStringLiteral("title"), e.title},
        {QStringLiteral("code"), e.code},
        {QStringLiteral("header"), header},
        {QStringLiteral("size"), double(e.size)},
        {QStringLiteral("romSize"), QJsonObject{{QStringLiteral("read"), double(e.sizeRead)},
                                                {QStringLiteral("decidedBy"), e.sizeEvidence},
                                                {QStringLiteral("claims"),
                                                 QJsonArray::fromStringList(e.sizeClaims.split(QLatin1Char('\n'), Qt::SkipEmptyParts))}}},
        {QStringLiteral("mapper"), e.mapper},
        {QStringLiteral("hashes"), QJsonObject{{QStringLiteral("crc32"), e.crc32},
                                               {QStringLiteral("md5"), e.md5},
                                               {QStringLiteral("sha1"), e.sha1},
                                               {QStringLiteral("sha256"), e.sha256}}},
        {QStringLiteral("verdict"), e.verdict},
        {QStringLiteral("verification"), QJsonObject{{QStringLiteral("verdict"), e.verdictText},
                                                     {QStringLiteral("referenceList"), e.referenceVerdict},
                                                     {QStringLiteral("listGame"), e.listGame},
                                                     {QStringLiteral("headerChecksums"), e.checksumVerdict},
                                                     {QStringLiteral("datFile"), e.datFile},
                                                     {QStringLiteral("datName"), e.datName},
                                                     {QStringLiteral("datGame"), e.datGame},
                                                     {QStringLiteral("readTwice"), e.readTwice},
                                                     {QStringLiteral("rereadChunks"), e.rereadChunks},
                                                     {QStringLiteral("secondRead"), e.secondRead}}},
        {QStringLiteral("reader"), QJsonObject{{QStringLiteral("label"), e.readerLabel},
                                               {QStringLiteral("firmware"), e.readerFirmware}}},
        {QStringLiteral("image"), e.imagePath},
        {QStringLiteral("imageExists"), QFileInfo::exists(e.imagePath)},
        {QStringLiteral("report"), e.reportPath},
        {QStringLiteral("program"), e.program},
    };
}

} // namespace

int list_collection(std::FILE *out, std::FILE *err, bool json, const Collection &catalog)
{
    // Rows print in the order entries() gives them; nothing here sorts.
    QVector<CollectionEntry> dumps;
    if (!readAll(err, catalog, dumps))
        return 1;
    if (json) {
        // An empty catalog still gives a whole document, with "dumps" as an empty array.
        QJsonArray rows;
        for (const CollectionEntry &e : dumps)
            rows.append(jsonOf(e));
        const QJsonObject all{{QStringLiteral("catalog"), catalog.path()}, {QStringLiteral("dumps"), rows}};
        // The indented form ends with its own newline, so none is added. QJsonDocument escapes
        // control characters inside strings, so the text does not pass through plainLogLine().
        std::fputs(QJsonDocument(all).toJson(QJsonDocument::Indented).constData(), out);
        std::fflush(out);
        return 0;
    }
    // The same verified() test that lets nameOf() use a list's game name.
    const auto verified = std::count_if(dumps.begin(), dumps.end(), [](const CollectionEntry &e) { return e.verified(); });
    print(out, dumps.isEmpty() ? QStringLiteral("Collection: %1 (no dumps on record)").arg(shownPath(catalog.path()))
                               : QStringLiteral("Collection: %1 (%2 dumps, %3 verified)")
                                     .arg(shownPath(catalog.path()))
                                     .arg(dumps.size())
                                     .arg(verified));
    // Padding never cuts: a value wider than its column pushes the rest of the line to the right.
    // A size of 32768 prints as four spaces and five digits. The seven texts go into one arg()
    // call, which fills the places in a single pass, so a title holding "%2" prints as it is.
    for (const CollectionEntry &e : dumps) {
        // A catalog from another machine still lists: its images are only not here.
        printLine(out, QStringLiteral("%1  %2  %3  %4  %5  %6%7")
                           .arg(e.dumpedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                e.console.leftJustified(3), e.verdict.leftJustified(10),
                                QString::number(e.size).rightJustified(9) + QStringLiteral(" bytes"), nameOf(e),
                                shownPath(e.imagePath),
                                QFileInfo::exists(e.imagePath) ? QString() : QStringLiteral(" (not found)")));
    }
    // Images that are not found do not change the status; only an unreadable catalog does.
    return 0;
}

int export_have_list(std::FILE *out, std::FILE *err, const QString &file, const Collection &catalog)
{
    // All dumps are handed over, verified or not. save_have_list() reports how many games it
    // wrote, and that count is the one printed, not the number of dumps.
    QVector<CollectionEntry> dumps;
    if (!readAll(err, catalog, dumps))
        return 1;
    QString why;
    int games = 0;
    if (!save_have_list(dumps, file, why, &games)) {
        printLine(err, QStringLiteral("carvex-cli: the have-list could not be saved to %1: %2").arg(shownPath(file), why));
        return 1;
    }
    printLine(out, QStringLiteral("Have-list of %1 verified cartridges saved: %2").arg(games).arg(shownPath(file)));
    return 0;
}
