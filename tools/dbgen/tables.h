// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of every table the program ships, built from the lists (and, for the keyed
// databases, from images found on disk) before any file is written.

#include "consoles.h"
#include "softlist.h"

#include <QMap>

#include <cstdint>

namespace dbgen {

struct MdRow {
    QString title, year, publisher, altTitle;
    std::uint32_t size = 0, key = 0;
};
struct SmsRow {
    QString title;
    std::uint32_t size = 0, key = 0;
};
struct MsxRow {
    std::uint32_t size = 0, key = 0;
    QString name, company, year;
    MsxMapper mmcType = MsxMapper::Plain;
};
struct SfcRow {
    QString title, year, company, altName;
    std::uint32_t romSize = 0, ramSize = 0;
    SfcMapper mmcType = SfcMapper::Homebrew;
    std::uint32_t key = 0;
};
struct GbaRow {
    QString title, year, company, serials;
    std::uint32_t romSize = 0;
    GbaSaveType save = GbaSaveType::None;
};
struct ReferenceRow {
    std::uint8_t console = 0;
    std::uint32_t crc = 0;
    QString sha1;
    std::uint32_t size = 0;
    QString description, year, publisher;
};

// A name by a serial that headers carry.
struct SerialRow {
    QString code, title, year, publisher;
};

// An image that keyed a row, for the header of the keyed tables.
struct KeyedImage {
    QString file;  // file name without its folder
    std::uint32_t crc = 0;
    QString entry; // list file and entry name
};

struct ReferencePart {
    QVector<ReferenceRow> rows;
    int entries = 0;              // entries in the lists
    QMap<QString, int> leftOut;   // entries without a known whole image, by reason
};

struct Tables {
    QVector<MdRow> md;
    QVector<SmsRow> sms;
    QVector<MsxRow> msx;
    QVector<SfcRow> sfc;
    QVector<GbaRow> gba;
    QMap<Family, ReferencePart> reference;
    QMap<Family, QVector<KeyedImage>> images;
    QMap<Family, QVector<SerialRow>> serials; // the families with header serials
};

// The lists of every family, read from files named as families() says.
using Lists = QMap<Family, QVector<SoftwareList>>;

// GBA rows: every entry with a serial.
QVector<GbaRow> gba_rows(const QVector<SoftwareList> &lists, Report &report);
// Serial rows of one family: for every entry with a serial, a row for each code a header of the
// family can carry, in list order.
QVector<SerialRow> serial_rows(Family family, const QVector<SoftwareList> &lists);
// Reference rows of one family: every entry whose whole image is known.
ReferencePart reference_rows(const FamilyInfo &family, const QVector<SoftwareList> &lists);
// Checks the board names of a keyed family's lists; unknown ones are reported.
void check_boards(Family family, const QVector<SoftwareList> &lists, Report &report);

// Everything: the four keyed databases from the images found in `romDirs`.
Tables build_tables(const Lists &lists, const QStringList &romDirs, Report &report);

} // namespace dbgen
