// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dump report a collector keeps beside an image: what was dumped, with what, how the
// settings were found, the cartridge's own header fields, the checksums and what they prove.
// Written after the image, as plain text (NAME.txt, NAME being the image's whole name) or as JSON.

#include "datmatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

enum class ReportFormat { None, Text, Json };

struct DumpReport {
    QString program, version;
    QDateTime date;
    QString readerLabel, readerFirmware;
    QString console;
    QString image; // the image file's path
    std::uint64_t size = 0;
    // Each setting used: name, value as the settings show it, and how it was found.
    struct Setting {
        QString name, value, origin;
    };
    QVector<Setting> settings;
    QVector<QPair<QString, QString>> header; // the cartridge header's fields, from the image
    // Bytes of the image that are the cartridge's registers, not its ROM: a read through the
    // slot shows the registers there, and an image of the ROM chip itself may differ in them.
    struct Registers {
        std::uint64_t offset, length;
        QString what;
    };
    QVector<Registers> registers;
    std::uint32_t crc32 = 0;
    QByteArray md5, sha1, sha256;
    QString referenceVerdict;  // what the reference list says
    QString checksumVerdict;   // what the cartridge's own checksums say
    QString verdict;           // verified / consistent / unverified
    DatMatch dat;              // what the user's DATs say (dat.datsChecked 0: none was looked in)
    // The ROM size: each source's claim ("header: 1048576"), the size read, the size saved, the
    // evidence that decided it and what the image showed past the saved size.
    QStringList sizeClaims;
    // What identify found for each size it proposed ("131072 bytes (header): the header's ROM
    // size code 0x02").
    QStringList sizeCandidates;
    std::uint64_t sizeRead = 0;
    QString sizeEvidence;
    QString sizeTail;
    QString sizeDoubt;  // the two sizes the evidence could not tell apart; empty: none
    QString secondRead; // what an automatic second read showed; empty: none was made
    bool readTwice = false;
    QVector<std::uint32_t> rereadChunks; // image offsets of the chunks read more than twice
};

QByteArray report_text(const DumpReport &r);
QByteArray report_json(const DumpReport &r);
// The report's path for an image: the image's whole name with ".txt" or ".json" added
// ("game.md.txt"). In the file system's bytes, so that a name that is not text keeps them.
QByteArray report_path(const QByteArray &imagePath, ReportFormat format);
