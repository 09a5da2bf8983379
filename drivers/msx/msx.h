// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MSX / MSX2: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"

#include <cstddef>
#include <cstdint>
#include <QString>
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

// --- identification ---
// A cartridge has no header that names its mapper or size. The identify run reads its
// identification block (the database's key), and for a cartridge the database does not know
// the slot and what its bank registers switch; msx_analyse decides from those bytes alone and
// says what the run does next: start the cartridge afresh, write a register, or read.

// One thing the identify run did to the cartridge, in the order done.
struct MsxStep {
    enum Kind { Restart, Write, Read } kind = Restart;
    std::uint16_t address = 0; // the register written, the slot address read
    std::uint8_t value = 0;    // the value written
    std::size_t length = 0;    // the bytes read
    std::vector<std::uint8_t> bytes; // what the read gave
    bool agreed = true;              // its two reads gave the same bytes
};

struct MsxProbe {
    std::vector<MsxStep> steps;
    bool failed = false; // a step failed: nothing after it
};

// What the analysis needs next: a step; Nothing when it has decided, Failed when a step it
// needs failed.
struct MsxNeed {
    enum Kind { Nothing, Failed, Step } kind = Nothing;
    MsxStep step;
};

// What the bytes read say of the cartridge.
struct MsxAnalysis {
    enum Outcome {
        ReadFailed,        // a read or command failed
        ReadsDisagree,     // two reads differed: the key, the slot or a register's pages
        ListedWithoutSize, // the database knows the cartridge but gives no size
        Listed,            // the database's row
        NoCartridge,       // no cartridge answers
        LookalikeUnsure,   // a ROM without mapper, or the board `unsure`: its reads differed
        UnknownMapper,     // the registers answer as no mapper of the list does
        NoPlainLayout,     // no register answers, and the ROM lies where no such cartridge puts it
        Found,             // the mapper and the size
    } outcome = ReadFailed;
    MsxNeed need;
    std::vector<std::uint8_t> key;   // the identification block, where two reads agreed
    const MsxRecord *record = nullptr;
    std::vector<std::uint8_t> slot;  // the slot as the cartridge starts
    MsxHeader header;
    bool known = false;              // the registers answer as a mapper of the list does
    MsxMapper type = MsxMapper::Plain;
    MsxMapper unsure = MsxMapper::Plain; // LookalikeUnsure: the board not ruled out
    bool signed_ = false;            // the board names itself in its first bytes
    MsxSignature signature{};
    std::uint32_t size = 0, otherSize = 0; // the size proposed; a plain size that reads alike
    std::uint32_t banksShown = 0;    // the bank count sizing found (0: the size came otherwise)
    bool banksRepeat = false;        // bank 0 showed again after them (else: the board's most)
    enum Evidence { NoEvidence, NamesItself, PagesShow, OneSize, BankRepeats, MostBanks } evidence = NoEvidence;
};
MsxAnalysis msx_analyse(const MsxProbe &probe, const Table<MsxRecord> &table);
