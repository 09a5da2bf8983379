// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Super Famicom / SNES: the two workers.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"
#include "sfc_header.h"

#include <cstdint>
#include <optional>
#include <vector>

class sfcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit sfcThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleSfc, parent) {}
};

class sfcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit sfcThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleSfc, parent) {}
};

// --- identification ---
// The identify run reads the identification block, the RAM size code and (where the header's
// size needs checking) 32 KiB chunks that show where the ROM ends; sfc_analyse decides from
// those bytes alone, and says what it needs read next.

// One chunk at image offset `at`, read as a dump of `romSize` bytes reads it, until two reads
// agreed (`agreed` false: none did).
struct SfcChunk {
    std::uint32_t at = 0, romSize = 0;
    std::vector<std::uint8_t> bytes;
    bool agreed = true;
};

// Everything the identify run read of the cartridge, in the order read.
struct SfcProbe {
    bool blockRead = false;   // false: the identification block could not be read
    bool blockAgreed = false; // two reads of it agreed
    std::vector<std::uint8_t> block; // kIdentificationBlockSize bytes from bus 0x00E000
    std::optional<std::uint8_t> marker;  // the extended header's marker, where it was read
    std::optional<std::uint8_t> ramCode; // the RAM size code, where it was read
    std::vector<SfcChunk> chunks;        // the size probe's chunks
    bool restarted = false;  // the cartridge was started afresh after the size probe
    bool failed = false;     // a read or command failed: nothing after it
};

// What the analysis needs next: a byte, a chunk, the cartridge started afresh; Nothing when it
// has decided, Failed when a read it needs failed.
struct SfcNeed {
    enum Kind { Nothing, Failed, Marker, RamCode, Chunk, Restart } kind = Nothing;
    std::uint32_t at = 0;      // the bus address of the byte, the image offset of the chunk
    std::uint32_t romSize = 0; // the chunk: the ROM size its plan is made for
    SfcMapper mapper = SfcMapper::LoRom;
};

struct SfcSizeFinding {
    enum Kind {
        Header,  // nothing seen against the header's size
        Repeats, // the cartridge shows its start again at `size`
        Unknown, // two reads differed
        None,    // nothing found
        Empty,   // one byte throughout from `size` on: an empty bus (or, inside the header's size, padding)
        Past,    // the cartridge holds more than its header says: up to `size`
    } kind = Header;
    std::uint32_t size = 0;
};

// What the bytes read say of the cartridge.
struct SfcAnalysis {
    enum Outcome {
        ReadFailed,    // a read failed
        ReadsDisagree, // two reads differed: the block, or a chunk the size rests on
        Listed,        // the database's row gives the sizes
        NoCartridge,   // no cartridge answers
        Header,        // the cartridge's own header, checked by what it shows
    } outcome = ReadFailed;
    SfcNeed need;                        // what is read next (Nothing: decided)
    const SfcRecord *record = nullptr;   // the database's row, also where it gives no ROM size
    SfcHeader header;
    SfcHeaderCheck check;
    SfcMapper mapper = SfcMapper::LoRom;
    std::uint32_t ramSize = 0;
    SfcSizeFinding size;           // what the probes found
    std::uint32_t powerOfTwo = 0;  // the power of two the cartridge repeats or ends at
    bool twoChips = false;         // a smaller chip repeats above the largest power of two
    std::uint32_t small = 0;       // a ROM smaller than any option: its size
    std::uint32_t romSize = 0;     // proposed (0: none)
    SettingSource romSizeSource = SettingSource::Header;
};
SfcAnalysis sfc_analyse(const SfcProbe &probe, const Table<SfcRecord> &table);
