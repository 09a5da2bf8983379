// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's firmware as the host sees it: three files, command sectors checked and
// executed in the order they arrive, and the data window served by the cartridge's bus.
#include "sim/reader.h"

#include "device/link.h"
#include "sim/bus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace sim {
namespace {

// Models the reader as a State behind a mutex that Reader's public methods take before touching
// what can change. Bytes written to the command file collect in commandFile until a sector is
// complete. Then execute() checks it, logs it and looks its word up in kCommands, which sets the
// mode or passes a register write to the cartridge's bus. readWindow() serves the bus only while
// that mode matches the inserted cartridge's console, so a start or select command (or setMode)
// has to come first. Accepted commands and window reads share one operation count, which decides
// when the reader counts as pulled out.
constexpr std::uint8_t kSectorMark = 'Z';
constexpr std::size_t kCrcAt = 510;
constexpr std::size_t kCommandFileMax = 1 << 20; // far more sectors than any host sends at once

enum class Action { Start, Select, WriteByte, MoveWindow };

// The commands the firmware executes. For WriteByte the address is `width` bytes little-endian
// from `at` and the value is byte `valueAt`; for MoveWindow the value is `width` bytes from `at`.
// A command that came with a later firmware is unknown to an older one.
struct CommandRow {
    std::uint16_t word;
    Console console;
    Action action;
    std::uint8_t at;
    std::uint8_t width;
    std::uint8_t valueAt;
    unsigned sinceFirmware;
};

// For example, a kMsxWrite sector with 0x00 at byte 4, 0x60 at byte 5 and 0x03 at byte 12 writes 3
// to address 0x6000. Start and Select rows use none of the three position fields. A row with
// sinceFirmware 0 is known to every firmware.
const CommandRow kCommands[] = {
    {cmd::start(kConsoleMd), Console::MegaDrive, Action::Start, 0, 0, 0, 0},
    {cmd::start(kConsoleSms), Console::MasterSystem, Action::Start, 0, 0, 0, 310},
    {cmd::start(kConsoleMsx), Console::Msx, Action::Start, 0, 0, 0, 0},
    {cmd::start(kConsoleSfc), Console::SuperFamicom, Action::Start, 0, 0, 0, 0},
    {cmd::start(kConsoleGb), Console::GameBoy, Action::Start, 0, 0, 0, 0},
    {cmd::start(kConsoleGba), Console::GameBoyAdvance, Action::Start, 0, 0, 0, 0},
    {cmd::handheldSelect(kConsoleGb), Console::GameBoy, Action::Select, 0, 0, 0, 0},
    {cmd::handheldSelect(kConsoleGba), Console::GameBoyAdvance, Action::Select, 0, 0, 0, 0},
    {cmd::kMsxWrite, Console::Msx, Action::WriteByte, 4, 2, 12, 0},
    {cmd::kSmsWrite, Console::MasterSystem, Action::WriteByte, 4, 4, 12, 0},
    {cmd::kSfcWrite, Console::SuperFamicom, Action::WriteByte, 3, 3, 7, 0},
    {cmd::kGbWrite, Console::GameBoy, Action::WriteByte, 3, 2, 5, 0},
    {cmd::kSfcBusHalf, Console::SuperFamicom, Action::MoveWindow, 3, 1, 0, 0},
    {cmd::kGbaSetAddress, Console::GameBoyAdvance, Action::MoveWindow, 4, 4, 0, 0},
};

// Firmware before 310 had no Master System mode: its Mega Drive mode drove a Master System
// cartridge (in its adapter) as well.
struct SharedMode {
    Console mode;
    unsigned beforeFirmware;
    Console alsoDrives;
};
// With firmware 309 and a Master System cartridge in the slot, the Mega Drive start command leaves
// the mode at MasterSystem. With 310 the same command leaves it at MegaDrive, and the window stays
// open bus.
const SharedMode kSharedModes[] = {
    {Console::MegaDrive, 310, Console::MasterSystem},
};

// The firmware version: the decimal digits from byte 12 of the identity record on.
unsigned firmwareVersion(const std::array<std::uint8_t, 16> &identity)
{
    unsigned version = 0;
    // For "GEN_PCB02_FW310" the digits at bytes 12 to 14 give 3, 31, 310, and the zero padding at
    // byte 15 ends the loop. An identity without a digit at byte 12 counts as version 0, so rows
    // that need a later firmware are unknown to it.
    for (std::size_t i = 12; i < identity.size() && identity[i] >= '0' && identity[i] <= '9'; ++i)
        version = version * 10 + (identity[i] - '0');
    return version;
}

std::array<std::uint8_t, 16> identityRecord(const std::string &text)
{
    // The record starts zeroed and the copy is capped at 16 bytes, so short text is zero-padded
    // and longer text is cut off.
    std::array<std::uint8_t, 16> record{};
    std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
    return record;
}

} // namespace

