// SPDX-License-Identifier: GPL-3.0-or-later
#include "verify.h"

#include "datcheck.h"
#include "frame.h"

#include <QCoreApplication>

#include <cstring>
#include <functional>

// Weighs an image's hashes, the cartridge's own checksums and the size conclusion, and turns them
// into one verdict with the log's lines and the report's words. assess_image drives the work:
// verify_image looks the hashes up in the reference table, then referenceVerdict and
// checksumVerdict append to the same ImageAssessment, so the order of the calls is the order of
// the log's lines. missingEvidence is asked only when no stronger verdict fits. repeat_period
// stands apart from that path and looks at the image's bytes alone.
Verification verify_image(const Table<ReferenceRecord> &table, int consoleCode, std::size_t size,
                          std::uint32_t crc, const QByteArray &sha1)
{
    Verification result;
    for (std::size_t i = 0; i < table.count; ++i) {
        const ReferenceRecord &r = table.rows[i];
        if (r.console != consoleCode || r.crc != crc || r.size != size)
            continue;
        // A row without a SHA-1 can match by CRC-32 and size at most. The match is held while the
        // scan goes on, because a later row whose SHA-1 agrees still returns the full verdict.
        if (!r.sha1 || !*r.sha1) {
            if (result.verdict == Verdict::Unknown)
                result = {Verdict::VerifiedCrc, &r};
            continue;
        }
        // Both sides are lowered first, so a list written in capitals matches too. This is the one
        // result that ends the scan early.
        if (sha1.toLower() == QByteArray(r.sha1).toLower())
            return {Verdict::Verified, &r};
        // The first weaker result stays: neither a mismatch nor a CRC-only match replaces the
        // other, so the order of the rows decides between them.
        if (result.verdict == Verdict::Unknown)
            result = {Verdict::ShaMismatch, &r};
    }
    return result;
}

// Halves the period as long as its two halves are equal. Comparing inside the current period is
// enough, since the earlier rounds showed that the rest repeats it. With `smallest` 0x8000, an
// image of 0x40000 bytes that repeats every 0x10000 goes to 0x20000, then 0x10000, and stops there
// because the next halves differ. An odd size comes back unchanged.
std::size_t repeat_period(const std::uint8_t *image, std::size_t size, std::size_t smallest)
{
    std::size_t period = size;
    // The test against 0 ends the loop for an empty image when `smallest` is 0 too: 0 is even, and
    // comparing no bytes counts as equal, so the loop would never stop.
    while (period % 2 == 0 && period / 2 >= smallest && period / 2 > 0 &&
           std::memcmp(image, image + period / 2, period / 2) == 0)
        period /= 2;
    return period;
}

