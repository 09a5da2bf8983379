// SPDX-License-Identifier: GPL-3.0-or-later
#include "datcheck.h"

#include <QFileInfo>

#include <limits>

namespace {
// A name from a DAT, shown on one line whatever it holds.
QString quoted(const QString &text) { return visible_text(text); }
QString hashList(const QStringList &hashes) { return hashes.join(QStringLiteral(", ")); }
} // namespace

// Skipped files are all reported, whatever console they were meant for, since problems_ is taken
// before the DATs are filtered by console.
DatCheck::DatCheck(int console, const QStringList &extra, Table<ReferenceRecord> builtIn) : console_(console)
{
    QStringList paths = dat_folder_files();
    QStringList seen;
    // Canonical paths resolve links and relative parts, so an extra that reaches a folder file by
    // another route is still recognised as the same file.
    for (const QString &p : paths)
        seen << QFileInfo(p).canonicalFilePath();
    for (const QString &p : extra) {
        const QString canonical = QFileInfo(p).canonicalFilePath();
        // A path that does not exist has an empty canonical path. It is passed on each time, so
        // that load_dats can report it instead of it vanishing here.
        if (canonical.isEmpty() || !seen.contains(canonical))
            paths << p; // a file named twice is read once
        seen << canonical;
    }
    DatSet set = load_dats(paths);
    problems_ = set.problems;
    for (DatPtr &dat : set.dats)
        if (dat->forConsole(console))
            dats_.push_back(std::move(dat));
    applicable_ = int(dats_.size());

    // The records added below hold bare pointers into the rows' byte arrays, so dats_ must keep
    // its DATs for as long as references_ is used.
    references_.assign(builtIn.rows, builtIn.rows + builtIn.count);
    // Sizes are narrowed to 32 bits: a row of 4294967296 bytes would wrap to 0, so larger rows are
    // left out, as are those without a size or CRC-32.
    for (const DatPtr &dat : dats_)
        for (const DatRow &row : dat->rows)
            if (row.hasSize && row.hasCrc && row.size > 0 && row.size <= std::numeric_limits<std::uint32_t>::max() &&
                !row.badDump() && !row.noDump())
                references_.push_back({std::uint8_t(console), row.crc, row.sha1.constData(), std::uint32_t(row.size),
                                       row.game.constData(), "", ""});
}

QStringList DatCheck::problemLines() const
{
    QStringList lines;
    for (const QString &p : problems_)
        lines << tr("DAT skipped: %1").arg(p);
    return lines;
}

DatMatch DatCheck::match(std::uint64_t size, const ImageHashes &hashes) const
{
    // Searches the DATs themselves, not references_, so a known bad dump left out of the size
    // check can still be found here.
    return match_dats(dats_, console_, size, hashes);
}

QStringList DatCheck::lines(const DatMatch &m)
{
    switch (m.result) {
    case DatMatch::Result::Verified:
        // All values go into one arg() call, which substitutes in a single pass: a game name
        // containing "%2" stays as it is.
        return {tr("Matches '%1' in DAT '%2' (%3).").arg(quoted(m.game), quoted(m.datTitle()), hashList(m.matched))};
    case DatMatch::Result::BadDump:
        return {tr("The image matches a known bad dump: '%1' in DAT '%2' (%3).")
                    .arg(quoted(m.game), quoted(m.datTitle()), hashList(m.matched))};
    case DatMatch::Result::HashDiffers:
        return {tr("The CRC-32 matches '%1' in DAT '%2', but the %3 differs: the dump is not that ROM.")
                    .arg(quoted(m.game), quoted(m.datTitle()), hashList(m.differing))};
    case DatMatch::Result::None:
        break;
    }
    if (m.datsChecked == 1)
        return {tr("Not in the DAT for this console.")};
    if (m.datsChecked > 1)
        return {tr("Not in any of the %1 DATs for this console.").arg(m.datsChecked)};
    return {};
}

QString DatCheck::notInBuiltInList() { return tr("Not in the built-in reference list."); }

QString DatCheck::verdictText(const DatMatch &m)
{
    // Not passed through tr(), unlike verdictLine, so the report's wording does not change with
    // the language. Neither checks m.result; the caller must pass a verified match.
    return QStringLiteral("verified: matches '%1' in DAT '%2' (%3)").arg(quoted(m.game), quoted(m.datTitle()), hashList(m.matched));
}

QString DatCheck::verdictLine(const DatMatch &m)
{
    return tr("Verdict: verified: matches '%1' in DAT '%2' (%3).").arg(quoted(m.game), quoted(m.datTitle()), hashList(m.matched));
}

QStringList DatCheck::missing(const DatMatch &m)
{
    switch (m.result) {
    case DatMatch::Result::BadDump:
        return {tr("it matches a known bad dump in DAT '%1'").arg(quoted(m.datTitle()))};
    case DatMatch::Result::HashDiffers:
        return {tr("the CRC-32 matches '%1' in DAT '%2', the %3 differs")
                    .arg(quoted(m.game), quoted(m.datTitle()), hashList(m.differing))};
    case DatMatch::Result::None:
        // With no DAT checked there is nothing to miss, so the list stays empty.
        if (m.datsChecked > 0)
            return {tr("in no DAT")};
        break;
    case DatMatch::Result::Verified:
        break;
    }
    return {};
}