struct Reader::State {
    Cartridge cart;
    // Declared after cart so that it is destroyed first, because the bus reads the ROM held in
    // cart.
    std::unique_ptr<CartBus> bus;
    std::optional<Console> mode; // the cartridge port the reader drives; none until a start command
    std::array<std::uint8_t, 16> identity = identityRecord("GEN_PCB02_FW310");
    std::string label = "CARVEX";

    Faults faults;
    // Rejected sectors are not counted, but commands the firmware does not know are, and so are
    // window reads that fail through failReadNumber.
    long operations = 0; // accepted commands plus window reads since the faults were set
    long windowReads = 0;
    long commandWrites = 0;
    std::mt19937_64 flaky;

    // Dirty contacts: some bits of a read come back flipped.
    void flipBits(std::uint8_t *data, std::size_t n)
    {
        // Returning before any draw leaves the generator untouched when there is nothing to flip,
        // so such reads do not shift the sequence of later ones.
        if (faults.flakyReadRate <= 0 || (faults.flakyByteRate <= 0 && faults.flakyBitsPerRead == 0) || n == 0)
            return;
        if (std::uniform_real_distribution<double>(0, 1)(flaky) >= faults.flakyReadRate)
            return;
        if (faults.flakyBitsPerRead) {
            for (unsigned b = 0; b < faults.flakyBitsPerRead; ++b)
                data[flaky() % n] ^= std::uint8_t(1u << (flaky() % 8));
            return;
        }
        // The distance to the next flipped byte: one draw per flip, not per byte.
        std::geometric_distribution<std::size_t> gap(std::min(faults.flakyByteRate, 1.0));
        // Gaps of 3, 0 and 5 flip one bit each in bytes 3, 4 and 10; the added 1 steps past the
        // byte just flipped.
        for (std::size_t i = gap(flaky); i < n; i += 1 + gap(flaky))
            data[i] ^= std::uint8_t(1u << (flaky() % 8));
    }

    std::vector<Event> events;
    bool keepEvents = true;
    std::function<void(const Event &)> sink;
    std::size_t rejected = 0;

    std::vector<std::uint8_t> commandFile;
    std::vector<bool> commandFilled; // bytes written since the sector was last executed

    // A negative pullOutAfter means the reader stays. With 3, three operations succeed and
    // everything after them finds the reader gone; with 0 it is gone from the start.
    bool present() const { return faults.pullOutAfter < 0 || operations < faults.pullOutAfter; }

    void record(Event e)
    {
        // The sink runs first, while `e` is still whole, because the next step moves it into the
        // list. It is called with the reader's mutex held, so it must not call a Reader method
        // that locks.
        if (sink)
            sink(e);
        if (keepEvents)
            events.push_back(std::move(e));
    }

    void execute(const std::uint8_t *bytes)
    {
        const std::uint16_t crc = crc16_xmodem(bytes, kCrcAt);
        // The CRC covers bytes 0 to 509 and is stored high byte first: a CRC of 0x1234 needs 0x12
        // at byte 510 and 0x34 at byte 511. A sector that fails leaves no event and does not count
        // as an operation.
        if (bytes[0] != kSectorMark || bytes[kCrcAt] != (crc >> 8) || bytes[kCrcAt + 1] != (crc & 0xFF)) {
            ++rejected;
            return;
        }
        Event e;
        e.kind = Event::Command;
        std::memcpy(e.sector.data(), bytes, kSectorSize);
        ++operations;
        const CommandSector &sector = e.sector;
        // Logged before the lookup, so a word this firmware does not know still shows up in the
        // events. The event is passed as a copy because `sector` goes on referring to this one.
        record(e);

        const unsigned firmware = firmwareVersion(identity);
        const CommandRow *row = nullptr;
        for (const CommandRow &r : kCommands)
            if (r.word == sector.word() && firmware >= r.sinceFirmware)
                row = &r;
        if (!row)
            return; // a word this firmware does not know: accepted, does nothing
        const bool cartridgeHere = row->console == cart.console;
        switch (row->action) {
        case Action::Start:
        case Action::Select:
            mode = row->console;
            for (const SharedMode &shared : kSharedModes)
                if (shared.mode == mode && firmware < shared.beforeFirmware && shared.alsoDrives == cart.console)
                    mode = cart.console;
            // A start for another console still changes the mode but leaves the bus as it was.
            // Repeating a matching start powers the bus on again.
            if (mode == cart.console)
                bus->powerOn();
            return;
        case Action::WriteByte:
            // Both tests are needed: the cartridge must belong to the command's console, and an
            // earlier start must have put the reader in that mode. Otherwise the command is
            // accepted and has no effect.
            if (cartridgeHere && mode == row->console)
                bus->write(sector.getLe(row->at, row->width), sector.bytes[row->valueAt]);
            return;
        case Action::MoveWindow:
            if (cartridgeHere && mode == row->console)
                bus->moveWindow(sector.getLe(row->at, row->width));
            return;
        }
    }

