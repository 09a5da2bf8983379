// SPDX-License-Identifier: GPL-3.0-or-later
#include "collection.h"

#include "consoles.h"
#include "frame.h"
#include "identification.h"
#include "report.h"
#include "verify.h"
#include "worker.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
// How long a write waits for another program's write to end before it gives up ("database is
// locked"): a write takes milliseconds, so only a program stuck in one waits this out.
constexpr int kBusyTimeoutMs = 5000;
// Less room than this on the catalog's disk, and a write that fails there failed for want of it.
constexpr qint64 kLeastRoom = 64 * 1024;

// The catalog's layout, one step per version, from the first on. A step that has been released
// is never changed: a change is a step of its own, which brings every older catalog up to it.
struct LayoutStep {
    int version;
    const char *const *statements; // ends with nullptr
};
const char *const kVersion1[] = {
    "CREATE TABLE dumps ("
    " id INTEGER PRIMARY KEY,"
    " dumped_at TEXT NOT NULL," // ISO 8601, UTC: sorts as text
    " console TEXT NOT NULL,"
    " title TEXT NOT NULL DEFAULT '',"
    " code TEXT NOT NULL DEFAULT '',"
    " header TEXT NOT NULL DEFAULT '[]',"
    " size INTEGER NOT NULL,"
    " size_read INTEGER NOT NULL DEFAULT 0,"
    " size_evidence TEXT NOT NULL DEFAULT '',"
    " size_claims TEXT NOT NULL DEFAULT '',"
    " mapper TEXT NOT NULL DEFAULT '',"
    " crc32 TEXT NOT NULL,"
    " md5 TEXT NOT NULL,"
    " sha1 TEXT NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " verdict TEXT NOT NULL,"
    " verdict_text TEXT NOT NULL DEFAULT '',"
    " reference_verdict TEXT NOT NULL DEFAULT '',"
    " checksum_verdict TEXT NOT NULL DEFAULT '',"
    " list_game TEXT NOT NULL DEFAULT '',"
    " read_twice INTEGER NOT NULL DEFAULT 0,"
    " second_read TEXT NOT NULL DEFAULT '',"
    " reread_chunks TEXT NOT NULL DEFAULT '',"
    " reader_label TEXT NOT NULL DEFAULT '',"
    " reader_firmware TEXT NOT NULL DEFAULT '',"
    " image_path TEXT NOT NULL,"
    " report_path TEXT NOT NULL DEFAULT '',"
    " program TEXT NOT NULL DEFAULT '')",
    nullptr};
// A DAT file that knows the image, beside the built-in list; the dumps of one image found fast.
const char *const kVersion2[] = {
    "ALTER TABLE dumps ADD COLUMN dat_file TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE dumps ADD COLUMN dat_name TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE dumps ADD COLUMN dat_game TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX dumps_by_image ON dumps (console, sha1)",
    nullptr};
const LayoutStep kLayout[] = {{1, kVersion1}, {2, kVersion2}};
static_assert(sizeof kLayout / sizeof kLayout[0] == Collection::kVersion, "one step per version");

// The text columns and the entry's field each holds; the others are written and read by hand.
struct TextColumn {
    const char *name;
    QString CollectionEntry::*field;
};
const TextColumn kTextColumns[] = {
    {"console", &CollectionEntry::console},
    {"title", &CollectionEntry::title},
    {"code", &CollectionEntry::code},
    {"header", &CollectionEntry::header},
    {"size_evidence", &CollectionEntry::sizeEvidence},
    {"size_claims", &CollectionEntry::sizeClaims},
    {"mapper", &CollectionEntry::mapper},
    {"crc32", &CollectionEntry::crc32},
    {"md5", &CollectionEntry::md5},
    {"sha1", &CollectionEntry::sha1},
    {"sha256", &CollectionEntry::sha256},
    {"verdict", &CollectionEntry::verdict},
    {"verdict_text", &CollectionEntry::verdictText},
    {"reference_verdict", &CollectionEntry::referenceVerdict},
    {"checksum_verdict", &CollectionEntry::checksumVerdict},
    {"list_game", &CollectionEntry::listGame},
    {"dat_file", &CollectionEntry::datFile},
    {"dat_name", &CollectionEntry::datName},
    {"dat_game", &CollectionEntry::datGame},
    {"second_read", &CollectionEntry::secondRead},
    {"reread_chunks", &CollectionEntry::rereadChunks},
    {"reader_label", &CollectionEntry::readerLabel},
    {"reader_firmware", &CollectionEntry::readerFirmware},
    {"image_path", &CollectionEntry::imagePath},
    {"report_path", &CollectionEntry::reportPath},
    {"program", &CollectionEntry::program},
};

