// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

const char *size_source_name(SizeSource source)
{
    switch (source) {
    case SizeSource::Database: return "database";
    case SizeSource::ReferenceList: return "reference list";
    case SizeSource::Header: return "header";
    case SizeSource::Probe: return "probe";
    case SizeSource::User: return "given by hand";
    case SizeSource::Default: return "default";
    }
    return "default";
}

const char *tail_kind_name(TailKind kind)
{
    switch (kind) {
    case TailKind::None: return "data";
    case TailKind::Mirror: return "a mirror of lower banks";
    case TailKind::OpenBus: return "an empty bus (0xFF)";
    case TailKind::Zeros: return "an empty bus (0x00)";
    case TailKind::AddressPattern: return "the bus's address pattern";
    }
    return "data";
}

const char *size_evidence_name(SizeEvidence evidence)
{
    switch (evidence) {
    case SizeEvidence::None: return "nothing";
    case SizeEvidence::ReferenceList: return "reference list";
    case SizeEvidence::Checksum: return "the cartridge's own checksum";
    case SizeEvidence::Tail: return "what the cartridge shows past its end";
    case SizeEvidence::Claim: return "the size the header or a list gives, the 0xFF inside it being the ROM's own";
    }
    return "nothing";
}

namespace {

bool isPowerOfTwo(std::size_t n) { return n && (n & (n - 1)) == 0; }

std::uint32_t powerOfTwoFrom(std::uint32_t at)
{
    std::uint32_t p = 1;
    while (p < at && p < 0x80000000u)
        p <<= 1;
    return p >= at ? p : 0;
}

// Where the run of `v` that ends the image begins.
std::size_t runStart(const std::uint8_t *image, std::size_t size, std::uint8_t v)
{
    std::size_t end = size;
    while (end > 0 && image[end - 1] == v)
        --end;
    return end;
}

bool allBytes(const std::uint8_t *p, std::size_t n, std::uint8_t v)
{
    return std::all_of(p, p + n, [v](std::uint8_t b) { return b == v; });
}

// ROM byte that address `k` reaches on a board holding `rom` bytes whose upper address lines
// are open: a power of two repeats; a size that is not one repeats its lower power of two, and
// its remainder repeats itself within the next (a 12 Mbit ROM in 16 Mbit: the top 4 Mbit twice).
std::size_t mirrored(std::size_t k, std::size_t rom)
{
    std::size_t base = 0;
    while (!isPowerOfTwo(rom)) {
        std::size_t low = 1;
        while (low * 2 <= rom)
            low *= 2;
        k %= 2 * low;
        if (k < low)
            return base + k;
        base += low;
        k -= low;
        rom -= low;
    }
    return base + k % rom;
}

} // namespace

std::uint32_t byte_sum(const std::uint8_t *p, std::size_t n)
{
    // Eight bytes at a time: the even and the odd bytes of a 64-bit word go into four 16-bit
    // lanes, which are emptied before they can overflow (128 words add at most 128 * 510).
    // Wraps like the cartridges' own 16-bit sums in its low bits.
    constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
    std::uint32_t sum = 0;
    std::size_t i = 0;
    while (n - i >= 8) {
        std::uint64_t lanes = 0;
        for (const std::size_t stop = std::min(n - (n - i) % 8, i + 128 * 8); i < stop; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & kLow) + ((w >> 8) & kLow);
        }
        sum += std::uint32_t((lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48));
    }
    for (; i < n; ++i)
        sum += p[i];
    return sum;
}

bool mirrors_at(const std::uint8_t *image, std::size_t size, std::size_t rom)
{
    if (rom == 0 || rom >= size)
        return false;
    // Every split the board's wiring makes falls on a multiple of the smallest power of two in
    // `rom`: within such a block the mirror runs straight, so a block is one comparison.
    const std::size_t block = rom & (~rom + 1);
    for (std::size_t k = rom; k < size; k += block) {
        const std::size_t n = std::min(block, size - k);
        const std::size_t from = mirrored(k, rom);
        if (std::memcmp(image + k, image + from, n) != 0)
            return false;
    }
    return true;
}

std::size_t pattern_start(const std::uint8_t *image, std::size_t size, std::uint8_t (*openBus)(std::uint32_t))
{
    std::size_t end = size;
    while (openBus && end > 0 && image[end - 1] == openBus(std::uint32_t(end - 1)))
        --end;
    // Where the pattern's first bytes are 0xFF (the halfword 0xFFFF) and 0xFF comes before them,
    // they are as much the end of a ROM's own padding: the pattern begins after them.
    while (end > 0 && end < size && image[end] == 0xFF && image[end - 1] == 0xFF)
        ++end;
    return end;
}

