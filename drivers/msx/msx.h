// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MSX / MSX2: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"

#include <cstddef>
#include <cstdint>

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
