#pragma once
// The Linux backend. The reader shows up as a USB mass-storage disk (or as a FUSE mount for the
// simulated reader); candidates are the mounted volumes of removable or USB-attached disks, or
// the directories listed in CARVEX_DEVICE when that is set.
//
// Where the backend looks is configurable so that the enumeration can run on a fake system tree.
//
// A reader is held for an operation with flock() on a lock file of the user's runtime folder
// named after the reader's root folder (device and inode number, so that every path to the same
// mount meets the same lock). The lock ends with the process, however it ends.

#include "platform.h"

#include <string>
#include <utility>

namespace platform {

struct LinuxConfig {
    std::string sysfs = "/sys";                     // holds dev/block/MAJOR:MINOR links
    std::string mountInfo = "/proc/self/mountinfo"; // the mount table
    std::string byLabel = "/dev/disk/by-label";     // udev's label links
    bool directIo = true; // false: every read is a cached read after dropping the cached pages
    // Folder of the lock files; empty: $XDG_RUNTIME_DIR/carvex, else /tmp/carvex-UID. Only a
    // folder that is not a symbolic link, belongs to this user and is closed to everyone else
    // is used; without one a reservation fails.
    std::string lockDir;
};

class LinuxPlatform : public Platform {
public:
    LinuxPlatform() = default;
    explicit LinuxPlatform(LinuxConfig config) : config_(std::move(config)) {}

    // CARVEX_DEVICE=dir[:dir...] when set, else the mounted removable volumes by device name.
    std::vector<Volume> volumes() override;
    bool describe(const std::string &root, Volume &out) override;
    // Any folder, labelled as the mount it is the root of calls itself, else by its name.
    bool describeFolder(const std::string &dir, Volume &out) override;
    // O_DIRECT into an aligned buffer (the caller's own where it is aligned); a cached read
    // after dropping the file's cached pages where the file system refuses O_DIRECT. Opened
    // without waiting, and read only when it is a regular file.
    long long readDirect(const std::string &path, void *buffer, std::size_t length,
                         std::uint64_t offset) override;
    // Create or truncate, write all, fsync, close; only a regular file, never waiting on another.
    long long writeFile(const std::string &path, const void *buffer, std::size_t length) override;
    // A new file next to `path`, fsync, rename over `path`, fsync of the folder.
    long long replaceFile(const std::string &path, const void *buffer, std::size_t length) override;
    // flock() on the reader's lock file.
    std::unique_ptr<Reservation> reserve(const std::string &root, int &error) override;

private:
    struct Alignment {
        std::size_t offset = 0; // 0: the file takes no direct I/O
        std::size_t memory = 0;
    };
    Alignment directAlignment(int fd) const;
    long long directRead(int fd, void *buffer, std::size_t length, std::uint64_t offset) const;
    bool volumeAt(const std::string &root, Volume &out) const;
    bool labelOfDirectory(const std::string &dir, std::string &label) const;
    bool namedFolder(const std::string &dir, Volume &out) const;
    int openLockFolder(int &error) const;

    LinuxConfig config_;
};

} // namespace platform
