// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collection: every finished, saved dump on record in one SQLite catalog of the user's
// ($XDG_DATA_HOME/carvex/collection.sqlite, ~/.local/share/carvex/ by default), so that a
// collector can see which cartridges are dumped, which verified, which need another go, and
// whether the cartridge in the slot was dumped before.
//
// The catalog only remembers: images and reports stay where the user saved them, a row removed
// takes no file with it, and a row whose files are not on this machine still lists. A catalog
// that can not be written (locked, read-only, full, damaged, made by a newer program) never
// fails a dump: the dump's log says so and why.
//
// The window and carvex-cli may use the catalog at the same time: it is kept in write-ahead-log
// mode, a writer waits a while for another to finish, and every write is one transaction. Each
// call opens a connection of its own on the calling thread and closes it before it returns.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QVector>

struct DumpReport;
struct Identification;
class DumpThread;

// One dump on record. Texts are as the dump's report has them (control characters of a
// cartridge's header made visible); hashes in lower-case hexadecimal.
struct CollectionEntry {
    qint64 id = 0;
    QDateTime dumpedAt;    // when the image was saved (UTC)
    QString console;       // the console's short name: md, sms, msx, sfc, gb, gba
    QString title;         // the header's title (or name), trimmed; empty where the header has none
    QString code;          // the header's product code (game code, serial); empty where it has none
    QString header;        // every field of the header, as a JSON array of [name, value]
    qint64 size = 0;       // bytes saved
    qint64 sizeRead = 0;   // bytes read
    QString sizeEvidence;  // what decided the size saved
    QString sizeClaims;    // each source's size ("header: 1048576 bytes"), one a line
    QString mapper;        // the mapper the dump was read with; empty where the console takes none
    QString crc32, md5, sha1, sha256;
    QString verdict;       // "verified", "consistent" or "unverified"
    QString verdictText;   // the verdict as the report words it, with the evidence that is missing
    QString referenceVerdict; // what the reference list says
    QString checksumVerdict;  // what the cartridge's own checksums say
    QString listGame;      // the reference list's name of the image, where the list knows it
    QString datFile, datName, datGame; // a DAT that knows the image: its file, its own name, the game's name
    bool readTwice = false;
    QString secondRead;    // what an automatic second read showed; empty: none was made
    QString rereadChunks;  // image offsets of the chunks read more than twice ("0x8000, 0x10000")
    QString readerLabel, readerFirmware;
    QString imagePath, reportPath; // absolute; reportPath empty: no report was saved
    QString program;       // the program and version that made the dump ("carvex-cli 1.0.0")

    bool verified() const { return verdict == QLatin1String("verified"); }
    // The game's name the verdict rests on: the DAT's, else the reference list's; empty when neither knows it.
    QString gameName() const { return datGame.isEmpty() ? listGame : datGame; }
};

// What a catalog operation came to: ok, or why not, in words for the log.
struct CatalogResult {
    bool ok = true;
    QString why;
    explicit operator bool() const { return ok; }
    static CatalogResult failed(const QString &why) { return {false, why}; }
};

class Collection {
    Q_DECLARE_TR_FUNCTIONS(Collection)
public:
    // The version of the catalog's layout this program writes. Every older one is brought up
    // to it, step by step, by the first write; a newer one is read but never written.
    static constexpr int kVersion = 2;

    // $XDG_DATA_HOME/carvex/collection.sqlite (~/.local/share/carvex/ without it).
    static QString defaultPath();

    explicit Collection(const QString &path = defaultPath()) : path_(path) {}
    const QString &path() const { return path_; }

    // Adds one dump in one transaction (making the catalog and its folder where there is none,
    // and bringing an older layout up to this version first).
    CatalogResult add(const CollectionEntry &entry) const;
    // Takes the row `id` off the record; the files it names stay where they are.
    CatalogResult remove(qint64 id) const;
    // Every dump on record, newest first. No catalog yet: none, and ok. A catalog of an older or
    // newer layout is read as it stands (what it lacks stays empty), and is not changed.
    CatalogResult entries(QVector<CollectionEntry> &out) const;
    // The dumps of the image with this SHA-1 for this console, newest first.
    CatalogResult dumpsOfImage(const QString &console, const QString &sha1, QVector<CollectionEntry> &out) const;
    // The dumps of a cartridge that identify named `name` (the header's title or code, or a
    // list's name for it) for this console, newest first.
    CatalogResult dumpsNamed(const QString &console, const QString &name, QVector<CollectionEntry> &out) const;
    // The layout version of the catalog (0: none yet, or not a catalog); -1 when it can not be read.
    int version() const;

    // The entry a saved dump's report gives (everything but the paths, the console's short name
    // and the list's name, which the dump itself knows).
    static CollectionEntry entryOf(const DumpReport &report);

    // After a saved dump: puts it on record and returns the lines for the dump's log: the last
    // dump of the same image, when there was one ("Dumped on DATE: verified as NAME"), or why
    // the catalog could not be written. `reportPath`: the report saved beside the image, if any.
    static QStringList recordDump(const DumpThread &dump, const DumpReport &report, const QByteArray &reportPath,
                                  const Collection &catalog = Collection());
    // After an identify run: the line that says the cartridge it found was dumped before, if it
    // was; nothing where the catalog has no such dump or can not be read.
    static QStringList recall(const Identification &found, const Collection &catalog = Collection());
    // "Dumped on DATE: verified as NAME" (or what the dump's verdict was) of the best of `dumps`:
    // the newest verified one, else the newest.
    static QString dumpedOnLine(const QVector<CollectionEntry> &dumps);

private:
    QString path_;
};
