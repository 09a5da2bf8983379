// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a dump comes to, as one value: how it ended, and for a saved image the size kept and the
// evidence for it, the verdict, the hashes and the files written. The dump worker emits it once,
// at its end; the window and the command line each say it in their own way. Like
// Identification for an identify run.

#include "datmatch.h"
#include "digest.h"
#include "sizes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

// How a dump ended.
enum class DumpEnd : std::uint8_t {
    Saved,          // the image (and its report, where one was asked for) is saved
    SavedInDoubt,   // saved, but the evidence could not tell two ROM sizes apart (the larger kept)
    NoReader,       // no reader is connected, or its drive is not mounted: nothing was read
    ReaderBusy,     // another operation holds the reader: nothing was read
    ReaderUnusable, // the reader is there but can not be used (permission, pulled out, not a reader)
    NotSet,         // a setting the dump needs is missing or wrong (no ROM size, another console's mapper)
    TargetRefused,  // the image or its report can not be saved where they go: nothing was read
    ReadFailed,     // a command or a read failed, or a chunk never read the same twice
    Canceled,       // the user canceled it: no file was written
    NoCartridge,    // every byte is one value or the bus's own pattern: no cartridge answered
    ReadWrong,      // the reference list and the cartridge's own checksums both say the image is wrong
    SaveFailed,     // the image could not be written
    Failed,         // out of memory, or an error of the program: no file was written
};
// "saved", "no reader", ...: a word for each end, for reports and scripts.
const char *dump_end_name(DumpEnd end);

// What the evidence says of a saved image, strongest first.
enum class DumpVerdict : std::uint8_t {
    None,       // no image was assessed
    Verified,   // a reference list or a DAT of the user's knows the image
    Consistent, // the cartridge's own checksums agree over the whole image, or two reads agree
    Unverified, // nothing confirms it (the log and the report say what is missing)
};

struct DumpResult {
    DumpEnd end = DumpEnd::Failed;
    QString why; // a failure's reason, as the log's last line says it

    // Of an image that was read through (the fields below are empty otherwise).
    SizeConclusion sizes; // its size as saved: sizes.savedSize()
    ImageHashes hashes;
    DumpVerdict verdict = DumpVerdict::None;
    QString verdictText; // the report's verdict line ("verified against the reference list", ...)
    DatMatch dat;        // what the user's DATs say of it

    // The files written, in the file system's bytes.
    QByteArray imagePath, reportPath; // reportPath empty: no report was written
    QString reportProblem;            // the report could not be saved: why
    // A source says the cartridge holds more than was read, and nothing looked past the size
    // read: a dump at that size may show more (size 0: no such claim).
    SizeClaim longer{SizeSource::Default, 0};

    bool saved() const { return end == DumpEnd::Saved || end == DumpEnd::SavedInDoubt; }
    // The worker's error(int): 1 saved, 2 saved in doubt, 0 nothing saved.
    int code() const { return end == DumpEnd::Saved ? 1 : end == DumpEnd::SavedInDoubt ? 2 : 0; }
    // Nothing was read because of the reader itself: connecting it, or waiting, may be all it needs.
    bool readerMissing() const
    {
        return end == DumpEnd::NoReader || end == DumpEnd::ReaderBusy || end == DumpEnd::ReaderUnusable;
    }
};

Q_DECLARE_METATYPE(DumpResult)
Q_DECLARE_METATYPE(DumpVerdict)
