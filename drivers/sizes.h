// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ROM size is a conclusion from evidence, not a guess. Every source proposes a size (a
// database, the cartridge's header, a probe of the cartridge, the user); once the image is read,
// a size is kept only where the evidence supports it, strongest first:
//   1. the reference list: the CRC-32 of the image's prefix at every size the list knows for
//      the console (the list knows the real size of every listed cartridge);
//   2. the cartridge's own checksum under its console's rule, at each candidate size (where a
//      chip can end, and each size a source claims) past which the image adds nothing;
//   3. what the image shows past a candidate: the ROM again (a mirror, or a two-chip board's
//      upper chip), an empty bus of 0xFF or 0x00, or the bus's own address pattern.
// Nothing larger than the console's bus shows is kept where a smaller size explains the image.
// A run of 0xFF (or 0x00) inside what a header or list says, where that is possible for the
// console, is the ROM's own padding and stays; past it, or where the claim is impossible, it is
// the empty bus where a checksum says so. Where the evidence can not tell two sizes apart, the
// larger is kept and the doubt is said (SizeDoubt).
// Pure code: bytes in, one conclusion out.

#include "drivers/db/records.h"
#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Where a proposed size comes from.
enum class SizeSource : std::uint8_t {
    Database,      // the console's cartridge database (keyed by the identification block)
    ReferenceList, // the reference list of known good dumps
    Header,        // the cartridge's own header
    Probe,         // reading the cartridge: where it mirrors, where nothing answers
    User,          // given by hand
    Default,       // nobody proposed it: the settings' first entry
};
// "database", "reference list", "header", "probe", "given by hand", "default": the words the
// report and the log use.
const char *size_source_name(SizeSource source);

struct SizeClaim {
    SizeSource source;
    std::uint32_t size;
    bool operator==(const SizeClaim &o) const { return source == o.source && size == o.size; }
};

// What lies past the part of an image the cartridge really holds.
enum class TailKind : std::uint8_t {
    None,           // data to the end
    Mirror,         // the ROM again (the address lines above it are not connected)
    OpenBus,        // 0xFF: no chip answers
    Zeros,          // 0x00: no chip answers on a bus pulled low
    AddressPattern, // the Game Boy Advance bus's own address pattern: no chip answers
};
const char *tail_kind_name(TailKind kind); // "a mirror of lower banks", "an empty bus (0xFF)", ...

// How a console's bus may look past the end of a ROM, and where its ROMs can end.
struct TailRules {
    // A board may repeat its ROM past it: every power of two, or (two chips) its upper chip up
    // to the next power of two.
    bool mirrors = true;
    // The byte an undriven bus reads at image offset `at`, where the bus keeps the address
    // (Game Boy Advance); nullptr: no such pattern.
    std::uint8_t (*openBus)(std::uint32_t at) = nullptr;
    // The smallest size from `at` on at which a ROM of the console can end (a chip's end);
    // nullptr: powers of two.
    std::uint32_t (*chipEnd)(std::uint32_t at) = nullptr;
    // The most the console's cartridge bus shows without a mapper: no header that claims more
    // is possible, and no size above it is kept where a smaller one explains the image (0: no
    // limit).
    std::uint32_t largest = 0;
    // Images of any even size exist (homebrew on flash cartridges): only the address pattern
    // shows where one ends; where 0xFF or 0x00 follows data that ends off a chip's end, the
    // image may be that long or padded to the chip, and the size stays in doubt.
    bool anyEnd = false;
    // The smallest ROM the console has, where it is smaller than the settings' smallest size
    // (0: that one).
    std::uint32_t smallest = 0;
};

struct Tail {
    TailKind kind = TailKind::None;
    std::size_t from = 0; // the image's bytes from here on add nothing (== size: no tail)
};

// Where the run of the bus's address pattern that ends the image begins (`size` when the last
// bytes are not the pattern; 0 when every byte is). Leading 0xFF bytes of the run that follow
// 0xFF are a ROM's own padding as much as the pattern: the run begins after them.
std::size_t pattern_start(const std::uint8_t *image, std::size_t size, std::uint8_t (*openBus)(std::uint32_t));

// True when every byte of `image` from `rom` to `size` repeats the first `rom` bytes as a board
// with open upper address lines shows them: a power of two repeats whole; a size that is not one
// repeats its lower power of two, and its remainder within the next (a 12 Mbit ROM read at 16
// Mbit: the top 4 Mbit twice).
bool mirrors_at(const std::uint8_t *image, std::size_t size, std::size_t rom);
// The same for a board that repeats the whole ROM every power of two: a size that is no power
// of two leaves a gap up to the next, where nothing answers (one byte throughout, or the bus's
// `openBus` pattern).
bool mirrors_with_gap(const std::uint8_t *image, std::size_t size, std::size_t rom,
                      std::uint8_t (*openBus)(std::uint32_t) = nullptr);

// The sum of `n` bytes, as the consoles' checksums add them (a caller keeps the low 16 bits).
std::uint32_t byte_sum(const std::uint8_t *p, std::size_t n);

// A console's checksum rule: does the cartridge's own checksum prove that the ROM is exactly
// `size` bytes of `image` (the image may be longer)? nullptr: the console's cartridges carry
// no checksum that says anything of the size.
using ChecksumRule = bool (*)(const std::uint8_t *image, std::size_t size);

