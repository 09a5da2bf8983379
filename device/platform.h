// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few operating-system services the device link needs, behind a small interface so that
// the link can run on Linux, on Windows, and against the simulated reader in tests.
//
// A backend answers these questions:
//   - which volumes could be the reader, in a stable order, removable or not, with label and root;
//   - read N bytes of a file at an offset without the host cache serving old data;
//   - write a whole file so that it has reached the device when the call returns;
//   - hold a reader for one operation, against other threads and other programs of any user.
//
// Reads and writes return an IoResult: the byte count moved, or the errno value that says why
// they failed (ENOENT, EACCES, ENOSPC, EIO, ...), or that the path is not a regular file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How a read or a write of a file ended: `bytes` moved, or why nothing was.
struct IoResult {
    std::size_t bytes = 0; // moved on success (fewer than asked at the end of a file, for a read)
    int error = 0;         // errno value of the failure; 0 on success, and with notAFile
    // The path names a folder, a device node, a FIFO or a socket where a regular file belongs.
    bool notAFile = false;

    bool ok() const { return error == 0 && !notAFile; }
    static IoResult done(std::size_t n) { return {n, 0, false}; }
    static IoResult failed(int errnoValue) { return {0, errnoValue, false}; }
    static IoResult notRegular() { return {0, 0, true}; }
};

struct Volume {
    std::string root;        // directory the volume is mounted on; device files live right in it
    std::string label;       // file system label, at most 255 bytes
    bool labelKnown = false; // false when the label could not be read (the previous one stays shown)
    bool removable = false;  // only removable volumes are examined further
};

// One operation's hold on a reader; released when destroyed, and by the system when the
// process ends, however it ends.
class Reservation {
public:
    virtual ~Reservation() = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Candidate volumes, in the order discovery examines them.
    virtual std::vector<Volume> volumes() = 0;

    // Looks up one volume by its root again (the remembered volume). False when it is gone.
    virtual bool describe(const std::string &root, Volume &out) = 0;

    // A folder the user named as the reader's place: a removable volume at `dir` when it is a
    // folder, labelled as the mount it lies on calls itself. The default asks describe().
    virtual bool describeFolder(const std::string &dir, Volume &out);

    // Reads up to `length` bytes of `path` at `offset` into `buffer`, bypassing the host cache.
    // `offset` is a multiple of 1024; the backend handles any stricter alignment itself.
    // Never waits on a file that is not a regular file (notRegular()).
    // Returns the byte count delivered (less at end of file), or the errno value of the failure.
    virtual IoResult readDirect(const std::string &path, void *buffer, std::size_t length,
                                std::uint64_t offset) = 0;

    // Creates or truncates `path`, writes `length` bytes, makes them durable, closes.
    // Never waits on a file that is not a regular file (notRegular()).
    // Returns the byte count written, or the errno value of the failure.
    virtual IoResult writeFile(const std::string &path, const void *buffer, std::size_t length) = 0;

    // Replaces `path` as a whole: afterwards it holds either its old content or all `length`
    // new bytes, durably, never a mix. Refuses a `path` that exists and is not a regular file.
    // A symbolic link at `path` has the file it names replaced when `followLink`, and is refused
    // (notRegular()) otherwise. No temporary file outlives the call, nor, for long, a killed
    // process. Returns `length` bytes, or the errno value of the failure (or notRegular()) when
    // the file was left as it was.
    // Backends for real disks override this; the default is a plain writeFile for test doubles.
    virtual IoResult replaceFile(const std::string &path, const void *buffer, std::size_t length,
                                 bool followLink = true);

    // Whether files of these names can be made in the folder `dir`, leaving nothing behind:
    // done(0), or the errno value that a save would meet (ENAMETOOLONG, EROFS, EACCES,
    // EOPNOTSUPP for a file system that holds no files, ...). The default says yes.
    virtual IoResult probeFolder(const std::string &dir, const std::vector<std::string> &names);

    // Holds the reader at `root` for one operation, without waiting, on the reader itself, so
    // that every process of every user that can open the reader meets the hold. nullptr when it
    // cannot: `error` is then EWOULDBLOCK when another operation (of this program or another)
    // holds it, else the errno value of what failed (the operation must then not run). The
    // default holds it within this process only.
    virtual std::unique_ptr<Reservation> reserve(const std::string &root, int &error);
};

// The system's own words for a failure. A backend whose system has error codes of its own
// (Win32) notes the message of the call that failed, on the calling thread, before it returns
// the errno value it maps to; take_system_message() hands it out once, and only for that errno
// value. "" when none was noted: the errno value's own text stands then.
void note_system_message(int error, std::string message);
std::string take_system_message(int error);

// The backend in use: the operating system's by default.
Platform &current();
// Installs another backend (tests, the simulated reader); nullptr restores the default.
// The caller keeps ownership and must keep it alive while installed.
void install(Platform *backend);
// The operating system's backend. Files on the host's own disks (saved images) always go
// through it, whichever backend is installed for the reader.
Platform &system();

} // namespace platform