// The header fields that name the cartridge and those that give its code, in the order they
// are preferred (each console's header has at most one of each).
const char *const kTitleFields[] = {"Title", "Overseas name", "Domestic name"};
const char *const kCodeFields[] = {"Game code", "Serial", "Product code"};

QString whyOf(const QSqlError &e)
{
    const QString why = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
    return why.isEmpty() ? QStringLiteral("unknown error") : why;
}

QString dateText(const QDateTime &utc) { return utc.toUTC().toString(Qt::ISODateWithMs); }

// A connection of the calling thread's own, closed and removed when it goes: a connection may
// only be used on the thread that made it.
class Connection {
public:
    explicit Connection(const QString &path)
    {
        static QAtomicInteger<quint64> serial;
        name_ = QStringLiteral("carvex-collection-%1").arg(serial.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            why_ = whyOf(db.lastError());
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool opened() const { return why_.isEmpty(); }
    const QString &why() const { return why_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_, why_;
};

CollectionEntry entryFrom(const QSqlRecord &row)
{
    CollectionEntry e;
    auto value = [&row](const char *name) {
        const int at = row.indexOf(QLatin1String(name));
        return at < 0 ? QVariant() : row.value(at); // a column an older layout lacks stays empty
    };
    for (const TextColumn &c : kTextColumns)
        e.*c.field = value(c.name).toString();
    e.id = value("id").toLongLong();
    e.dumpedAt = QDateTime::fromString(value("dumped_at").toString(), Qt::ISODateWithMs).toUTC();
    e.size = value("size").toLongLong();
    e.sizeRead = value("size_read").toLongLong();
    e.readTwice = value("read_twice").toInt() != 0;
    return e;
}

bool driverAvailable() { return QSqlDatabase::isDriverAvailable(kDriver); }

} // namespace

QString Collection::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/carvex/collection.sqlite");
}

// --- writing ---

namespace {
CatalogResult write(const QString &path, const std::function<CatalogResult(QSqlQuery &)> &change);

// What SQLite says of a write that failed, with what the file system says where that is what
// stopped it: SQLite words a read-only disk "unable to open database file" and a full one
// "disk I/O error".
CatalogResult explained(const QString &path, const CatalogResult &result)
{
    if (result)
        return result;
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (folder.isDir() && ((file.exists() && !file.isWritable()) || !folder.isWritable()))
        return CatalogResult::failed(Collection::tr("it is read-only: %1").arg(result.why));
    const QStorageInfo disk(folder.absoluteFilePath());
    if (disk.isValid() && disk.isReadOnly())
        return CatalogResult::failed(Collection::tr("it is read-only: %1").arg(result.why));
    // Less than a write of a few pages and its log could take.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kLeastRoom)
        return CatalogResult::failed(Collection::tr("the disk is full: %1").arg(result.why));
    return result;
}

// One transaction on the catalog, brought up to this program's layout first; `change` does the
// rest. Either all of it is on record or none of it.
CatalogResult writeCatalog(const QString &path, const std::function<CatalogResult(QSqlQuery &)> &change)
{
    return explained(path, write(path, change));
}

CatalogResult write(const QString &path, const std::function<CatalogResult(QSqlQuery &)> &change)
{
    if (!driverAvailable())
        return CatalogResult::failed(Collection::tr("Qt's SQLite driver is not installed"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return CatalogResult::failed(Collection::tr("its folder %1 can not be made").arg(folder));
    if (QFileInfo(path).isDir())
        return CatalogResult::failed(Collection::tr("it is a folder"));
    Connection c(path);
    if (!c.opened())
        return CatalogResult::failed(c.why());
    QSqlQuery q(c.db());
    // Readers never wait for a writer, nor a writer for readers. Where the mode can not be set
    // (a catalog that is read-only or in use) the write below says why it fails, if it does.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // IMMEDIATE: the catalog is this writer's from the first statement on, so that two
    // programs never both bring it up to a new layout.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return CatalogResult::failed(whyOf(q.lastError()));
    auto undo = [&c](const QString &why) {
        QSqlQuery(c.db()).exec(QStringLiteral("ROLLBACK"));
        return CatalogResult::failed(why);
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return undo(whyOf(q.lastError()));
    const int version = q.value(0).toInt();
    if (version > Collection::kVersion)
        return undo(Collection::tr("a newer version of the program made it (layout %1; this one writes layout %2)")
                        .arg(version)
                        .arg(Collection::kVersion));
    if (version < Collection::kVersion) {
        for (const LayoutStep &step : kLayout) {
            if (step.version <= version)
                continue;
            for (const char *const *sql = step.statements; *sql; ++sql)
                if (!q.exec(QString::fromLatin1(*sql)))
                    return undo(whyOf(q.lastError()));
        }
        // A number of this program's own: no value from outside goes into the statement.
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(Collection::kVersion)))
            return undo(whyOf(q.lastError()));
    }
    const CatalogResult changed = change(q);
    if (!changed)
        return undo(changed.why);
    if (!q.exec(QStringLiteral("COMMIT")))
        return undo(whyOf(q.lastError()));
    return {};
}

// The rows `select` (a statement with `values` bound in order) gives, each as an entry.
CatalogResult readCatalog(const QString &path, const QString &select, const QVariantList &values,
                          QVector<CollectionEntry> &out)
{
    out.clear();
    if (!QFileInfo(path).isFile())
        return {}; // nothing dumped yet; a read never makes a catalog
    if (!driverAvailable())
        return CatalogResult::failed(Collection::tr("Qt's SQLite driver is not installed"));
    Connection c(path);
    if (!c.opened())
        return CatalogResult::failed(c.why());
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return CatalogResult::failed(whyOf(q.lastError()));
    if (q.value(0).toInt() == 0)
        return {}; // an empty file: the catalog is made by its first write
    q.finish();
    if (!q.prepare(select))
        return CatalogResult::failed(whyOf(q.lastError()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return CatalogResult::failed(whyOf(q.lastError()));
    while (q.next())
        out.append(entryFrom(q.record()));
    if (q.lastError().isValid())
        return CatalogResult::failed(whyOf(q.lastError()));
    return {};
}

const QString kNewestFirst = QStringLiteral(" ORDER BY dumped_at DESC, id DESC");
} // namespace

CatalogResult Collection::add(const CollectionEntry &entry) const
{
    return writeCatalog(path_, [&entry](QSqlQuery &q) -> CatalogResult {
        QStringList names{QStringLiteral("dumped_at"), QStringLiteral("size"), QStringLiteral("size_read"),
                          QStringLiteral("read_twice")};
        QVariantList values{dateText(entry.dumpedAt.isValid() ? entry.dumpedAt : QDateTime::currentDateTimeUtc()),
                            entry.size, entry.sizeRead, int(entry.readTwice)};
        for (const TextColumn &c : kTextColumns) {
            names << QString::fromLatin1(c.name);
            const QString &text = entry.*c.field;
            values << QVariant(text.isNull() ? QString(QLatin1String("")) : text); // an empty text is '', never NULL
        }
        if (!q.prepare(QStringLiteral("INSERT INTO dumps (%1) VALUES (%2)")
                           .arg(names.join(QLatin1Char(',')),
                                QString(QStringLiteral(",?")).repeated(names.size()).mid(1))))
            return CatalogResult::failed(whyOf(q.lastError()));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            return CatalogResult::failed(whyOf(q.lastError()));
        return {};
    });
}

CatalogResult Collection::remove(qint64 id) const
{
    return writeCatalog(path_, [id](QSqlQuery &q) -> CatalogResult {
        if (!q.prepare(QStringLiteral("DELETE FROM dumps WHERE id = ?")))
            return CatalogResult::failed(whyOf(q.lastError()));
        q.addBindValue(id);
        if (!q.exec())
            return CatalogResult::failed(whyOf(q.lastError()));
        return {};
    });
}

CatalogResult Collection::entries(QVector<CollectionEntry> &out) const
{
    return readCatalog(path_, QStringLiteral("SELECT * FROM dumps") + kNewestFirst, {}, out);
}

CatalogResult Collection::dumpsOfImage(const QString &console, const QString &sha1, QVector<CollectionEntry> &out) const
{
    return readCatalog(path_, QStringLiteral("SELECT * FROM dumps WHERE console = ? AND sha1 = ?") + kNewestFirst,
                       {console, sha1.toLower()}, out);
}

CatalogResult Collection::dumpsNamed(const QString &console, const QString &name, QVector<CollectionEntry> &out) const
{
    out.clear();
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return {};
    // Compared here rather than in the statement: a catalog of the first layout has no DAT columns.
    QVector<CollectionEntry> all;
    const CatalogResult read =
        readCatalog(path_, QStringLiteral("SELECT * FROM dumps WHERE console = ?") + kNewestFirst, {console}, all);
    for (const CollectionEntry &e : all)
        for (const QString *known : {&e.title, &e.code, &e.listGame, &e.datGame})
            if (!known->isEmpty() && known->trimmed() == wanted) {
                out.append(e);
                break;
            }
    return read;
}

int Collection::version() const
{
    if (!QFileInfo(path_).isFile())
        return 0;
    if (!driverAvailable())
        return -1;
    Connection c(path_);
    QSqlQuery q(c.db());
    if (!c.opened() || !q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// --- a dump's row ---

CollectionEntry Collection::entryOf(const DumpReport &r)
{
    CollectionEntry e;
    e.dumpedAt = r.date.isValid() ? r.date.toUTC() : QDateTime::currentDateTimeUtc();
    QJsonArray header;
    for (const auto &field : r.header) {
        header.append(QJsonArray{field.first, field.second});
        auto among = [&field](const auto &names) {
            return std::any_of(std::begin(names), std::end(names),
                               [&field](const char *name) { return field.first == QLatin1String(name); });
        };
        if (e.title.isEmpty() && among(kTitleFields))
            e.title = field.second.trimmed();
        if (e.code.isEmpty() && among(kCodeFields))
            e.code = field.second.trimmed();
    }
    e.header = QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact));
    e.size = qint64(r.size);
    e.sizeRead = qint64(r.sizeRead);
    e.sizeEvidence = r.sizeEvidence;
    e.sizeClaims = r.sizeClaims.join(QLatin1Char('\n'));
    for (const DumpReport::Setting &s : r.settings)
        if (s.name == QLatin1String("MMC type"))
            e.mapper = s.value;
    e.crc32 = QStringLiteral("%1").arg(r.crc32, 8, 16, QLatin1Char('0'));
    e.md5 = QString::fromLatin1(r.md5).toLower();
    e.sha1 = QString::fromLatin1(r.sha1).toLower();
    e.sha256 = QString::fromLatin1(r.sha256).toLower();
    // The report words the verdict "verified ...", "consistent: ..." or "unverified: ...".
    e.verdict = r.verdict.startsWith(QLatin1String("verified"))     ? QStringLiteral("verified")
                : r.verdict.startsWith(QLatin1String("consistent")) ? QStringLiteral("consistent")
                                                                     : QStringLiteral("unverified");
    e.verdictText = r.verdict;
    e.referenceVerdict = r.referenceVerdict;
    e.checksumVerdict = r.checksumVerdict;
    e.readTwice = r.readTwice;
    e.secondRead = r.secondRead;
    QStringList at;
    for (std::uint32_t a : r.rereadChunks)
        at << QStringLiteral("0x") + hex(a);
    e.rereadChunks = at.join(QStringLiteral(", "));
    // A DAT that knows the image (as a good dump or as a known bad one).
    if (r.dat.result == DatMatch::Result::Verified || r.dat.result == DatMatch::Result::BadDump) {
        e.datFile = r.dat.file;
        e.datName = r.dat.datTitle();
        e.datGame = r.dat.game;
    }
    e.readerLabel = r.readerLabel;
    e.readerFirmware = r.readerFirmware;
    e.program = (r.program + QLatin1Char(' ') + r.version).trimmed();
    return e;
}

QStringList Collection::recordDump(const DumpThread &dump, const DumpReport &report, const QByteArray &reportPath,
                                   const Collection &catalog)
{
    CollectionEntry e = entryOf(report);
    const ConsoleDescriptor &console = dump.console();
    e.console = QString::fromLatin1(console.name());
    const QByteArray image = dump.fileNameBytes.isEmpty() ? QFile::encodeName(dump.fileName) : dump.fileNameBytes;
    e.imagePath = QFileInfo(QFile::decodeName(image)).absoluteFilePath();
    if (!reportPath.isEmpty())
        e.reportPath = QFileInfo(QFile::decodeName(reportPath)).absoluteFilePath();
    const Verification v = verify_image(dump.references, console.code, std::size_t(report.size), report.crc32, report.sha1);
    if (v.entry && (v.verdict == Verdict::Verified || v.verdict == Verdict::VerifiedCrc))
        e.listGame = QString::fromUtf8(v.entry->description);

    QStringList lines;
    QVector<CollectionEntry> earlier;
    if (catalog.dumpsOfImage(e.console, e.sha1, earlier) && !earlier.isEmpty())
        lines << dumpedOnLine(earlier);
    const CatalogResult added = catalog.add(e);
    if (!added)
        lines << tr("The collection catalog %1 could not be written (%2): the dump is saved, but it is not on record.")
                     .arg(visible_text(QDir::toNativeSeparators(catalog.path())), added.why);
    return lines;
}

QStringList Collection::recall(const Identification &found, const Collection &catalog)
{
    const ConsoleDescriptor *console = console_by_code(found.console);
    if (!console || !found.usable() || found.name.trimmed().isEmpty())
        return {};
    QVector<CollectionEntry> dumps;
    if (!catalog.dumpsNamed(QString::fromLatin1(console->name()), found.name, dumps) || dumps.isEmpty())
        return {};
    return {dumpedOnLine(dumps)};
}

QString Collection::dumpedOnLine(const QVector<CollectionEntry> &dumps)
{
    if (dumps.isEmpty())
        return QString();
    const auto verified = std::find_if(dumps.begin(), dumps.end(), [](const CollectionEntry &e) { return e.verified(); });
    const CollectionEntry &best = verified != dumps.end() ? *verified : dumps.front();
    const QString date = best.dumpedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (best.verified())
        return best.gameName().isEmpty() ? tr("Dumped on %1: verified").arg(date)
                                         : tr("Dumped on %1: verified as %2").arg(date, visible_text(best.gameName()));
    if (best.verdict == QLatin1String("consistent"))
        return tr("Dumped on %1: not verified, but the cartridge's own checksums agreed").arg(date);
    return tr("Dumped on %1: unverified").arg(date);
}
