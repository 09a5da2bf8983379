// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device link: finds the reader among the removable volumes, sends it command sectors
// through CMD.CMD and reads cartridge data from the data window DUMP.ROM.
//
// A DeviceLink owns what discovery found: the remembered volume, its label and the 16-byte
// identity record read from V-DRIVER.DMP, and it knows where to look: the platform's removable
// volumes, or folders it was given. Worker threads use one link concurrently, so its values are
// guarded; readers get copies. Every operation says how it ended with a LinkResult: the kind of
// failure and the operating system's error, never a bare 0.
//
// The process has one link of its own (default_device_link); whoever starts a worker hands it a
// link, and the worker's every operation goes through that one.

#include "platform.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <cerrno>
#include <string>
#include <vector>

constexpr std::size_t kSectorSize = 512;
constexpr std::uint64_t kIdentityOffset = 0x8000;

enum class LinkError {
    None,
    Absent,       // no reader, or its volume or file is not there (the reader was pulled out)
    NotPermitted, // the system refused access (EACCES, EPERM, EROFS)
    NotAFile,     // a folder, device node or FIFO stands where a regular file belongs
    ReadError,    // a read failed (EIO, ...)
    ShortRead,    // the file held fewer bytes than asked; `bytes` says how many arrived
    WriteError,   // a write failed (EIO, ...)
    NoSpace,      // the disk is full or the file may not grow that large (ENOSPC, EDQUOT, EFBIG)
    Busy,         // another operation (this program's or another program's) holds the reader
    Canceled,     // the link was canceled (DeviceLink::cancel) before or during the operation
};

// What stopped an operation, as a kind its front ends each put in their own words: the one place
// that tells a reader that is not there from one that went away while in use.
enum class LinkProblem {
    None,
    NoReader,     // none is connected, or its drive is not mounted
    PulledOut,    // it was there and went away (the volume or file vanished while in use)
    NotPermitted, // the system refused access
    NotAFile,     // a folder, device node or FIFO where a regular file belongs
    Busy,         // another operation holds the reader
    Canceled,
    NoSpace,      // the disk is full, or the file may not grow that large
    Failed,       // a read or write failed (the system's own words say why)
};

struct LinkResult {
    LinkResult() = default;
    LinkResult(LinkError kind_, int error_ = 0, std::size_t bytes_ = 0) : kind(kind_), error(error_), bytes(bytes_) {}

    LinkError kind = LinkError::None;
    int error = 0;         // errno value; 0 when the operating system reported none
    std::size_t bytes = 0; // bytes moved: all of them on success, what arrived on a ShortRead
    std::string message;   // the system's own words for `error` where it has them; else ""

    bool ok() const { return kind == LinkError::None; }
    explicit operator bool() const { return ok(); }
    // No reader at all: none is connected, or its drive is not mounted (nothing there, or a
    // file where its folder belongs). Absent with another cause is a reader that went away
    // while in use (pulled out).
    bool noReader() const { return kind == LinkError::Absent && (error == 0 || error == ENOENT || error == ENOTDIR); }
    LinkProblem problem() const;
    // The system's own words for `error` ("No space left on device"); empty where it gave none.
    std::string systemWords() const;
    // "no space left on the disk (No space left on device)", "" on success.
    std::string text() const;

    static LinkResult done(std::size_t bytes) { return {LinkError::None, 0, bytes}; }
    static LinkResult failed(LinkError kind, int error = 0) { return {kind, error, 0}; }
};

// The kind a failed read (or write) of a backend means: its errno value, or a path that is not
// a regular file.
LinkResult read_failure(const platform::IoResult &failure);
LinkResult write_failure(const platform::IoResult &failure);

struct DeviceInfo {
    std::string root;                      // remembered volume, empty when none yet
    std::string label;                     // text up to the first NUL
    std::array<std::uint8_t, 16> identity; // raw identity record
    std::string identityText() const;      // the record up to its first NUL, at most 16 characters
};

// One operation's hold on the reader (see DeviceLink::reserve). Movable; releases on destruction.
class ReaderHold {
public:
    ReaderHold() = default;
    ReaderHold(LinkResult result, std::unique_ptr<platform::Reservation> hold)
        : result_(result), hold_(std::move(hold))
    {
    }
    // Another operation holds the reader: this one must not start.
    bool busy() const { return result_.kind == LinkError::Busy; }
    // Whether the reader is held; false also when no lock could be made (result() says why).
    bool held() const { return hold_ != nullptr; }
    const LinkResult &result() const { return result_; }
    void release() { hold_.reset(); }

private:
    LinkResult result_;
    std::unique_ptr<platform::Reservation> hold_;
};

class DeviceLink {
public:
    // `backend`: the platform to use (not owned); nullptr: platform::current() at each call.
    explicit DeviceLink(platform::Platform *backend = nullptr);
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // --- where to look ---

