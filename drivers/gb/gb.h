// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Game Boy / Game Boy Color: the two workers, the named memory bank controllers and the
// driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class gbcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit gbcThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleGb, parent) {}
};

class gbcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit gbcThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleGb, parent) {}
};

// The memory bank controllers the dump drives, by the number the settings carry. MMM01 is
// named so that it is never read as another controller: its dump is refused.
// Mbc1Multicart is the last: the table checks at compile time that each type has its row.
enum class GbMapper : int { None = 0, Mbc1 = 1, Mbc2 = 2, Mbc3 = 3, Mbc5 = 4, Mmm01 = 5, Mbc1Multicart = 6 };
constexpr std::size_t kGbMapperCount = std::size_t(GbMapper::Mbc1Multicart) + 1;

struct GbMapperInfo {
    GbMapper type;
    const char *text; // the settings' entry
};
const std::vector<GbMapperInfo> &gb_mappers();
// The controller a typed name stands for, without regard to case, through the alias table
// ("rom-only", "mbc1m", "huc1"); the settings' texts are matched by the caller.
std::optional<MapperId> gb_mapper_named(const QString &name);

// What the cartridge's own header says (the Game Boy has no database).
struct GbHeader {
    bool logoOk = false;
    // The header checksum at 0x014D: x = x - byte - 1 over 0x0134..0x014C. The boot ROM
    // refuses a cartridge whose header fails it.
    std::uint8_t headerChecksum = 0, headerChecksumComputed = 0;
    bool headerChecksumOk() const { return headerChecksum == headerChecksumComputed; }
    QString title;
    bool color = false; // a Game Boy Color cartridge (0x0143 bit 7)
    std::uint8_t cartType = 0;
    // The cartridge type byte is one of the table's; any other is driven as MBC5.
    bool typeKnown = false;
    const char *typeName = nullptr; // "MBC5+RAM+BATTERY"; nullptr for a type no table knows
    GbMapper mapper = GbMapper::None;
    std::uint32_t romSize = 0; // bytes (32 KiB for a size code no table knows)
    bool romSizeKnown = false; // the size code is one of the table's
    std::uint8_t ramCode = 0;  // the RAM size code as the header holds it
    bool ramKnown = false;     // a code that cartridges define; ramSize is 0 otherwise
    std::uint32_t ramSize = 0; // bytes
};

// The header fields end at 0x0149; the identify run reads the first 8 KiB.
constexpr std::size_t kGbHeaderEnd = 0x150;

// Decodes the header from the first kGbHeaderEnd bytes of the cartridge space.
GbHeader gb_decode_header(const std::uint8_t *cart);

// The header checksum and the global checksum (0x014E..0x014F, big-endian: the 16-bit sum of
// every byte of the image but those two). Empty for an image too short for a header.
std::vector<ImageChecksum> gb_check_image(const std::uint8_t *image, std::size_t size);
// Whether the global checksum proves that the ROM is the first `size` bytes of `image`.
bool gb_checksum_at(const std::uint8_t *image, std::size_t size);

// How the chunk at image offset `a` (a multiple of 16 KiB) is brought into view: the register
// writes before the read, the window offset the bank then shows at, and the writes after it.
ChunkPlan gb_bank_plan(GbMapper mapper, std::uint32_t a);

// --- identification ---
// The identify run reads the first 8 KiB, then the banks that show how far the ROM goes (and
// whether an MBC1 board is a multicart); gb_analyse decides from those bytes alone, and says
// what it needs read next.

// One 16 KiB bank, read as the dump reads it with `mapper`, until two reads agreed (`agreed`
// false: none did).
struct GbBankRead {
    std::uint32_t bank = 0;
    GbMapper mapper = GbMapper::None;
    std::vector<std::uint8_t> bytes;
    bool agreed = true;
};

// Everything the identify run read of the cartridge, in the order read.
struct GbProbe {
    bool headerRead = false;   // false: the first 8 KiB could not be read
    bool headerAgreed = false; // two reads of them agreed
    std::vector<std::uint8_t> header; // the first 8 KiB of the cartridge space
    std::vector<GbBankRead> banks;    // the probes' banks, in the order read
    bool restarted = false;           // the cartridge was started afresh after the probes
    bool failed = false;              // a read or command failed: nothing after it
};

// What the analysis needs next: a bank, or the cartridge started afresh; Nothing when it has
// decided, Failed when a read it needs failed.
struct GbNeed {
    enum Kind { Nothing, Failed, Bank, Restart } kind = Nothing;
    std::uint32_t bank = 0;
    GbMapper mapper = GbMapper::None;
};

// What the banks show against the header's ROM size.
struct GbSizeFinding {
    enum Kind {
        Header,     // nothing seen against the header's size
        Mirror,     // the cartridge repeats above `size`, and the global checksum counts `size`
        Whole,      // it repeats above `size`, but the global checksum counts the header's size
        Undecided,  // it repeats above `size`, and the global checksum fits neither
        NoBanking,  // the bank registers switch nothing: 32 KiB
        Unknown,    // two reads differed
        Past,       // the ROM goes on past the header's size; it repeats, or nothing answers, above `size`
        Empty,      // nothing answers from `size` on, inside the header's size: its padding, or an empty bus
        Controller, // the header says more than the controller switches: `size`, its banks, are read
    } kind = Header;
    std::uint32_t size = 0;
};

// What the bytes read say of the cartridge.
struct GbAnalysis {
    enum Outcome {
        ReadFailed,    // a read failed
        ReadsDisagree, // two reads differed: the header, or a bank the size rests on
        NoCartridge,   // no cartridge answers
        Header,        // the header, checked against what the board shows
    } outcome = ReadFailed;
    GbNeed need; // what is read next (Nothing: decided)
    GbHeader header;
    GbMapper mapper = GbMapper::None; // the controller the dump drives
    bool multicart = false;           // an MBC1 board of four games, found by its second header
    GbSizeFinding finding;            // what the banks showed
    std::uint32_t romSize = 0;        // the size proposed
    SettingSource romSizeSource = SettingSource::Header;
    // What supports the size, and what leaves it in doubt.
    enum Evidence { HeaderCode, MulticartHeader, ShowsAgain, SwitchesNothing, GoesOnPast, ControllerMost } evidence =
        HeaderCode;
    enum Doubt { NoDoubt, ChecksumCountsAll, ChecksumFitsNeither, OneByteInside } doubt = NoDoubt;
};
GbAnalysis gb_analyse(const GbProbe &probe);