    long long writeCommandsAt(std::uint64_t offset, const std::uint8_t *data, std::size_t length)
    {
        if (!present())
            return -EIO;
        // Testing offset first keeps the subtraction from wrapping, and comparing against the
        // remainder avoids an overflow in offset + length.
        if (offset > kCommandFileMax || length > kCommandFileMax - offset)
            return -EFBIG;
        if (length == 0)
            return 0; // an empty write changes nothing (and an empty file has no bytes to copy into)
        const std::size_t end = std::size_t(offset) + length;
        if (commandFile.size() < end) {
            commandFile.resize(end, 0);
            // Bytes skipped by a write beyond the current end read as zero but stay unfilled, so
            // their sector waits until they are really written.
            commandFilled.resize(end, false);
        }
        std::memcpy(commandFile.data() + offset, data, length);
        std::fill(commandFilled.begin() + offset, commandFilled.begin() + end, true);
        // Sectors this write completed, in file order.
        for (std::size_t s = std::size_t(offset) / kSectorSize * kSectorSize; s < end; s += kSectorSize) {
            // Presence is tested again for each sector because executing one may use up the last
            // operation before the pull-out. The remaining sectors are then not executed, though
            // the write still reports its full length.
            if (s + kSectorSize > commandFilled.size() || !present())
                break;
            const auto first = commandFilled.begin() + s;
            if (!std::all_of(first, first + kSectorSize, [](bool b) { return b; }))
                continue;
            // Clearing the marks means the sector runs again only after all 512 of its bytes are
            // rewritten; the bytes themselves stay readable in the file.
            std::fill(first, first + kSectorSize, false);
            execute(commandFile.data() + s);
        }
        return (long long)length;
    }

    void truncateCommands()
    {
        commandFile.clear();
        commandFilled.clear();
    }
};

Reader::Reader(Cartridge cartridge) : d(std::make_unique<State>())
{
    d->cart = std::move(cartridge);
    d->bus = make_bus(d->cart);
    // The bus is powered, but the mode stays empty, so the window shows open bus until a mode is
    // set.
    d->bus->powerOn();
}

Reader::~Reader() = default;

void Reader::setIdentity(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->identity = identityRecord(text);
}

void Reader::setLabel(const std::string &label)
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->label = label;
}

std::string Reader::label() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->label;
}

void Reader::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->faults = faults;
    // The counters restart and the generator is reseeded, so setting the same faults again replays
    // the same flips for the same reads. Setting a negative pullOutAfter brings a pulled-out
    // reader back. Events and the rejected count are kept.
    d->operations = 0;
    d->windowReads = 0;
    d->commandWrites = 0;
    d->flaky.seed(faults.flakySeed);
}

bool Reader::pulledOut() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !d->present();
}

// Takes no lock, since one would end at the return, before the caller uses the reference.
const Cartridge &Reader::cartridge() const { return d->cart; }

void Reader::insert(Cartridge cartridge)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The bus reads the cartridge's ROM where it lies: the old bus goes before its ROM does.
    d->bus.reset();
    d->cart = std::move(cartridge);
    d->bus = make_bus(d->cart);
    d->bus->powerOn();
}

std::vector<std::uint8_t> *Reader::saveRam()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock covers only fetching the pointer, not what the caller then does with it.
    return d->bus->saveRam();
}

std::size_t Reader::saveRamEnables() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->bus->saveRamEnables();
}

std::optional<Console> Reader::mode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->mode;
}

void Reader::setMode(Console console)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike a start command, this does not power the bus on.
    d->mode = console;
}