    // The reader is looked for in these folders only, in this order (a folder named by the user:
    // one path each, whatever characters it holds). Forgets what discovery found.
    void useFolders(std::vector<std::string> folders);
    // The reader is looked for among the platform's removable volumes (the default).
    void useVolumes();

    // --- discovery and identity ---

    // Probes the remembered volume; when there is none or it fails, examines every candidate in
    // order (the remembered one is not asked twice), so that a reader plugged in later or at a
    // new mount point is found. When none answers, the last volume examined stays remembered.
    // Fails with Absent when there is no candidate, else with the last candidate's failure.
    LinkResult find();
    // Examines one volume: remembers it, reads its label (when removable) and its identity
    // record. Succeeds when it is removable and its identity file could be read at 0x8000.
    LinkResult probe(const std::string &root);
    DeviceInfo info() const;
    // Forgets the remembered volume, the label and the identity record, and lifts a cancel.
    void reset();

    // --- command sectors and the data window ---

    // Stamps 'Z' in byte 0 and the CRC-16 of bytes 0..509 (big-endian) in bytes 510..511 of
    // every sector of `sectors` (which holds ceil(length / 512) whole sectors), then replaces
    // CMD.CMD on the remembered volume with `length` bytes.
    LinkResult sendCommands(std::uint8_t *sectors, std::size_t length);
    // Reads `length` bytes of DUMP.ROM at `offset` (see readUnbuffered).
    LinkResult readWindow(std::uint32_t offset, void *buffer, std::size_t length);
    // Unbuffered read of `path`. Starts at `offset` rounded down to 1 KiB. Lengths of 1024 and
    // more are read straight into `buffer`; shorter ones through a 2 KiB bounce read, copying
    // from position offset & 0x3FF, and only when the file held the whole range (else ShortRead
    // with 0 bytes, the buffer untouched). A read of 1024 or more that ends early delivers what
    // the file held: ShortRead, and `bytes` says how much.
    LinkResult readUnbuffered(const std::string &path, void *buffer, std::size_t length, std::uint64_t offset);

    // --- one operation at a time ---

    // Holds the remembered reader for one operation, against this program's other threads and
    // other programs, without waiting: busy() when another operation has it. When the hold
    // cannot be taken for another reason, it is empty and result() says why: the operation
    // must not run (it fails closed).
    ReaderHold reserve();

    // --- a reader that does not answer ---

    // Whether a call is waiting on the reader's files right now (discovery, a command, a read).
    // A program that is told to stop while this stays true is waiting on a reader that does not
    // answer: it can end without waiting for that call, which the system then ends.
    bool waitingOnReader() const { return waiting_.load() > 0; }
    // Stops the link: a discovery stops before its next volume, and every later operation fails
    // with Canceled at once, until reset(). For a program that gives up on its reader.
    void cancel() { canceled_.store(true); }
    bool canceled() const { return canceled_.load(); }

private:
    struct Waiting;
    platform::Platform &backend() const;
    std::string rememberedRoot() const;
    void remember(const std::string &root);
    LinkResult examine(const platform::Volume &volume);
    LinkResult probeLocked(const std::string &root);

    platform::Platform *backend_;
    mutable std::mutex mutex_; // guards the values below; held only to copy them in or out
    std::string root_;
    std::string label_;
    std::array<std::uint8_t, 16> identity_{};
    bool useFolders_ = false;
    std::vector<std::string> folders_;
    // One discovery at a time: a scan examines volumes in order and its steps must not
    // interleave with another thread's scan. Reading the values does not wait for it.
    std::mutex discovery_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> canceled_{false};
};

// The process's own link: the window and carvex-cli hand it to their workers.
DeviceLink &default_device_link();

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first, no final XOR.
std::uint16_t crc16_xmodem(const std::uint8_t *data, std::size_t length);

// --- saved files ---

// Creates or replaces `path` with `length` bytes that have reached the disk on return. The
// replacement is atomic: on failure an existing file keeps its old content, and nothing is left
// beside it. Refuses a folder, a device node or a FIFO as `path` (NotAFile), and a symbolic
// link unless `followLink` (the file it names is then replaced). Goes to the host's own disks
// (platform::system(), or `on`), whichever backend serves the reader. Saved images and every
// other file the program writes take this one path.
LinkResult save_file(const std::string &path, const void *buffer, std::size_t length, bool followLink = true);
LinkResult save_file(platform::Platform &on, const std::string &path, const void *buffer, std::size_t length,
                     bool followLink = true);

// Before anything is read: can files of these names be saved in the folder `dir` of the host's
// own disks? Leaves nothing behind. The failure carries the system's error (ENAMETOOLONG, ...).
LinkResult try_save_in(const std::string &dir, const std::vector<std::string> &names);

// File names in the reader's root; empty when no volume is remembered (`root` empty).
std::string device_path(const std::string &root, const char *name);
extern const char *const kIdentityFile; // "V-DRIVER.DMP"
extern const char *const kCommandFile;  // "CMD.CMD"
extern const char *const kWindowFile;   // "DUMP.ROM"