bool mirrors_with_gap(const std::uint8_t *image, std::size_t size, std::size_t rom, std::uint8_t (*openBus)(std::uint32_t))
{
    if (rom == 0 || rom >= size)
        return false;
    std::size_t span = 1;
    while (span < rom)
        span <<= 1;
    if (span == rom)
        return mirrors_at(image, size, rom);
    for (std::size_t k = rom; k < size;) {
        const std::size_t in = k & (span - 1);
        if (in < rom) {
            const std::size_t n = std::min(rom - in, size - k);
            if (std::memcmp(image + k, image + in, n) != 0)
                return false;
            k += n;
            continue;
        }
        // The gap: nothing answers there.
        const std::size_t n = std::min(span - in, size - k);
        bool pattern = openBus != nullptr;
        for (std::size_t i = 0; pattern && i < n; ++i)
            pattern = image[k + i] == openBus(std::uint32_t(k + i));
        if (!pattern && !allBytes(image + k, n, 0xFF) && !allBytes(image + k, n, 0x00))
            return false;
        k += n;
    }
    return true;
}

std::vector<std::size_t> listed_sizes(const Table<ReferenceRecord> &table, int console, std::size_t limit)
{
    std::set<std::size_t> sizes;
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].console == console && table.rows[i].size > 0 && table.rows[i].size <= limit)
            sizes.insert(table.rows[i].size);
    return {sizes.begin(), sizes.end()};
}

const ReferenceRecord *listed_prefix(const Table<ReferenceRecord> &table, int console, const std::uint8_t *image,
                                     std::size_t limit, const std::function<bool(std::size_t, std::uint32_t &)> &prefixCrc)
{
    const ReferenceRecord *best = nullptr;
    uLong crc = crc32_z(0L, nullptr, 0);
    std::size_t done = 0;
    for (std::size_t size : listed_sizes(table, console, limit)) {
        std::uint32_t known = 0;
        if (prefixCrc && prefixCrc(size, known))
            crc = known;
        else
            crc = crc32_z(crc, image + done, size - done);
        done = size;
        for (std::size_t i = 0; i < table.count; ++i) {
            const ReferenceRecord &r = table.rows[i];
            if (r.console == console && r.size == size && r.crc == std::uint32_t(crc)) {
                best = &r;
                break;
            }
        }
    }
    return best;
}

namespace {

// One image's size check, step by step: the candidates, then the evidence strongest first.
class SizeJudge {
public:
    SizeJudge(const std::uint8_t *image, std::uint32_t readSize, SizeSource readBy, const std::vector<SizeClaim> &claims,
              const SizeRules &rules)
        : image_(image), R(readSize), readBy_(readBy), claims_(claims), rules_(rules), t(rules.tail),
          smallest_(std::max<std::uint32_t>(1, t.smallest ? t.smallest : std::uint32_t(rules.smallest))),
          // Never a size past what the console's bus shows, where a smaller one explains the image.
          limit_(t.largest && t.largest < R ? t.largest : R),
          // Where each run that ends the image begins: 0xFF, 0x00, the address pattern.
          endFF_(runStart(image, R, 0xFF)), end00_(runStart(image, R, 0x00)),
          endPattern_(t.openBus ? pattern_start(image, R, t.openBus) : R)
    {
        c.readSize = c.provenSize = R;
        c.claims = claims;
        c.byHand = readBy == SizeSource::User;
    }

    SizeConclusion conclude()
    {
        findExplained();
        byList();
        if (c.decidedBy == SizeEvidence::None && rules_.checksum)
            byChecksum();
        if (c.decidedBy == SizeEvidence::None && explained_.front() < R)
            byTail();
        shortfall();
        return c;
    }

private:
    std::uint32_t chipEnd(std::uint32_t at) const { return t.chipEnd ? t.chipEnd(at) : powerOfTwoFrom(at); }

    // What the image shows past `s`: nothing the cartridge holds (a tail), or data (None).
    TailKind past(std::uint32_t s) const
    {
        if (s >= R)
            return TailKind::None;
        if (s >= endPattern_)
            return TailKind::AddressPattern;
        if (s >= endFF_)
            return TailKind::OpenBus;
        if (s >= end00_)
            return TailKind::Zeros;
        if (t.mirrors && (mirrors_at(image_, R, s) || mirrors_with_gap(image_, R, s, t.openBus)))
            return TailKind::Mirror;
        return TailKind::None;
    }
    bool fill(std::uint32_t at) const { return past(at) == TailKind::OpenBus || past(at) == TailKind::Zeros; }