long long Reader::readIdentityFile(std::uint64_t offset, void *buffer, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!d->present() || d->faults.identityMissing)
        return -ENOENT;
    if (d->faults.identityUnreadable)
        return -EIO;
    if (offset >= kIdentityFileSize)
        return 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kIdentityFileSize - offset));
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::memset(out, 0, n);
    // Copies just the part of the record that overlaps the request; the rest of the block stays
    // zero. A read starting at kIdentityOffset + 12 gets identity byte 12 in buffer[0].
    for (std::size_t i = 0; i < d->identity.size(); ++i) {
        const std::uint64_t at = kIdentityOffset + i;
        if (at >= offset && at < offset + n)
            out[at - offset] = d->identity[i];
    }
    return (long long)n;
}

std::uint64_t Reader::identityFileSize() const { return kIdentityFileSize; }

bool Reader::identityFilePresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->present() && !d->faults.identityMissing;
}

long long Reader::writeCommandFile(const void *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!d->present())
        return -EIO;
    // The count starts at 0, so the default of -1 matches no write, and it moves on even when the
    // write fails, so a retry gets through. Failing before the truncation leaves the previous file
    // contents in place. Piecewise writes are not counted.
    if (d->commandWrites++ == d->faults.failCommandNumber)
        return -EIO; // the write did not reach the reader: nothing is executed
    d->truncateCommands();
    const long long written = d->writeCommandsAt(0, static_cast<const std::uint8_t *>(data), length);
    // A write of 1000 bytes checks the sector at 0 and counts the 488-byte tail as one rejected
    // sector.
    if (written > 0 && length % kSectorSize)
        ++d->rejected; // a torn last sector is never executed
    return written;
}

long long Reader::writeCommandFileAt(std::uint64_t offset, const void *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->writeCommandsAt(offset, static_cast<const std::uint8_t *>(data), length);
}

void Reader::truncateCommandFile()
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->truncateCommands();
}

long long Reader::readCommandFile(std::uint64_t offset, void *buffer, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!d->present())
        return -EIO;
    if (offset >= d->commandFile.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(length, d->commandFile.size() - std::size_t(offset));
    std::memcpy(buffer, d->commandFile.data() + offset, n);
    return (long long)n;
}

std::uint64_t Reader::commandFileSize() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->commandFile.size();
}

long long Reader::readWindow(std::uint64_t offset, void *buffer, std::size_t length)
{
    unsigned delay;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The delay is copied under the lock and slept without it, so other calls can proceed
        // meanwhile. Presence is checked only after the sleep, so a pull-out during the wait is
        // noticed.
        delay = d->faults.readDelayUs;
    }
    if (delay)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));

    std::lock_guard<std::mutex> lock(mutex_);
    if (!d->present())
        return -EIO;
    ++d->operations;
    // Numbered and logged before the failure test, so a read made to fail still appears in the
    // events, with the length that was asked for.
    const long number = d->windowReads++;
    Event e;
    e.kind = Event::Read;
    e.offset = std::uint32_t(offset);
    e.length = std::uint32_t(length);
    d->record(std::move(e));
    if (number == d->faults.failReadNumber)
        return -EIO;

    std::size_t n = d->faults.shortReads ? length / 2 : length;
    if (offset >= kWindowFileSize)
        return 0;
    // The end of the file cuts the read after any halving: with shortReads, 512 bytes asked 100
    // bytes before the end become 256, then 100.
    n = std::size_t(std::min<std::uint64_t>(n, kWindowFileSize - offset));
    auto *out = static_cast<std::uint8_t *>(buffer);
    // An empty mode equals no console, so a fresh reader takes the open-bus branch. Bit flips are
    // applied to either result.
    if (d->mode == d->cart.console)
        d->bus->read(offset, out, n);
    else
        std::memset(out, 0xFF, n); // the reader drives no cartridge port in this mode
    d->flipBits(out, n);
    return (long long)n;
}

std::uint64_t Reader::windowFileSize() const { return kWindowFileSize; }

bool Reader::filesPresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->present();
}

std::vector<Event> Reader::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->events;
}

void Reader::clearEvents()
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->events.clear();
}

std::size_t Reader::rejectedSectors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return d->rejected;
}

void Reader::setEventSink(std::function<void(const Event &)> sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->sink = std::move(sink);
}

void Reader::setKeepEvents(bool keep)
{
    std::lock_guard<std::mutex> lock(mutex_);
    d->keepEvents = keep;
    // Turning recording off also drops the events kept so far; the sink goes on receiving new
    // ones.
    if (!keep)
        d->events.clear();
}

} // namespace sim
