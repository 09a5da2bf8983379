#pragma once
// The few operating-system services the device link needs, behind a small interface so that
// the link can run on Linux, on Windows later, and against the simulated reader in tests.
//
// A backend answers three questions:
//   - which volumes could be the reader, in a stable order, removable or not, with label and root;
//   - read N bytes of a file at an offset without the host cache serving old data;
//   - write a whole file so that it has reached the device when the call returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Volume {
    std::string root;        // directory the volume is mounted on; device files live right in it
    std::string label;       // file system label, at most 255 bytes
    bool labelKnown = false; // false when the label could not be read (the previous one stays shown)
    bool removable = false;  // only removable volumes are examined further
};

class Platform {
public:
    virtual ~Platform() = default;

    // Candidate volumes, in the order discovery examines them.
    virtual std::vector<Volume> volumes() = 0;

    // Looks up one volume by its root again (the remembered volume). False when it is gone.
    virtual bool describe(const std::string &root, Volume &out) = 0;

    // Reads up to `length` bytes of `path` at `offset` into `buffer`, bypassing the host cache.
    // `offset` is a multiple of 1024; the backend handles any stricter alignment itself.
    // Returns the byte count delivered (less at end of file), or -1 on failure.
    virtual long long readDirect(const std::string &path, void *buffer, std::size_t length,
                                 std::uint64_t offset) = 0;

    // Creates or truncates `path`, writes `length` bytes, makes them durable, closes.
    // Returns the byte count written, or -1 when the file could not be created.
    virtual long long writeFile(const std::string &path, const void *buffer, std::size_t length) = 0;

    // Replaces `path` as a whole: afterwards it holds either its old content or all `length`
    // new bytes, durably, never a mix. Returns `length`, or -1 when the file was left as it was.
    // Backends for real disks override this; the default is a plain writeFile for test doubles.
    virtual long long replaceFile(const std::string &path, const void *buffer, std::size_t length);
};

// The backend in use: the operating system's by default.
Platform &current();
// Installs another backend (tests, the simulated reader); nullptr restores the default.
// The caller keeps ownership and must keep it alive while installed.
void install(Platform *backend);
// The operating system's backend. Files on the host's own disks (saved images) always go
// through it, whichever backend is installed for the reader.
Platform &system();

} // namespace platform