    void decide(std::uint32_t size, SizeEvidence by)
    {
        c.provenSize = size;
        c.decidedBy = by;
        c.tail = size < R ? Tail{past(size), size} : Tail{};
    }
    void keepLarger(SizeDoubt::Kind kind, std::uint32_t smaller, std::uint32_t larger, SizeEvidence by)
    {
        c.doubt = {kind, smaller, larger, past(smaller) == TailKind::Zeros ? std::uint8_t(0x00) : std::uint8_t(0xFF)};
        decide(larger, by);
    }
    bool possible(std::uint32_t size) const { return size >= smallest_ && (!t.largest || size <= t.largest); }
    // A size the header, a database or a list claims.
    bool claimed(std::uint32_t size) const
    {
        return std::any_of(claims_.begin(), claims_.end(), [&](const SizeClaim &claim) {
            return claim.size == size && (claim.source == SizeSource::Database || claim.source == SizeSource::ReferenceList ||
                                          claim.source == SizeSource::Header);
        });
    }
    // The largest size the header, a database or a list claims above `s` within the image.
    std::uint32_t claimAbove(std::uint32_t s) const
    {
        std::uint32_t best = 0;
        for (const SizeClaim &claim : claims_)
            if (claimed(claim.size) && claim.size > s && claim.size <= R && possible(claim.size))
                best = std::max(best, claim.size);
        return best;
    }

    // The candidates: where a chip can end, what each source claims, and where each run that
    // ends the image leaves the data (at the chip's end that holds it; exactly, for the address
    // pattern and on consoles whose images end anywhere). Ascending, those past which the image
    // adds nothing: the first is the smallest the image allows.
    void findExplained()
    {
        std::set<std::uint32_t> candidates;
        auto candidate = [&](std::uint32_t s) {
            if (s >= smallest_ && s < R && s <= limit_)
                candidates.insert(s);
        };
        for (std::uint32_t s = chipEnd(smallest_); s && s < R && s <= limit_; s = chipEnd(s + 1))
            candidate(s);
        for (const SizeClaim &claim : claims_)
            candidate(claim.size);
        for (std::size_t end : {endFF_, end00_, endPattern_}) {
            if (end >= R)
                continue;
            const std::uint32_t atLeast = std::max<std::uint32_t>(smallest_, std::uint32_t(end));
            candidate(chipEnd(atLeast));
            if (t.anyEnd || end == endPattern_)
                candidate((atLeast + 1) & ~1u);
        }
        for (std::uint32_t s : candidates)
            if (past(s) != TailKind::None)
                explained_.push_back(s);
        if (R <= limit_ || explained_.empty())
            explained_.push_back(R);
    }

    // 1. The reference list: the largest listed prefix, where nothing but a tail follows it.
    void byList()
    {
        if (const ReferenceRecord *r = listed_prefix(rules_.references, rules_.console, image_, R, rules_.prefixCrc))
            if (r->size == R || past(r->size) != TailKind::None) {
                c.listed = r;
                decide(r->size, SizeEvidence::ReferenceList);
            }
    }

    // 2. The cartridge's own checksum, at the smallest size where it agrees (a two-chip board
    // that repeats its upper chip agrees at every size the repeat explains: the smallest is the
    // ROM). Where it agrees over a run of 0xFF or 0x00, one that begins below that size or
    // reaches a size a source claims where it agrees too, it can not tell the ROM's own padding
    // from an empty bus: a sum of 0x00, and of 0xFF in steps of 64 KiB, adds nothing.
    void byChecksum()
    {
        std::vector<std::uint32_t> agreeing;
        for (std::uint32_t s : explained_)
            if (rules_.checksum(image_, s))
                agreeing.push_back(s);
        if (agreeing.empty())
            return;
        const std::uint32_t s = agreeing.front();
        c.checksumAgrees = true;
        std::uint32_t below = 0;
        for (std::uint32_t at : explained_)
            if (at < s && fill(at)) {
                below = at;
                break;
            }
        std::uint32_t above = 0;
        if (fill(s))
            for (std::uint32_t h : agreeing)
                if (h > s && claimed(h) && possible(h))
                    above = h;
        if (below)
            keepLarger(SizeDoubt::PaddingOrBus, below, s, SizeEvidence::Checksum);
        else if (above)
            keepLarger(SizeDoubt::PaddingOrBus, s, above, SizeEvidence::Checksum);
        else
            decide(s, SizeEvidence::Checksum);
    }

