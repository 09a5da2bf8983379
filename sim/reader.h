// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A model of the cartridge reader: it takes command sectors as the real one does, switches the
// cartridge's banks through a model of the cartridge's own mapper chip, and serves the data
// window from the ROM image as that chip would map it. It records what it was asked, and can
// be told to fail the way real hardware fails (pulled out, read errors, short reads, slow).
//
// Two faces use it: SimPlatform (below) for tests inside one process, and carvex-sim, which
// presents the three device files through a FUSE mount.

#include "device/command.h"
#include "device/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Console { MegaDrive, MasterSystem, Msx, SuperFamicom, GameBoy, GameBoyAdvance };

// The board inside the cartridge: which mapper chip decides what the window shows.
enum class Board {
    Linear,             // Mega Drive and Game Boy Advance: no mapper. Mega Drive: the board
                        // decodes the address lines above its ROM, so past it nothing answers
    MdMirrored,         // Mega Drive board that leaves the address lines above its ROM
                        // unconnected: a smaller ROM repeats through the cartridge space
    SegaMapper,         // Master System: registers 0xFFFC..0xFFFF, three 16 KiB slots
    // MSX cartridge slot 0x0000..0xFFFF
    MsxPlain,           // 8/16/32/48 KiB placed as real cartridges place them
    MsxDos2,            // 16 KiB page at 0x4000, register 0x6000
    MsxKonamiScc,       // 8 KiB pages 0x4000..0xBFFF, registers 0x5000/0x7000/0x9000/0xB000
    MsxKonami,          // 0x4000 fixed to bank 0; registers 0x6000/0x8000/0xA000
    MsxAscii8,          // registers 0x6000/0x6800/0x7000/0x7800
    MsxAscii16,         // registers 0x6000/0x7000
    MsxGameMaster2,     // 0x4000 fixed; registers 0x6000/0x8000/0xA000, SRAM banks
    MsxAscii8Sram,
    MsxAscii16Sram,
    MsxRType,           // 0x4000 fixed to a high bank; register 0x7000..0x7FFF for 0x8000
    MsxKonamiMahjong2,  // Konami 8 KiB mapper with a sound DAC at 0x5000
    MsxFmPac,           // 16 KiB page at 0x4000, register 0x7FF7
    MsxSuperLoadRunner, // 16 KiB page at 0x8000, register written at 0x0000..0x3FFF
    MsxSynthesizer,     // 32 KiB linear at 0x4000..0xBFFF
    MsxCrossBlaim,      // 0x4000 fixed to bank 0; register 0x4045 picks 1..3 for 0x8000 (0 gives 1)
    MsxDiskRom,         // disk interface ROM layout
    MsxKorean80in1,     // 8 KiB pages, registers 0x4000..0x4003
    MsxKorean126in1,    // 16 KiB pages, registers 0x4000/0x4001
    // Super Famicom 24-bit bus
    SfcLoRom,
    SfcHiRom,
    SfcExHiRom,
    SfcLoRom48Banked,   // 48 Mbit board paged 1 MiB at a time through 0x004804
    // Game Boy cartridge space 0x0000..0x7FFF
    GbRomOnly,
    GbMbc1,
    GbMbc2,
    GbMbc3,
    GbMbc5,
    GbMbc1Multicart,    // 1 MiB MBC1 board with the upper bank bits wired one place lower:
                        // four 256 KiB games, each with its own header
    GbMmm01,            // multi-game controller: at power-on it shows the ROM's last 32 KiB
};

// What a cartridge shows where its address lines reach past the end of its ROM. Boards differ,
// and the same console has them all.
enum class PastEnd : std::uint8_t {
    Board,          // what the board does unless told (board_past_end)
    TopRepeat,      // a ROM of two chips (10, 12, 20, 24, 40, 48 Mbit): the smaller, upper chip
                    // answers again up to the next power of two; above that the whole repeats
    Mirror,         // the whole ROM repeats every power of two (the upper address lines are not
                    // connected); where a size that is no power of two leaves a gap, nothing answers
    OpenFF,         // the board decodes every line: past the ROM nothing answers, the bus reads 0xFF
    Open00,         // the same on a bus pulled low: 0x00
    AddressPattern, // nothing answers and the bus keeps the address last put on it (Game Boy
                    // Advance cartridges); on the other consoles the bus then reads 0xFF
};

