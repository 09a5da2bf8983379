// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What can be said about a saved image beyond its CRC: whether a reference list knows it
// (whole-image CRC-32 and SHA-1), and whether it repeats itself because the ROM size chosen
// was larger than the cartridge.

#include "consoles.h"
#include "datmatch.h"
#include "digest.h"
#include "drivers/db/records.h"
#include "dumpresult.h"
#include "sizes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

enum class Verdict {
    Verified,     // CRC-32 and SHA-1 match a reference entry
    VerifiedCrc,  // CRC-32 matches an entry whose SHA-1 is not known (a ROM split into parts)
    ShaMismatch,  // CRC-32 and size match an entry, the SHA-1 does not
    Unknown,      // no entry of this console matches
};

struct Verification {
    Verdict verdict = Verdict::Unknown;
    const ReferenceRecord *entry = nullptr;
};

// `sha1` is the image's SHA-1 in hexadecimal.
Verification verify_image(const Table<ReferenceRecord> &table, int consoleCode, std::size_t size,
                          std::uint32_t crc, const QByteArray &sha1);

// The smallest size the image shrinks to while its second half equals its first half, not
// below `smallest`; `size` itself when it does not repeat.
std::size_t repeat_period(const std::uint8_t *image, std::size_t size, std::size_t smallest);

class DatCheck;

// What the verdict on an image rests on, besides its bytes.
struct AssessFacts {
    const char *context = "";  // the translation context of the log's lines
    int console = 0;
    Table<ReferenceRecord> references; // the built-in reference list's rows
    const DatCheck *dats = nullptr;    // the user's DATs for this dump; nullptr: none
    // The cartridge's own checksums, recomputed over the image as its console counts them.
    std::vector<ImageChecksum> checksums;
    // Whether the cartridge's checksum covers `size` bytes of the image (nullptr: the console's
    // checksums cover any image they agree over).
    ChecksumRule covers = nullptr;
    bool twoReadsAgree = false; // every chunk was read twice, or the image a second time, and they agree
    // The database knows the cartridge and gave its size: a dump the list does not verify is suspect.
    bool databaseSized = false;
};

// The verdict on one image, in the log's words and the report's.
struct ImageAssessment {
    // Good: nothing speaks against the image. Suspect: a checksum or a list disagrees with it
    // (a second read tells a cartridge that carries a wrong checksum from a read gone wrong).
    // Bad: the list and the cartridge's own checksums both say it was read wrong.
    enum class Standing { Good, Suspect, Bad } standing = Standing::Good;
    DumpVerdict verdict = DumpVerdict::Unverified;
    bool checksumDiffers = false; // a checksum of the cartridge's own differs from the image
    // What confirms the image read once: a list's match alone (first_read_confirmed_by).
    SizeEvidence confirmedBy = SizeEvidence::None;
    QStringList lines;       // the log's lines, translated
    QString referenceVerdict; // the report's words: what the built-in list says,
    QString checksumVerdict;  // what the cartridge's own checksums say,
    QString verdictText;      // and the verdict
    DatMatch dat;             // what the user's DATs say
};

// Pure: the verdict on `size` bytes of an image whose hashes and size conclusion are given.
ImageAssessment assess_image(const std::uint8_t *image, std::size_t size, const ImageHashes &hashes,
                             const SizeConclusion &sizes, const AssessFacts &facts);