    // 3. What the image shows past the smallest size that explains it.
    void byTail()
    {
        const std::uint32_t s = explained_.front();
        const TailKind kind = past(s);
        const std::uint32_t above = claimAbove(s);
        if (kind == TailKind::Mirror && above) {
            // A ROM that holds itself twice reads as a mirror: nothing here tells them apart.
            keepLarger(SizeDoubt::RepeatOrClaim, s, above, SizeEvidence::None);
        } else if ((kind == TailKind::OpenBus || kind == TailKind::Zeros) && above) {
            decide(above, SizeEvidence::Claim); // the ROM's own padding
        } else if (t.anyEnd && kind != TailKind::AddressPattern && kind != TailKind::Mirror && chipEnd(s) != s) {
            const std::uint32_t chip = chipEnd(s);
            keepLarger(SizeDoubt::EndOffChip, s, chip && chip <= R ? chip : R, SizeEvidence::Tail);
        } else if (kind == TailKind::OpenBus || kind == TailKind::Zeros) {
            // No checksum and no claim: nothing tells the ROM's own padding from an empty bus.
            keepLarger(SizeDoubt::PaddingOrBus, s, explained_.back(), SizeEvidence::None);
        } else {
            decide(s, SizeEvidence::Tail);
        }
    }

    // A source that says the cartridge holds more than is kept (the list's own match settles
    // it). Read short of that, and no probe looked past the size read: nothing shows that the
    // cartridge ends where the image does.
    void shortfall()
    {
        for (const SizeClaim &claim : claims_)
            if (claimed(claim.size) && claim.size > c.savedSize() && claim.size > c.shorterThan.size &&
                possible(claim.size) && c.decidedBy != SizeEvidence::ReferenceList)
                c.shorterThan = claim;
        const bool probed =
            readBy_ == SizeSource::Probe || std::any_of(claims_.begin(), claims_.end(), [&](const SizeClaim &claim) {
                return claim.source == SizeSource::Probe && claim.size < c.shorterThan.size;
            });
        if (c.shorterThan.size > R && !probed && c.doubt.kind == SizeDoubt::None)
            c.doubt = {SizeDoubt::ShortOfClaim, c.savedSize(), c.shorterThan.size};
    }

    const std::uint8_t *image_;
    const std::uint32_t R;
    const SizeSource readBy_;
    const std::vector<SizeClaim> &claims_;
    const SizeRules &rules_;
    const TailRules &t;
    const std::uint32_t smallest_, limit_;
    const std::size_t endFF_, end00_, endPattern_;
    std::vector<std::uint32_t> explained_;
    SizeConclusion c;
};

} // namespace

SizeConclusion conclude_size(const std::uint8_t *image, std::uint32_t readSize, SizeSource readBy,
                             const std::vector<SizeClaim> &claims, const SizeRules &rules)
{
    return SizeJudge(image, readSize, readBy, claims, rules).conclude();
}

const char *size_doubt_name(SizeDoubt::Kind kind)
{
    switch (kind) {
    case SizeDoubt::None: return "none";
    case SizeDoubt::RepeatOrClaim: return "a mirror, or a ROM that holds itself twice";
    case SizeDoubt::PaddingOrBus: return "an empty bus of 0xFF, or the ROM's own padding, which nothing tells apart";
    case SizeDoubt::EndOffChip: return "an image that ends where no chip ends, or a ROM padded to the chip";
    case SizeDoubt::ShortOfClaim: return "nothing showed that the cartridge ends where the image does";
    }
    return "none";
}

SizeEvidence first_read_confirmed_by(bool listed)
{
    return listed ? SizeEvidence::ReferenceList : SizeEvidence::None;
}

QString second_read_note(bool readTwice, SizeEvidence confirmedBy, bool singleRead)
{
    if (readTwice)
        return {};
    if (confirmedBy == SizeEvidence::ReferenceList)
        return QStringLiteral("none needed: the reference list confirms the image");
    return singleRead ? QStringLiteral("none: a single read was asked for, and the reference list does not confirm the image")
                      : QString();
}

QString size_text(std::uint32_t size)
{
    if (size >= 0x100000 && size % 0x100000 == 0)
        return QString::number(size >> 20) + QStringLiteral(" MB");
    if (size % 0x400 == 0)
        return QString::number(size >> 10) + QStringLiteral(" KB");
    return QString::number(size) + QStringLiteral(" bytes");
}
