// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Game Boy Advance: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "saves.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

class gbaThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit gbaThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleGba, parent) {}
};

class gbaThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit gbaThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleGba, parent) {}
};

// What the identify run takes from the cartridge header (the first 0xC0 bytes of the ROM).
struct GbaHeader {
    bool logoOk = false;
    QString gameCode;          // the four bytes at 0xAC up to the first zero, as UTF-8
    bool codeComplete = false; // no zero byte among the four
    QString title;             // 0xA0, twelve characters
    QString maker;             // 0xB0, two characters
    std::uint8_t version = 0;  // 0xBC
    bool fixedOk = false;      // 0x96 at 0xB2
    // The complement at 0xBD: -(sum of 0xA0..0xBC) - 0x19. The boot ROM refuses a cartridge
    // whose header fails it.
    std::uint8_t complement = 0, complementComputed = 0;
    bool complementOk() const { return complement == complementComputed; }
};
constexpr std::size_t kGbaHeaderEnd = 0xC0;
GbaHeader gba_decode_header(const std::uint8_t *rom);

// The header complement over an image. Empty for an image too short for a header.
std::vector<ImageChecksum> gba_check_image(const std::uint8_t *image, std::size_t size);

// The largest ROM a cartridge's address space holds (32 MiB).
constexpr std::uint32_t kGbaRomSpace = 0x2000000;
// What a cartridge bus holds where no ROM answers: at ROM offset `at`, the low or high byte of
// the low 16 bits of the halfword address.
inline std::uint8_t gba_open_bus(std::uint32_t at)
{
    const std::uint32_t halfword = (at >> 1) & 0xFFFF;
    return std::uint8_t((at & 1) ? halfword >> 8 : halfword);
}

// --- identification ---
// The identify run reads the header, then (for a cartridge whose size matters) samples of the
// ROM that show where it ends; the analysis below decides from those bytes alone.

constexpr std::size_t kGbaHeaderRead = 0x400; // the bytes read for the header, twice
constexpr std::size_t kGbaSample = 32;        // the bytes of one size sample

// One place of the ROM, read twice.
struct GbaSample {
    std::uint32_t at = 0;
    std::vector<std::uint8_t> bytes;
    bool agreed = true; // the two reads gave the same bytes
};

// Everything the identify run read of the cartridge.
struct GbaProbe {
    bool headerRead = false;   // false: the reader failed before the header was read twice
    bool headerAgreed = false; // the two reads of the header agreed
    std::vector<std::uint8_t> header; // kGbaHeaderRead bytes from ROM offset 0
    std::vector<GbaSample> samples;   // the size probe's samples, in the order read
    bool sizeReadFailed = false;      // a sample's read failed: nothing read after it
};

// Where the size probe stands, from the samples read so far: the next sample it needs (`at`,
// `length`), or the size it found (a failed read, two reads that differ: no size). Skipped: the
// cartridge's size is not probed.
struct GbaSizeStep {
    enum Kind { Skipped, Need, Read, Disagree, Failed } kind = Skipped;
    std::uint32_t size = 0;
    std::uint32_t at = 0;
    std::size_t length = 0;
};
GbaSizeStep gba_size_step(const GbaProbe &probe);

// What the bytes read say of the cartridge.
struct GbaAnalysis {
    enum Outcome {
        ReadFailed,        // the header could not be read
        ReadsDisagree,     // two reads of the header differed
        NoCartridge,       // no cartridge answers
        ListedWithoutSize, // the list knows the code, and gives no ROM size
        Listed,            // the list knows the code: its rows, checked against the size shown
        Unlisted,          // in no list: the size the cartridge shows
    } outcome = ReadFailed;
    GbaHeader header;
    std::vector<const GbaRecord *> records; // every row of the list for the game code
    std::uint32_t listedSize = 0;           // the size the last of them gives
    GbaSizeStep size;                       // the size probe: kind Need while samples are missing
    // The size proposed from the probe (0: none; a listed cartridge keeps the list's size when
    // it shows at least that much), and what shows it.
    std::uint32_t romSize = 0;
    enum SizeEvidence { NoEvidence, AddressPattern, WholeSpace } sizeEvidence = NoEvidence;
};
GbaAnalysis gba_analyse(const GbaProbe &probe, const Table<GbaRecord> &table);

// The game codes a record's serial list names: the four-character part of each serial.
QStringList gba_serial_codes(const QString &serials);
// Every record whose serial list names `gameCode` as a whole game code, in table order.
std::vector<const GbaRecord *> gba_find(const Table<GbaRecord> &table, const QString &gameCode);
