// SPDX-License-Identifier: GPL-3.0-or-later
#include "tables.h"

#include "image.h"
#include "keys.h"

#include <QFileInfo>

namespace dbgen {

namespace {

// Turns the parsed lists into the rows of the tables. Reference rows, GBA rows and header serials
// come from the lists alone. Rows of the keyed families also need a cartridge image, so
// build_tables() gathers the entries whose whole image is known and has find_and_key() match them
// with files. The board name, read from the "slot" feature, decides the mapper type, and an MSX or
// SFC entry whose board fits none is reported and gets no row. The gathered entries are pointers
// into `lists`, which must stay unchanged meanwhile.
QString slot_of(const Software &s)
{
    const Part *p = s.romPart();
    return p ? p->feature(QStringLiteral("slot")) : QString();
}

// "nvram" is preferred to "sram" whatever their order in the list, and the first one found settles
// the size even when that is 0. No such area means 0.
std::uint32_t save_size(const Software &s)
{
    const Part *p = s.romPart();
    if (!p)
        return 0;
    for (const char *name : {"nvram", "sram"})
        if (const DataArea *a = p->area(QLatin1String(name)))
            return std::uint32_t(a->size);
    return 0;
}

} // namespace

// Only entries with a serial get a row, and those without one are passed over silently. The size
// is that of the ROM area, not the sum of its files, so entries whose image is unknown can still
// have a row.
QVector<GbaRow> gba_rows(const QVector<SoftwareList> &lists, Report &report)
{
    QVector<GbaRow> rows;
    for (const SoftwareList &list : lists) {
        for (const Software &s : list.entries) {
            const QString serials = s.infoValue(QStringLiteral("serial"));
            if (serials.isEmpty())
                continue;
            const Part *part = s.romPart();
            const DataArea *rom = part ? part->area(QStringLiteral("rom")) : nullptr;
            if (!rom || rom->malformed) {
                report.warning(s.where(), QStringLiteral("\"%1\" has no readable ROM size: no row").arg(s.name));
                continue;
            }
            const QString slot = part->feature(QStringLiteral("slot"));
            auto save = gba_save_of(slot);
            // An unknown board costs the entry its save type, not its row: it is warned about and
            // stored as None.
            if (!save) {
                report.warning(s.where(), QStringLiteral("unknown board \"%1\" of \"%2\": no save type").arg(slot, s.name));
                save = GbaSaveType::None;
            }
            rows.append({s.description, s.year, s.publisher, serials, std::uint32_t(rom->size), *save});
        }
    }
    return rows;
}

// One row for each code, so an entry whose serial text yields three codes gets three rows that
// differ only in the code, and one that yields none gets no row.
QVector<SerialRow> serial_rows(Family family, const QVector<SoftwareList> &lists)
{
    QVector<SerialRow> rows;
    for (const SoftwareList &list : lists)
        for (const Software &s : list.entries)
            for (const QString &code : header_serial_codes(family, s.infoValue(QStringLiteral("serial"))))
                rows.append({code, s.description, s.year, s.publisher});
    return rows;
}

// Each entry ends either as a row or in one of the `leftOut` counts, so the rows and those counts
// add up to `entries`.
ReferencePart reference_rows(const FamilyInfo &family, const QVector<SoftwareList> &lists)
{
    // Entries left out here are expected (interleaved files, bad dumps): they are counted in
    // the table's header rather than reported one by one.
    ReferencePart part;
    for (const SoftwareList &list : lists)
        for (const Software &s : list.entries) {
            ++part.entries;
            const WholeImage w = whole_image(s);
            // The cast loses nothing, since whole_image() refuses sizes above 0xFFFFFFFF.
            if (w.known)
                part.rows.append({family.code, w.crc, w.sha1, std::uint32_t(w.size), s.description, s.year, s.publisher});
            else
                ++part.leftOut[w.why];
        }
    return part;
}

// Only reports; it takes nothing out of the lists. The rows are held back later, in
// build_tables(), where the type is looked up again.
void check_boards(Family family, const QVector<SoftwareList> &lists, Report &report)
{
    for (const SoftwareList &list : lists)
        for (const Software &s : list.entries) {
            const QString slot = slot_of(s);
            // Stays true for families other than MSX and SFC, whose boards are not checked. For
            // SFC the ROM size is passed as 0, because only the presence of a type matters here;
            // the real size is used when the row is made.
            bool known = true;
            if (family == Family::Msx)
                msx_mapper_of(slot, &known);
            else if (family == Family::Sfc)
                known = sfc_mmc_type(slot, 0).has_value();
            if (known)
                continue;
            if (slot.isEmpty())
                report.warning(s.where(), QStringLiteral("\"%1\" names no board: the entry gets no row").arg(s.name));
            else
                report.warning(s.where(), QStringLiteral("unknown board \"%1\" of \"%2\": the entry gets no row").arg(slot, s.name));
        }
}

Tables build_tables(const Lists &lists, const QStringList &romDirs, Report &report)
{
    Tables t;
    for (const FamilyInfo &f : families())
        t.reference[f.family] = reference_rows(f, lists.value(f.family));
    t.gba = gba_rows(lists.value(Family::Gba), report);
    for (const FamilyInfo &f : families())
        if (has_header_serials(f.family))
            t.serials[f.family] = serial_rows(f.family, lists.value(f.family));

    // The keyed families: entries whose image can be recognised, in list order.
    QVector<Wanted> wanted;
    for (const FamilyInfo &f : families()) {
        if (!f.keyed())
            continue;
        check_boards(f.family, lists.value(f.family), report);
        // `wanted` keeps the addresses of these entries, so the loops have to go by reference:
        // with a copy, the pointers would dangle after its iteration.
        for (const SoftwareList &list : lists[f.family])
            for (const Software &s : list.entries) {
                WholeImage w = whole_image(s);
                if (w.known)
                    wanted.append({f.family, &s, w});
            }
    }
    // Without image folders the tables made from the lists are complete and the keyed ones stay
    // empty. The board warnings have been given by then in either case.
    if (romDirs.isEmpty())
        return t;

    // Each result points into `wanted`, which must not grow or be changed during this loop.
    for (const Found &found : find_and_key(wanted, romDirs, report)) {
        const Software &s = *found.wanted->entry;
        const std::uint32_t size = std::uint32_t(found.wanted->image.size);
        // Cleared when no row is made, so that `images` names only files that gave a row.
        bool added = true;
        switch (found.wanted->family) {
        case Family::Md:
            t.md.append({s.description, s.year, s.publisher, s.infoValue(QStringLiteral("alt_title")), size, found.key});
            break;
        case Family::Sms:
            t.sms.append({s.description, size, found.key});
            break;
        case Family::Msx: {
            const auto type = msx_mapper_of(slot_of(s));
            if (!type) {
                report.warning(s.where(), QStringLiteral("no MMC type fits board \"%1\" of \"%2\": no row").arg(slot_of(s), s.name));
                added = false;
                break;
            }
            t.msx.append({size, found.key, s.description, s.publisher, s.year, *type});
            break;
        }
        case Family::Sfc: {
            const auto mmc = sfc_mmc_type(slot_of(s), size);
            // Homebrew is a value the lookup can return, but it is handled like no match at all: a
            // warning and no row.
            if (!mmc || *mmc == SfcMapper::Homebrew) {
                report.warning(s.where(), QStringLiteral("no MMC type fits board \"%1\" of \"%2\": no row").arg(slot_of(s), s.name));
                added = false;
                break;
            }
            t.sfc.append({s.description, s.year, s.publisher, s.infoValue(QStringLiteral("alt_title")), size,
                          save_size(s), *mmc, found.key});
            break;
        }
        default:
            added = false;
        }
        // Keeps the file name without its folder, so the result does not depend on where the
        // images lie. The CRC-32 here is that of the whole image, not the key stored in the row.
        if (added)
            t.images[found.wanted->family].append(
                {QFileInfo(found.path).fileName(), found.wanted->image.crc, QStringLiteral("%1 %2").arg(s.list, s.name)});
    }
    return t;
}

} // namespace dbgen
