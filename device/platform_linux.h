// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Linux backend. The reader shows up as a USB mass-storage disk (or as a FUSE mount for the
// simulated reader); candidates are the mounted volumes of removable or USB-attached disks, or
// the directories listed in CARVEX_DEVICE when that is set.
//
// Where the backend looks is configurable so that the enumeration can run on a fake system tree.
//
// A reader is held for an operation with flock() on a descriptor of its own identity file,
// V-DRIVER.DMP: every process that can open the reader meets that lock, whoever runs it and
// whatever its environment, and whichever path it takes to the mount. The kernel ends the lock
// with the process, however it ends, and no lock file is ever made.

#include "platform.h"

#include <string>
#include <utility>

namespace platform {

struct LinuxConfig {
    std::string sysfs = "/sys";                     // holds dev/block/MAJOR:MINOR links
    std::string mountInfo = "/proc/self/mountinfo"; // the mount table
    std::string byLabel = "/dev/disk/by-label";     // udev's label links
    bool directIo = true; // false: every read is a cached read, once the range is out of the cache
    // false: saves use named temporaries, as on file systems without O_TMPFILE (vfat)
    bool unnamedTemporaries = true;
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
    // O_DIRECT into an aligned buffer (the caller's own where it is aligned); where the file
    // system refuses O_DIRECT, a cached read once no page of the range is left in the cache
    // (EBUSY when pages stay: another program maps them). Opened without waiting, and read
    // only when it is a regular file.
    IoResult readDirect(const std::string &path, void *buffer, std::size_t length,
                        std::uint64_t offset) override;
    // Create or truncate, write all, fsync, close; only a regular file that is no symbolic link,
    // has no other name (hard link) and lies on the mount of its own folder (the reader's),
    // never waiting on another.
    IoResult writeFile(const std::string &path, const void *buffer, std::size_t length) override;
    // A file without a name in the target's folder (O_TMPFILE), written and fsynced, linked
    // under a temporary name of this program's own and renamed over `path`, then an fsync of
    // the folder. Where the file system makes no unnamed files, a named temporary that stays
    // locked while it is written; a later save into that folder removes the ones a killed
    // process left (unlocked).
    IoResult replaceFile(const std::string &path, const void *buffer, std::size_t length,
                         bool followLink = true) override;
    // The names against the folder's NAME_MAX, then a file without a name (or a named one,
    // removed at once) in it.
    IoResult probeFolder(const std::string &dir, const std::vector<std::string> &names) override;
    // flock() on the reader's identity file, after the hold within this process.
    std::unique_ptr<Reservation> reserve(const std::string &root, int &error) override;

protected:
    // The two flushes of a save, apart so that a test can see them: the new file's content,
    // and the folder's entry for it. 0 or an errno value.
    virtual int syncFile(int fd);
    virtual int syncFolder(int fd);

private:
    struct Alignment {
        std::size_t offset = 0; // 0: the file takes no direct I/O
        std::size_t memory = 0;
    };
    Alignment directAlignment(int fd) const;
    // EINVAL when the file system refuses direct I/O for this file.
    IoResult directRead(int fd, void *buffer, std::size_t length, std::uint64_t offset) const;
    bool volumeAt(const std::string &root, Volume &out) const;
    bool labelOfDirectory(const std::string &dir, std::string &label) const;
    bool namedFolder(const std::string &dir, Volume &out) const;

    LinuxConfig config_;
};

} // namespace platform
