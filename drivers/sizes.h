// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ROM size is a conclusion from evidence, not a guess. Every source proposes a size (a
// database, the cartridge's header, a probe of the cartridge, the user); once the image is read,
// it is checked against what the evidence can prove, strongest first:
//   1. the reference list: the CRC-32 of the image's prefix at every size the list knows for
//      the console (the list knows the real size of every listed cartridge);
//   2. the cartridge's own checksum under its console's rule, at each candidate size;
//   3. what the image shows past its end: a mirror of lower banks, an empty bus (0xFF), or the
//      bus's own address pattern (Game Boy Advance).
// A repetition is only a mirror where nothing stronger proves the larger size: a header whose
// size and checksum agree over the whole image wins over "the halves are equal".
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
    Mirror,         // lower banks repeated (the address lines above the ROM are not connected)
    OpenBus,        // 0xFF: no chip answers
    AddressPattern, // the Game Boy Advance bus's own address pattern: no chip answers
};
const char *tail_kind_name(TailKind kind); // "mirror", "empty bus", "address pattern"

// How a console's bus looks past the end of a ROM.
struct TailRules {
    bool mirrors = false; // boards may leave upper address lines open: power-of-two repeats
    // The byte an undriven bus reads at image offset `at`; nullptr: 0xFF.
    std::uint8_t (*openBus)(std::uint32_t at) = nullptr;
    // An empty-bus tail is only taken from a multiple of this (a ROM padded with 0xFF to its
    // end is not cut short); 2 where any even size exists.
    std::uint32_t unit = 2;
};

// A unit no ROM ends on: the console's boards never show an empty bus past their ROM, so a run
// of 0xFF at an image's end is the ROM's own padding (only a wholly empty image is no cartridge).
constexpr std::uint32_t kNoEmptyTail = 0x40000000;

struct Tail {
    TailKind kind = TailKind::None;
    std::size_t from = 0; // the image's bytes from here on add nothing (== size: no tail)
};

// The tail of an image: repeats of a power-of-two prefix (not below `smallest`), then within
// that an empty bus from a multiple of the rules' unit on.
Tail find_tail(const std::uint8_t *image, std::size_t size, const TailRules &rules, std::size_t smallest);

// True when every byte of `image` from `rom` to `size` repeats the first `rom` bytes as a board
// with open upper address lines shows them: a power of two repeats whole; a size that is not one
// repeats its lower power of two, and its remainder within the next (a 12 Mbit ROM read at 16
// Mbit: the top 4 Mbit twice).
bool mirrors_at(const std::uint8_t *image, std::size_t size, std::size_t rom);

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

struct SizeConclusion {
    std::uint32_t readSize = 0;
    std::uint32_t provenSize = 0; // what the evidence supports (readSize where nothing says less)
    SizeEvidence decidedBy = SizeEvidence::None;
    Tail tail;                         // what the image shows past provenSize
    const ReferenceRecord *listed = nullptr; // the list entry whose prefix matched
    bool checksumAgrees = false;       // the checksum rule proves provenSize
    // The checksum agrees at the size read, but the image ends in an empty bus that adds nothing
    // to the sum: the checksum can not tell data from the bus there.
    bool checksumBlind = false;
    std::vector<SizeClaim> claims; // every source's claim, as given
    // The largest claim of the database, list or header above the size kept, 0 when none: the
    // image is shorter than that source says.
    SizeClaim shorterThan{SizeSource::Default, 0};
    bool byHand = false; // the size read was given by hand: it is kept whatever the evidence says

    // The size to save: the proven one, unless the user chose the size.
    std::uint32_t savedSize() const { return byHand ? readSize : provenSize; }
    bool cut() const { return savedSize() < readSize; }
};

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
