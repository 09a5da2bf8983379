// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A software list as the generator needs it: every <software> entry with its texts, its
// features and its data areas, in list order. Lists are the CC0 XML files of Debian's
// mame-data (hash/*.xml).

#include "report.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

namespace dbgen {

struct RomFile {
    QString name;               // empty for a reload/continue/fill row that carries no data
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> crc;
    QString sha1;               // lower-case, 40 hex digits, or empty
    QString loadflag;           // "", "reload", "load16_byte", ...
    QString status;             // "", "baddump", "nodump"
    bool malformed = false;     // a size, offset or checksum that could not be read
    qint64 line = 0;
};

struct DataArea {
    QString name;               // "rom", "nvram", "sram", ...
    std::uint64_t size = 0;
    QVector<RomFile> roms;
    bool malformed = false;     // the size could not be read
    qint64 line = 0;
};

struct Part {
    QString name;
    QVector<QPair<QString, QString>> features; // in list order
    QVector<DataArea> areas;

    QString feature(const QString &name) const;
    const DataArea *area(const QString &name) const; // the first one of that name
};

struct Software {
    QString list;               // file name of the list, e.g. "gba.xml"
    qint64 line = 0;            // line of <software>
    QString name;
    QString description;
    QString year;
    QString publisher;
    QVector<QPair<QString, QString>> info; // alt_title, serial, ...
    QVector<Part> parts;

    QString infoValue(const QString &name) const;
    // The first part that has a "rom" data area, or null.
    const Part *romPart() const;
    Where where() const { return {list, line}; }
};

struct SoftwareList {
    QString file; // file name only
    QVector<Software> entries;
};

// Reads one list. Bytes that are not UTF-8 and XML that is malformed or cut short are
// reported with their line; the list then counts as unreadable (nullopt), because a table
// made from part of a list would look complete and be wrong.
std::optional<SoftwareList> read_software_list(const QString &path, Report &report);
// The same from bytes already in memory; `file` names them in messages.
std::optional<SoftwareList> parse_software_list(const QByteArray &bytes, const QString &file, Report &report);

// Numbers as the lists write them: "0x80000", "2097152", "00000".
std::optional<std::uint64_t> parse_number(const QString &text);

} // namespace dbgen
