// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DAT files: the reference lists of known dumps that collectors keep, beside the built-in one.
// Preservation groups publish one per console, listing every known dump with its name, size,
// CRC-32 and usually MD5, SHA-1 and SHA-256, and whether it is a known bad dump. Two formats:
//
//   XML:  <datafile> <header> <name>…</name> <version>…</version> </header>
//         <game name="…"> <rom name="….gb" size="…" crc="…" md5="…" sha1="…" status="…"/> </game>
//         …  (<machine> in place of <game> too)
//   text: clrmamepro ( name "…" version … )
//         game ( name "…" rom ( name "….gb" size … crc … md5 … sha1 … flags baddump ) )
//
// either plain or inside a .zip (every member named *.dat or *.xml is a DAT of its own). The XML
// reader fetches and expands no external entity. A file that cannot be read gives one problem
// that names it and the line, and is skipped; the others are used all the same.
//
// A DAT's console is told from its header's name ("Nintendo - Game Boy Advance") or, failing
// that, from its rows' file extensions; one whose console cannot be told is offered to every
// console. Rows are found by size and CRC-32 through an index, never by a scan.

#include "datmatch.h"
#include "digest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The most a DAT file, or the members of a .zip together, may hold once unpacked: the largest
// lists published are some tens of MiB, so more is a broken file or a zip bomb.
constexpr std::uint64_t kDatMaxBytes = 256u << 20;

struct DatRow {
    QByteArray game;  // UTF-8
    QByteArray name;  // the row's file name, UTF-8
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool hasSize = false, hasCrc = false;
    QByteArray md5, sha1, sha256; // lower-case hexadecimal; empty where the row gives none
    QByteArray status;            // as the DAT writes it ("baddump", "verified"); empty: none
    int line = 0;                 // where the row is in its file

    bool badDump() const { return status == "baddump"; }
    // A placeholder for a ROM nobody has dumped: it carries no hash to compare.
    bool noDump() const { return status == "nodump"; }
};

// How a DAT's console was told.
enum class DatConsoleFrom : std::uint8_t { Header, Extensions, None };

struct Dat {
    QString file; // where it was read: a path, or "ARCHIVE.zip/MEMBER.dat"
    QString name, version, description;
    int console = 0; // console code; 0: not told, the DAT is offered to every console
    DatConsoleFrom consoleFrom = DatConsoleFrom::None;
    std::vector<DatRow> rows;
    // Row indices by CRC-32; rows that give no CRC-32 by SHA-1.
    std::unordered_multimap<std::uint32_t, std::uint32_t> byCrc;
    std::unordered_multimap<std::string, std::uint32_t> bySha1;

    bool forConsole(int code) const { return console == 0 || console == code; }
    // "NAME (VERSION)", the name alone where there is no version.
    QString title() const;
};

using DatPtr = std::shared_ptr<const Dat>;

struct DatSet {
    std::vector<DatPtr> dats;
    // One line for each file (or member) that was skipped: "FILE, line N: what is wrong".
    QStringList problems;
};

// Parses the text of one DAT, in either format; `file` names it in the result. Null, with the
// reason in `problem` ("line 12: ..."), when the text is not a DAT this reads.
DatPtr parse_dat(const QByteArray &text, const QString &file, QString &problem);

// One file: a DAT, or a .zip of DATs. Never more than kDatMaxBytes are read or unpacked.
DatSet read_dat_file(const QString &path);
// The same for a file's bytes already read; `file` names it.
DatSet read_dat_bytes(const QByteArray &bytes, const QString &file);

// Every file of `paths`, in order. A file read before and unchanged since (its size and time
// of change the same) is taken from memory, not read again; safe from any thread.
DatSet load_dats(const QStringList &paths);

// The folder of the user's DATs: $XDG_DATA_HOME/carvex/dats (~/.local/share/carvex/dats).
QString dat_folder();
// The DATs in that folder (files named *.dat, *.xml or *.zip), sorted by name.
QStringList dat_folder_files();

// The best that the DATs for `console` say of an image of `size` bytes with these hashes: a
// verified row before a known bad dump before a row whose other hashes differ; the first DAT's
// row where two say the same.
DatMatch match_dats(const std::vector<DatPtr> &dats, int console, std::uint64_t size, const ImageHashes &hashes);

// The console's name as the window shows it ("GB/GBC"), or "every console" for 0.
QString dat_console_title(int console);
