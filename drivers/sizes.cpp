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
    }
    return "nothing";
}

namespace {

bool isPowerOfTwo(std::size_t n) { return n && (n & (n - 1)) == 0; }

std::uint8_t busByte(const TailRules &rules, std::size_t at)
{
    return rules.openBus ? rules.openBus(std::uint32_t(at)) : std::uint8_t(0xFF);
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

bool mirrors_at(const std::uint8_t *image, std::size_t size, std::size_t rom)
{
    if (rom == 0 || rom >= size)
        return false;
    if (isPowerOfTwo(rom)) {
        for (std::size_t k = rom; k < size; k += rom)
            if (std::memcmp(image + k, image, std::min(rom, size - k)) != 0)
                return false;
        return true;
    }
    for (std::size_t k = rom; k < size; ++k)
        if (image[k] != image[mirrored(k, rom)])
            return false;
    return true;
}

Tail find_tail(const std::uint8_t *image, std::size_t size, const TailRules &rules, std::size_t smallest)
{
    Tail t{TailKind::None, size};
    // Halves equal, from the top down: the smallest power of two that repeats to the end.
    if (rules.mirrors && isPowerOfTwo(size)) {
        std::size_t period = size;
        while (period / 2 >= std::max<std::size_t>(smallest, 1) &&
               std::memcmp(image, image + period / 2, period / 2) == 0)
            period /= 2;
        if (period < size)
            t = {TailKind::Mirror, period};
    }
    // Within that, an undriven bus to the end, from a multiple of the unit on.
    std::size_t end = t.from;
    while (end > 0 && image[end - 1] == busByte(rules, end - 1))
        --end;
    const std::size_t unit = std::max<std::uint32_t>(rules.unit, 1);
    const std::size_t from = (end + unit - 1) / unit * unit;
    if (from < t.from) {
        if (t.kind == TailKind::None)
            t.kind = rules.openBus ? TailKind::AddressPattern : TailKind::OpenBus;
        t.from = from;
    }
    return t;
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

SizeConclusion conclude_size(const std::uint8_t *image, std::uint32_t readSize, SizeSource readBy,
                             const std::vector<SizeClaim> &claims, const SizeRules &rules)
{
    SizeConclusion c;
    c.readSize = c.provenSize = readSize;
    c.claims = claims;
    c.byHand = readBy == SizeSource::User;
    const Tail whole = find_tail(image, readSize, rules.tail, rules.smallest);
    // The image past `size` adds nothing the cartridge holds.
    auto nothingPast = [&](std::size_t size) {
        return whole.from <= size || (rules.tail.mirrors && mirrors_at(image, readSize, size));
    };
    auto decide = [&](std::uint32_t size, SizeEvidence by) {
        c.provenSize = size;
        c.decidedBy = by;
        c.tail = size < readSize ? Tail{whole.from <= size ? whole.kind : TailKind::Mirror, size} : Tail{};
    };

    // 1. The reference list: the largest listed prefix, where nothing but a tail follows it.
    if (const ReferenceRecord *r = listed_prefix(rules.references, rules.console, image, readSize, rules.prefixCrc))
        if (r->size == readSize || nothingPast(r->size)) {
            c.listed = r;
            decide(r->size, SizeEvidence::ReferenceList);
        }

    // 2. The cartridge's own checksum, at the size read and at every smaller candidate.
    if (c.decidedBy == SizeEvidence::None && rules.checksum) {
        std::set<std::uint32_t, std::greater<std::uint32_t>> candidates{readSize};
        for (const SizeClaim &claim : claims)
            if (claim.size > 0 && claim.size <= readSize)
                candidates.insert(claim.size);
        if (whole.from < readSize)
            candidates.insert(std::uint32_t(whole.from));
        // Powers of two, and the sizes of two chips where the second is a half or a quarter of
        // the first (10, 12, 20, 24, 40, 48 Mbit).
        for (std::uint32_t p = 1; p < readSize && p < 0x80000000u; p <<= 1)
            if (p >= rules.smallest)
                for (std::uint32_t size : {p, p + p / 2, p + p / 4})
                    if (size < readSize)
                        candidates.insert(size);
        for (std::uint32_t size : candidates) {
            if (!rules.checksum(image, size))
                continue;
            if (size == readSize) {
                // An empty bus adds nothing to a sum: over a tail that reads like one, the
                // checksum can not tell the cartridge's data from no cartridge at all.
                if (whole.from < readSize && whole.kind != TailKind::Mirror)
                    c.checksumBlind = true;
                else {
                    decide(size, SizeEvidence::Checksum);
                    c.checksumAgrees = true;
                }
                break;
            }
            if (nothingPast(size)) {
                decide(size, SizeEvidence::Checksum);
                c.checksumAgrees = true;
                break;
            }
        }
    }

    // 3. What the image shows past the cartridge's end.
    if (c.decidedBy == SizeEvidence::None && !c.checksumBlind && whole.from < readSize && whole.from > 0)
        decide(std::uint32_t(whole.from), SizeEvidence::Tail);
    if (c.decidedBy == SizeEvidence::None)
        c.tail = whole.from < readSize ? whole : Tail{TailKind::None, readSize};

    // A source that says the cartridge holds more than is kept (the list's own match settles it).
    for (const SizeClaim &claim : claims)
        if ((claim.source == SizeSource::Database || claim.source == SizeSource::ReferenceList ||
             claim.source == SizeSource::Header) &&
            claim.size > c.savedSize() && claim.size > c.shorterThan.size && c.decidedBy != SizeEvidence::ReferenceList)
            c.shorterThan = claim;
    return c;
}

QString size_text(std::uint32_t size)
{
    if (size >= 0x100000 && size % 0x100000 == 0)
        return QString::number(size >> 20) + QStringLiteral(" MB");
    if (size % 0x400 == 0)
        return QString::number(size >> 10) + QStringLiteral(" KB");
    return QString::number(size) + QStringLiteral(" bytes");
}
