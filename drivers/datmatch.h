// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user's DAT files say of one image, as a plain value: the dump's report carries it,
// the log and the rename offer are made from it, and a record of the dump can keep it as it is.

#include <QString>
#include <QStringList>

#include <cstdint>

struct DatMatch {
    enum class Result : std::uint8_t {
        None,        // no row of a DAT for the console has the image's size and CRC-32
        Verified,    // a row has its size and CRC-32, and every other hash the row carries agrees
        BadDump,     // as Verified, but the DAT marks the row a known bad dump
        HashDiffers, // size and CRC-32 agree, a hash the row carries (SHA-1, MD5, SHA-256) does not
    };
    Result result = Result::None;
    QString file;    // the DAT's file ("pack.zip/list.dat" for a member of a .zip)
    QString name;    // the DAT's own name, from its header
    QString version; // the DAT's version, from its header (may be empty)
    QString game;    // the game (or machine) the row belongs to
    QString rom;     // the row's file name
    QString status;  // the row's status as the DAT gives it: "baddump", "verified", ...; "good" when it gives none
    QStringList matched;   // the hashes that agree, in this order: "CRC-32", "MD5", "SHA-1", "SHA-256"
    QStringList differing; // the hashes the row carries that differ from the image's
    int datsChecked = 0;   // how many DATs were looked in (those of the console, and those of every console)

    bool verified() const { return result == Result::Verified; }
    // "NAME (VERSION)", or the name alone where the DAT gives no version.
    QString datTitle() const
    {
        return version.isEmpty() ? name : name + QStringLiteral(" (") + version + QLatin1Char(')');
    }
};

// "verified", "bad dump", "hash differs", "none": the report's word for a result.
inline const char *dat_result_name(DatMatch::Result result)
{
    switch (result) {
    case DatMatch::Result::Verified: return "verified";
    case DatMatch::Result::BadDump: return "bad dump";
    case DatMatch::Result::HashDiffers: return "hash differs";
    case DatMatch::Result::None: break;
    }
    return "none";
}
