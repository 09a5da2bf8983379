// SPDX-License-Identifier: GPL-3.0-or-later
#include "image.h"

#include <zlib.h>

#include <algorithm>

namespace dbgen {

namespace {

// How a file is placed in the image, by its load flag. Unknown flags leave the entry out.
enum class Placement { Plain, Mirror, NotDerivable };

// Pairs one load flag with its effect on the image. The flag is compared whole and with its case.
struct FlagRow {
    const char *flag;
    Placement placement;
};

// A 16-bit big-endian area loads a plain file byte for byte, so "load16_word" is the file as it
// is; "load16_word_swap" stores it byte-swapped and "load16_byte" interleaves two files.
const FlagRow kFlags[] = {
    {"", Placement::Plain},
    {"load16_word", Placement::Plain},
    {"reload", Placement::Mirror},
    {"load16_byte", Placement::NotDerivable},
    {"load16_word_swap", Placement::NotDerivable},
    {"load32_word", Placement::NotDerivable},
    {"load32_word_swap", Placement::NotDerivable},
    {"load32_byte", Placement::NotDerivable},
    {"load32_dword", Placement::NotDerivable},
    {"continue", Placement::NotDerivable},
    {"fill", Placement::NotDerivable},
    {"ignore", Placement::NotDerivable},
};

// An absent loadflag attribute arrives as an empty string and so matches the first row, Plain.
Placement placement(const QString &flag)
{
    for (const FlagRow &r : kFlags)
        if (flag == QLatin1String(r.flag))
            return r.placement;
    return Placement::NotDerivable;
}

// Leaves `known` false and the size and CRC-32 at 0, so a caller has to test `known` before it
// uses them.
WholeImage unknown(const QString &why)
{
    WholeImage w;
    w.why = why;
    return w;
}

} // namespace

// Works from the list alone: the CRC-32 of the whole is computed from the checksums and sizes of
// the files, without their bytes. The first obstacle met ends the work, and its text is what
// reference_rows() counts left-out entries by.
WholeImage whole_image(const Software &entry)
{
    const Part *part = entry.romPart();
    if (!part)
        return unknown(QStringLiteral("no ROM area"));
    // romPart() picked this part because it has a "rom" area, so the pointer is not null.
    const DataArea &area = *part->area(QStringLiteral("rom"));
    if (area.malformed)
        return unknown(QStringLiteral("the ROM area's size is unreadable"));

    QVector<const RomFile *> files;
    for (const RomFile &r : area.roms) {
        // These checks come before the load flag is looked at, so even a mirror row that is
        // malformed or marked as a bad dump makes the image unknown.
        if (r.malformed)
            return unknown(QStringLiteral("a file's size, offset or CRC-32 is unreadable"));
        if (r.status == QLatin1String("nodump"))
            return unknown(QStringLiteral("a file was never dumped"));
        if (r.status == QLatin1String("baddump"))
            return unknown(QStringLiteral("a file is a known bad dump"));
        switch (placement(r.loadflag)) {
        case Placement::Mirror:
            continue;
        case Placement::NotDerivable:
            return unknown(QStringLiteral("files are loaded \"%1\"").arg(r.loadflag));
        case Placement::Plain:
            break;
        }
        // Asked only of files that are placed; a mirror row has already been passed over and needs
        // no checksum.
        if (!r.crc)
            return unknown(QStringLiteral("a file has no CRC-32"));
        files.append(&r);
    }
    if (files.isEmpty())
        return unknown(QStringLiteral("no ROM file"));
    // The walk below accepts only ascending offsets, while a list may name its files in any order.
    std::stable_sort(files.begin(), files.end(),
                     [](const RomFile *a, const RomFile *b) { return a->offset < b->offset; });

    WholeImage w;
    // End of the bytes placed so far. Two files of 0x80000 bytes at 0 and 0x80000 move it to
    // 0x80000 and then 0x100000; a second file at 0x60000 would overlap, one at 0x90000 would
    // leave a gap.
    std::uint64_t next = 0;
    for (const RomFile *r : files) {
        if (r->offset != next)
            return unknown(r->offset < next ? QStringLiteral("files overlap") : QStringLiteral("files leave a gap"));
        // crc32_combine takes the length of the second block as z_off_t.
        w.crc = next == 0 ? *r->crc : std::uint32_t(crc32_combine(w.crc, *r->crc, z_off_t(r->size)));
        next += r->size;
    }
    // Files that fill less than the area are accepted, and the image then has the size of the
    // files, not of the area.
    if (next > area.size)
        return unknown(QStringLiteral("the files are larger than the ROM area"));
    // The table rows hold sizes in 32 bits, so 0xFFFFFFFF is the largest that survives their
    // casts.
    if (next > 0xFFFFFFFFu)
        return unknown(QStringLiteral("the image is larger than 4 GiB"));
    w.known = true;
    w.size = next;
    // SHA-1 values cannot be combined the way CRC-32 values can, so only a single file's value can
    // stand for the image.
    if (files.size() == 1)
        w.sha1 = files.front()->sha1;
    return w;
}

} // namespace dbgen