struct Cartridge {
    Console console = Console::MegaDrive;
    Board board = Board::Linear;
    std::vector<std::uint8_t> rom;
    PastEnd pastEnd = PastEnd::Board;
};

// What `board` shows past its ROM when the cartridge does not say: the Mega Drive's linear
// board nothing (0xFF), its mirrored board the whole ROM again, the Super Famicom's boards their
// top chip again, the Game Boy Advance's the address pattern, every mapper board the ROM again
// (its bank lines wrap).
PastEnd board_past_end(Board board);

// One thing the reader was asked, in order.
struct Event {
    enum Kind { Command, Read } kind = Command;
    CommandSector sector;      // Command: the sector as received
    std::uint32_t offset = 0;  // Read: window offset
    std::uint32_t length = 0;  // Read: bytes asked
    std::uint16_t word() const { return sector.word(); }
};

// Ways the reader fails. Counting starts when the faults are set.
struct Faults {
    long pullOutAfter = -1;     // after this many commands plus reads, the reader is gone
    long failReadNumber = -1;   // this window read (0-based) fails once
    long failCommandNumber = -1; // this write of the command file (0-based) fails once, unexecuted
    bool shortReads = false;    // window reads deliver half of what was asked
    // Dirty or oxidised contacts: each window read is hit with probability `flakyReadRate`, and
    // in a hit read each byte has one bit flipped with probability `flakyByteRate`. The flips
    // come from a generator seeded with `flakySeed`, so a run repeats exactly.
    double flakyReadRate = 0;
    double flakyByteRate = 0;
    std::uint64_t flakySeed = 1;
    // Instead of a rate per byte: a hit read comes back with exactly this many bits flipped,
    // at places drawn from the same generator (0: by flakyByteRate).
    unsigned flakyBitsPerRead = 0;
    unsigned readDelayUs = 0;   // each window read takes this long
    bool identityMissing = false;
    bool identityUnreadable = false;
};

// Sizes of the device files as the reader presents them.
constexpr std::uint64_t kIdentityFileSize = 0x8800;   // the record at 0x8000, in a whole 2 KiB block
constexpr std::uint64_t kWindowFileSize = 0x4000000;  // 64 MiB: the largest ROM any console has

class Reader {
public:
    explicit Reader(Cartridge cartridge);
    ~Reader();

    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    void setIdentity(const std::string &text); // default "GEN_PCB02_FW310"; 16 bytes at most
    void setLabel(const std::string &label);   // default "CARVEX"
    std::string label() const;
    void setFaults(const Faults &faults);
    bool pulledOut() const;
    // The cartridge in the slot; the reference holds until the next insert().
    const Cartridge &cartridge() const;
    // Takes the cartridge out of the slot and puts `cartridge` in, as a user swaps cartridges
    // between two operations: the new one starts as at power-on, its save RAM its own; the
    // reader's mode, faults and records stay. Safe while a host runs (a read under way sees one
    // cartridge or the other, never a mix).
    void insert(Cartridge cartridge);

    // The cartridge's battery-backed save RAM, nullptr on a board without any: tests fill it
    // and check that nothing the host sends changes it. Call it while no host runs.
    std::vector<std::uint8_t> *saveRam();
    // How many commands have put the save RAM into view (enabled it, or mapped it for reading
    // or writing) since the reader was made.
    std::size_t saveRamEnables() const;

    // The console mode: whose cartridge port the reader drives, as the last start or handheld
    // select command left it. A fresh reader drives none: until a console start command arrives
    // it shows no cartridge at all (the window reads open bus). In any mode other than its
    // cartridge's console the window is open bus and writes reach nothing. Tests may set the
    // mode that an earlier run left behind.
    std::optional<Console> mode() const;
    void setMode(Console console);