// Which evidence decided the size.
enum class SizeEvidence : std::uint8_t {
    None,          // nothing proves or contradicts the size read
    ReferenceList, // a prefix's CRC-32 is in the reference list
    Checksum,      // the cartridge's own checksum agrees at this size
    Tail,          // the image past this size is a mirror, an empty bus or the address pattern
    Claim,         // the header's (or a list's) size, the 0xFF inside it being the ROM's own padding
};
const char *size_evidence_name(SizeEvidence evidence);

struct SizeRules {
    int console = 0;
    Table<ReferenceRecord> references;
    TailRules tail;
    ChecksumRule checksum = nullptr;
    std::size_t smallest = 0; // the smallest ROM the console has
    // The CRC-32 of the image's first `size` bytes where it is already known (the dump's digest
    // records it at every listed size while it hashes); empty, or false: computed here.
    std::function<bool(std::size_t size, std::uint32_t &crc)> prefixCrc;
};

// Two sizes the evidence can not tell apart; the larger is kept (a cut could lose data, a
// longer image loses nothing).
struct SizeDoubt {
    enum Kind : std::uint8_t {
        None,
        RepeatOrClaim,  // the image repeats from `smaller` on, but a source says `larger` and no
                        // checksum tells a mirror from a ROM that holds itself twice
        PaddingOrBus,   // 0xFF (or 0x00) from `smaller` on: the ROM's own padding or an empty
                        // bus, and no checksum tells them apart (none, or one that counts both alike)
        EndOffChip,     // the data ends at `smaller`, off a chip's end, and a constant byte
                        // follows: an image of that size, or a ROM padded to `larger`
        ShortOfClaim,   // a source says `larger`, the image read holds `smaller`, and nothing
                        // showed that the cartridge ends there
    } kind = None;
    std::uint32_t smaller = 0, larger = 0;
    std::uint8_t fill = 0xFF; // the byte that follows `smaller` (PaddingOrBus, EndOffChip)
};

struct SizeConclusion {
    std::uint32_t readSize = 0;
    std::uint32_t provenSize = 0; // what the evidence supports (readSize where nothing says less)
    SizeEvidence decidedBy = SizeEvidence::None;
    Tail tail;                         // what the image shows past provenSize
    const ReferenceRecord *listed = nullptr; // the list entry whose prefix matched
    bool checksumAgrees = false;       // the checksum rule proves provenSize
    SizeDoubt doubt;                   // the size kept is one of two the evidence can not tell apart
    std::vector<SizeClaim> claims; // every source's claim, as given
    // The largest claim of the database, list or header above the size kept, 0 when none: the
    // image is shorter than that source says.
    SizeClaim shorterThan{SizeSource::Default, 0};
    bool byHand = false; // the size read was given by hand: it is kept whatever the evidence says

    // The size to save: the proven one, unless the user chose the size.
    std::uint32_t savedSize() const { return byHand ? readSize : provenSize; }
    bool cut() const { return savedSize() < readSize; }
    // Nothing set by hand, and the evidence could not decide between two sizes.
    bool inDoubt() const { return !byHand && doubt.kind != SizeDoubt::None; }
};

// "a repeat, or a ROM that holds itself twice", ...: the report's words for a doubt.
const char *size_doubt_name(SizeDoubt::Kind kind);

// What confirms the bytes of an image read once: the reference list (its CRC-32 and SHA-1) alone.
// A cartridge's own checksum is a 16-bit sum: on contacts that flip a bit now and then, two
// flips that cancel in it (a bit set here, the same bit cleared there) leave it agreeing over a
// wrong image, so it confirms the size and the cartridge, not the reads. None: a second read is
// what shows whether every read was right.
SizeEvidence first_read_confirmed_by(bool listed);
// The report's line for the second read before one is made: empty where every chunk was read
// twice, else why none is needed or none was made.
QString second_read_note(bool readTwice, SizeEvidence confirmedBy, bool singleRead);

// Checks `image` (readSize bytes, read at the size of the last claim whose source is the one
// that chose it; `readBy` says which) against every claim and the console's rules.
SizeConclusion conclude_size(const std::uint8_t *image, std::uint32_t readSize, SizeSource readBy,
                             const std::vector<SizeClaim> &claims, const SizeRules &rules);

// The reference entry of `console` whose size is `size` and whose CRC-32 is that of the image's
// first `size` bytes, for each size the list knows up to `limit`: the largest such prefix, or
// nullptr. One pass over the image.
const ReferenceRecord *listed_prefix(const Table<ReferenceRecord> &table, int console, const std::uint8_t *image,
                                     std::size_t limit,
                                     const std::function<bool(std::size_t, std::uint32_t &)> &prefixCrc = {});

// The sizes the list knows for `console`, up to `limit`, ascending.
std::vector<std::size_t> listed_sizes(const Table<ReferenceRecord> &table, int console, std::size_t limit);

// "512 KB", "8 Mbit"-free plain text of a size for log lines: "512 KB" when whole kilobytes,
// else "110892 bytes".
QString size_text(std::uint32_t size);