namespace {

// What the built-in reference list says: the log's line and the report's words.
void referenceVerdict(const Verification &v, const DatMatch &dat, const std::function<QString(const char *)> &t,
                      ImageAssessment &a)
{
    const QString entry = v.entry ? QString::fromUtf8(v.entry->description) + ", " + QString::fromUtf8(v.entry->year) +
                                        ", " + QString::fromUtf8(v.entry->publisher)
                                  : QString();
    // The lines go through `t` and follow the user's language; the report's words are fixed
    // English.
    switch (v.verdict) {
    case Verdict::Verified:
        a.lines << t("Verified: ") + entry;
        a.referenceVerdict = QStringLiteral("verified: ") + entry;
        break;
    case Verdict::VerifiedCrc:
        a.lines << t("Verified by CRC-32 alone (the reference list gives no SHA-1 for this ROM): ") + entry;
        a.referenceVerdict = QStringLiteral("verified by CRC-32 alone: ") + entry;
        break;
    case Verdict::ShaMismatch:
        a.lines << t("The CRC-32 matches %1 in the reference list, but the SHA-1 does not: "
                     "the dump is not that ROM.").arg(entry);
        a.referenceVerdict = QStringLiteral("the CRC-32 matches ") + entry + QStringLiteral(", the SHA-1 does not");
        break;
    case Verdict::Unknown:
        // When a DAT verifies the image, the line must not say that the dump can't be verified.
        a.lines << (dat.verified() ? DatCheck::notInBuiltInList() : t("Not in the reference list: the dump can't be verified."));
        a.referenceVerdict = QStringLiteral("not in the reference list");
        break;
    }
    a.lines << DatCheck::lines(dat);
}

// The cartridge's own checksums: a line each, and the report's words. Returns how many agree.
int checksumVerdict(const std::vector<ImageChecksum> &checksums, const std::function<QString(const char *)> &t,
                    ImageAssessment &a)
{
    int agreeing = 0;
    QStringList notes;
    for (const ImageChecksum &c : checksums) {
        QString name = t(c.name);
        // An empty name has no first character to raise.
        if (!name.isEmpty())
            name[0] = name[0].toUpper(); // it begins the line
        if (c.agrees()) {
            ++agreeing;
            a.lines << t("%1 agrees: 0x%2.").arg(name, hex(c.stored));
        } else {
            a.lines << t("%1 differs: the cartridge says 0x%2, the image gives 0x%3.").arg(name, hex(c.stored), hex(c.computed));
        }
        // The report takes the untranslated c.name, not the translated and capitalised `name` of
        // the log's line.
        notes << QStringLiteral("%1 %2 (0x%3, image 0x%4)")
                     .arg(QString::fromUtf8(c.name), c.agrees() ? QStringLiteral("agrees") : QStringLiteral("differs"),
                          hex(c.stored), hex(c.computed));
    }
    a.checksumVerdict = checksums.empty() ? QStringLiteral("none to check") : notes.join(QStringLiteral("; "));
    // One of two agreeing gives 2 > 1, a difference; with no checksums 0 > 0 is false, so having
    // none does not count as differing.
    a.checksumDiffers = int(checksums.size()) > agreeing;
    return agreeing;
}

// What keeps an image that no list verifies from a verdict: the evidence that is missing.
QStringList missingEvidence(const Verification &v, const DatMatch &dat, bool listed, int checked, int agreeing,
                            bool covers, const SizeConclusion &sizes, const std::function<QString(const char *)> &t)
{
    QStringList missing;
    // A mismatch means the CRC-32 is in the list, so it takes the place of "not in the reference
    // list".
    if (v.verdict == Verdict::ShaMismatch)
        missing << t("the reference list's entry of this CRC-32 has another SHA-1");
    else if (!listed)
        missing << t("not in the reference list");
    if (!listed)
        missing << DatCheck::missing(dat);
    // At most one of these is given. Coverage is worth naming only once every checksum agrees.
    if (checked == 0)
        missing << t("the cartridge carries no checksum of its own");
    else if (agreeing < checked)
        missing << t("its own checksum differs");
    else if (!covers)
        missing << t("its own checksum does not cover the whole image");
    if (sizes.shorterThan.size)
        missing << t("the image is shorter than the %1 says").arg(t(size_source_name(sizes.shorterThan.source)));
    // This looks at the doubt itself and not at inDoubt(), so it is named even for a size given by
    // hand.
    if (sizes.doubt.kind != SizeDoubt::None)
        missing << t("the ROM size is in doubt (%1 or %2)").arg(size_text(sizes.doubt.smaller), size_text(sizes.doubt.larger));
    // A size given by hand is saved whole: 512 KB read where the evidence supports 256 KB leaves
    // an upper half to report.
    if (sizes.byHand && sizes.provenSize < sizes.readSize)
        missing << t("the image past %1 adds nothing the cartridge holds").arg(size_text(sizes.provenSize));
    return missing;
}

} // namespace

