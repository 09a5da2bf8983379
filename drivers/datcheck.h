// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's DAT files during one dump of one console: loaded when the dump starts (the
// problems of those that cannot be read are logged, the others are used), their rows' sizes
// given to the size check beside the built-in reference list's, and after the read what they say
// of the image, in the words of the log and of the report.

#include "dat.h"
#include "drivers/db/records.h"
#include "frame.h"

#include <QCoreApplication>
#include <QStringList>

#include <vector>

class DatCheck {
    Q_DECLARE_TR_FUNCTIONS(DatCheck)
public:
    // The DATs of the user's folder and `extra` (named for one run) for `console`. `builtIn`:
    // the built-in reference rows the size check takes as well.
    DatCheck(int console, const QStringList &extra, Table<ReferenceRecord> builtIn);

    // One log line for each DAT that was skipped.
    QStringList problemLines() const;
    // The built-in rows and those of every DAT for the console (known bad dumps left out): the
    // sizes and prefix CRC-32s the size check looks an image up by. Valid while this lives.
    Table<ReferenceRecord> sizeReferences() const { return {references_.data(), references_.size()}; }
    // Whether any DAT applies to the console.
    bool any() const { return applicable_ > 0; }

    DatMatch match(std::uint64_t size, const ImageHashes &hashes) const;

    // The log's lines of a match, after the built-in list's line (none when no DAT applies).
    static QStringList lines(const DatMatch &m);
    // The line of the built-in list's verdict where it knows no entry: "can't be verified" is
    // not said of an image that a DAT verifies.
    static QString notInBuiltInList();
    // "verified: matches 'NAME' in DAT 'TITLE' (CRC-32, SHA-1)": the verdict of a verified
    // match, as the report writes it, and as the log's verdict line says it.
    static QString verdictText(const DatMatch &m);
    static QString verdictLine(const DatMatch &m);
    // What is missing for a verdict, beside "not in the reference list" (nothing when no DAT
    // applies or one verifies the image).
    static QStringList missing(const DatMatch &m);

private:
    int console_;
    std::vector<DatPtr> dats_;
    QStringList problems_;
    int applicable_ = 0;
    std::vector<ReferenceRecord> references_;
};