    // --- the device side: what the three files do ---
    // Every call returns a byte count, or a negative errno value when the file cannot be
    // read or written (ENOENT: not there; EIO: a read error, or the reader is pulled out;
    // EFBIG: a command file larger than any host writes).
    // The identity file V-DRIVER.DMP: kIdentityFileSize bytes, the record at 0x8000.
    long long readIdentityFile(std::uint64_t offset, void *buffer, std::size_t length);
    std::uint64_t identityFileSize() const;
    bool identityFilePresent() const;
    // CMD.CMD as a whole file written at once: it is replaced, and every whole 512-byte sector
    // in it is checked ('Z', CRC-16) and executed.
    long long writeCommandFile(const void *data, std::size_t length);
    // The same file written piecewise (a file system passes writes on as they come): a sector
    // is checked and executed each time all of its 512 bytes have arrived anew.
    long long writeCommandFileAt(std::uint64_t offset, const void *data, std::size_t length);
    void truncateCommandFile();
    long long readCommandFile(std::uint64_t offset, void *buffer, std::size_t length);
    std::uint64_t commandFileSize() const;
    // DUMP.ROM: the data window in the current console mode.
    long long readWindow(std::uint64_t offset, void *buffer, std::size_t length);
    std::uint64_t windowFileSize() const;
    bool filesPresent() const; // false once pulled out

    // --- what happened ---
    std::vector<Event> events() const;
    void clearEvents();
    std::size_t rejectedSectors() const;
    // Also hands every event to `sink` as it happens (under the reader's lock; keep it short).
    void setEventSink(std::function<void(const Event &)> sink);
    // Whether events() keeps them (a long-running mount turns it off).
    void setKeepEvents(bool keep);

private:
    struct State;
    std::unique_ptr<State> d;
    mutable std::mutex mutex_;
};

// Builds a cartridge for a console from a ROM image, with the board its header or size implies
// where the console has one (overridable: set `board` afterwards). A Super Famicom image with
// a 512-byte copier header loses it, as that header is not on the cartridge.
Cartridge make_cartridge(Console console, std::vector<std::uint8_t> rom);

// The in-process face: a platform backend whose volumes are given by the test. Paths that lie
// on none of its volumes (a saved image, a test's temporary file) go to the system backend.
// A reader that has been pulled out is no longer listed.
class SimPlatform : public platform::Platform {
public:
    // A removable volume at `root` served by `reader` (not owned).
    void addReader(const std::string &root, Reader *reader);
    // A volume that is not the reader: fixed or removable, without device files.
    void addVolume(const std::string &root, bool removable, const std::string &label = {});
    void removeAll();

    std::vector<platform::Volume> volumes() override;
    bool describe(const std::string &root, platform::Volume &out) override;
    platform::IoResult readDirect(const std::string &path, void *buffer, std::size_t length,
                                  std::uint64_t offset) override;
    platform::IoResult writeFile(const std::string &path, const void *buffer, std::size_t length) override;
    platform::IoResult replaceFile(const std::string &path, const void *buffer, std::size_t length,
                                   bool followLink = true) override;

private:
    struct Entry {
        std::string root;
        bool removable;
        std::string label;
        Reader *reader;
    };
    // The volume `path` lies on and the file name in its root; false for a host file.
    bool entryFor(const std::string &path, Entry &entry, std::string &name);

    std::vector<Entry> entries_;
    std::mutex mutex_;
};

// Installs a SimPlatform with one reader for the life of the object: the usual test setup.
class ScopedSimReader {
public:
    explicit ScopedSimReader(Cartridge cartridge, const std::string &root = "/sim/reader");
    ~ScopedSimReader();
    Reader &reader() { return reader_; }
    SimPlatform &platform() { return platform_; }

private:
    Reader reader_;
    SimPlatform platform_;
};

} // namespace sim
