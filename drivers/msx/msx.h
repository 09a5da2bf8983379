// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MSX / MSX2: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class msxThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit msxThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleMsx, parent) {}
};

class msxThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit msxThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleMsx, parent) {}
};

// The chunk at image offset a, for the settings' ROM size and mapper type (a known one: the
// dump refuses the others before its first chunk).
ChunkPlan msx_plan(const DumpSettings &settings, std::uint32_t a);

// The slot's whole address space, as the identify run reads it.
constexpr std::size_t kMsxSlotSize = 0x10000;

// The bytes of an image of `size` bytes, dumped with `mapper`, that the board answers with
// its registers (the FM-PAC's, a disk interface's controller): empty for the other boards.
std::vector<RegisterBytes> msx_register_bytes(std::size_t size, MapperId mapper);

// The 'AB' header through which the BIOS starts a cartridge, at 0x4000 or else 0x8000 (or
// 0x0000 on some large plain ROMs).
struct MsxHeader {
    bool present = false;
    std::uint16_t at = 0;
    std::uint16_t init = 0, statement = 0, device = 0, text = 0;
};
MsxHeader msx_find_header(const std::uint8_t *slot);

// Where a ROM without mapper lies, from the slot's contents: `size` is the ROM size proposed,
// `otherSize` a size that reads exactly alike (0 when there is none) and `note` says why the
// proposal was made. size 0: a layout no plain ROM has.
struct MsxPlainLayout {
    std::uint32_t size = 0;
    std::uint32_t otherSize = 0;
};
MsxPlainLayout msx_plain_layout(const std::uint8_t *slot);

// The pages (bit n: the 8 KiB page at 0x4000 + n * 0x2000) that a write to 0x6000, one to
// 0x7000 and one to 0x7800 switch: a mapper's fingerprint. Plain when none switches anything;
// false for a pattern no mapper of the list shows.
struct MsxFingerprint {
    unsigned at6000 = 0, at7000 = 0, at7800 = 0;
};
bool msx_mapper_of(const MsxFingerprint &f, MsxMapper &type);

// Boards that look like a ROM without mapper to the register probes but carry their own
// signature in their first bytes: the FM-PAC ("PAC2OPLL" at 0x4018) and a disk interface ROM
// (its 'AB' header and the jump table of the disk driver at 0x4010). False for any other slot.
struct MsxSignature {
    MsxMapper type;
    std::uint32_t size;
    const char *what; // for the log
};
bool msx_signature(const std::uint8_t *slot, MsxSignature &found);

// The boards the probes of 0x6000, 0x7000 and 0x7800 can not tell from a ROM without mapper
// that lies as `layout` says (a dump of one of them at the plain size is cut short), each with
// the register that shows it: a write of 3 there switches the bank at `watch` on that board,
// and does nothing on a ROM. Empty when no such board can look so.
struct MsxLookalike {
    MsxMapper type;
    std::uint16_t reg;
    std::uint16_t watch;
    std::uint16_t watchLength;
};
std::vector<MsxLookalike> msx_plain_lookalikes(const std::uint8_t *slot, const MsxPlainLayout &layout);