ImageAssessment assess_image(const std::uint8_t *image, std::size_t size, const ImageHashes &hashes,
                             const SizeConclusion &sizes, const AssessFacts &facts)
{
    // `t` holds `facts` by reference, so it must not outlive this call.
    const std::function<QString(const char *)> t = [&facts](const char *text) {
        return QCoreApplication::translate(facts.context, text);
    };
    ImageAssessment a;
    const Verification v = verify_image(facts.references, facts.console, size, hashes.crc32, hashes.sha1);
    a.dat = facts.dats ? facts.dats->match(size, hashes) : DatMatch();
    const DatMatch &dat = a.dat;
    referenceVerdict(v, dat, t, a);
    const int checked = int(facts.checksums.size());
    const int agreeing = checksumVerdict(facts.checksums, t, a);
    // Verified: the list or a DAT of the user's knows the image. Consistent: the cartridge's own
    // checksums agree over the whole image, and the image is as long as every source says. Else:
    // unverified, with the evidence that is missing.
    const bool listed = v.verdict == Verdict::Verified || v.verdict == Verdict::VerifiedCrc || dat.verified();
    // Agreeing checksums are left out here on purpose: they are 16-bit sums and do not confirm the
    // reads.
    a.confirmedBy = first_read_confirmed_by(listed);
    const bool checksumsAgree = checked > 0 && agreeing == checked;
    // Without a coverage rule the checksums count as covering the image. With no checksums the
    // value has no effect on the verdict, since checksumsAgree is false then.
    const bool covers = !facts.covers || facts.covers(image, size);
    // Any one of these bars both consistent verdicts; a match in a list or DAT is not held back by
    // them.
    const bool sizeDoubtful = sizes.shorterThan.size || sizes.doubt.kind != SizeDoubt::None ||
                              (sizes.byHand && sizes.provenSize < sizes.readSize);
    // The DAT is asked first, so its wording is used when the reference list verifies the image as
    // well.
    if (dat.verified()) {
        a.lines << DatCheck::verdictLine(dat);
        a.verdictText = DatCheck::verdictText(dat);
        a.verdict = DumpVerdict::Verified;
    } else if (listed) {
        a.lines << t("Verdict: verified against the reference list.");
        a.verdictText = QStringLiteral("verified against the reference list");
        a.verdict = DumpVerdict::Verified;
    } else if (checksumsAgree && covers && !sizeDoubtful) {
        a.lines << t("Verdict: not in the reference list, but the cartridge's own checksums agree.");
        a.verdictText = facts.twoReadsAgree ? QStringLiteral("consistent: the cartridge's own checksums agree, two reads agree")
                                            : QStringLiteral("consistent: the cartridge's own checksums agree");
        a.verdict = DumpVerdict::Consistent;
    } else if (facts.twoReadsAgree && checked == agreeing && v.verdict == Verdict::Unknown && !sizeDoubtful &&
               dat.result == DatMatch::Result::None) {
        // Two reads that agree prove the reads, not the image: a DAT that knows it as a bad dump,
        // or knows its CRC-32 with other hashes, still has the last word.
        a.lines << t("Verdict: not in the reference list, and no checksum of the cartridge's own covers the image, but "
                     "two reads agree.");
        // Equal counts let two cases through: no checksums at all (0 of 0), and checksums that all
        // agree but do not cover the whole image.
        a.verdictText = QStringLiteral("consistent: two reads agree");
        a.verdict = DumpVerdict::Consistent;
    } else {
        const QString missing = missingEvidence(v, dat, listed, checked, agreeing, covers, sizes, t).join(QStringLiteral("; "));
        a.lines << t("Verdict: unverified (%1).").arg(missing);
        a.verdictText = QStringLiteral("unverified: ") + missing;
        a.verdict = DumpVerdict::Unverified;
    }
    // The reference list and the cartridge's own checksums both say no: a bad read. A checksum
    // or a list that disagrees, or a database that knows the cartridge the list does not verify:
    // worth a second read.
    if (listed)
        a.standing = ImageAssessment::Standing::Good;
    else if (v.verdict == Verdict::ShaMismatch && checked > agreeing)
        a.standing = ImageAssessment::Standing::Bad;
    else if (checked > agreeing || v.verdict == Verdict::ShaMismatch || dat.result == DatMatch::Result::HashDiffers ||
             facts.databaseSized)
        a.standing = ImageAssessment::Standing::Suspect;
    // The standing does not simply follow the verdict: an image consistent by its checksums is
    // still Suspect when facts.databaseSized is set. Where no branch above applies, it keeps its
    // initial value.
    return a;
}
