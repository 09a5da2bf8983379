// SPDX-License-Identifier: GPL-3.0-or-later
// Linux backend of the device link.
//
// Finding the reader: the reader is a USB mass-storage disk. A disk is a candidate when the
// kernel flags its medium as removable (sysfs `removable` = 1) or when it hangs off a USB bus
// (some readers report a fixed medium); a partition counts as its disk does. Each such block
// device that is mounted with its whole file system contributes one volume, in the order of
// the block device names, so that the scan is repeatable. The label comes from udev's
// /dev/disk/by-label links.
//
// Reading: the reader fills its data window in response to commands, so every read must reach
// it. O_DIRECT does that, provided the file offset, the length and the memory are aligned as
// the file system wants; where they are not, an aligned bounce buffer covers the request.

#include "bounce.h"
#include "platform_linux.h"
#include "temporary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char *kDeviceDirsVariable = "CARVEX_DEVICE";
// Where neither the file system nor the disk states its direct I/O alignment: one sector. Should
// the file system want more it refuses the read with EINVAL, and the cached read takes over.
constexpr std::size_t kFallbackAlignment = 512;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kBouncePiece = 1u << 20; // largest bounce buffer per read call

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the kernel accepted it (EINTR still closes on Linux).
    bool close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

AlignedBuffer allocateAligned(std::size_t alignment, std::size_t size)
{
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return AlignedBuffer(static_cast<std::uint8_t *>(p));
}


// Reads until `length` bytes or the end of the file. `unit` is the O_DIRECT block size (0 for a
// cached read): a direct read that ends off a block boundary has met the end of the file.
// Returns the count, or the errno value of a failure before the first byte: EINVAL there, for a
// direct read, is the file system refusing direct I/O.
IoResult readAll(int fd, std::uint8_t *dst, std::size_t length, std::uint64_t pos, std::size_t unit)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t r = ::pread(fd, dst + done, length - done, off_t(pos + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (done > 0)
                break;
            return IoResult::failed(errno);
        }
        if (r == 0)
            break;
        done += std::size_t(r);
        if (unit && std::size_t(r) % unit != 0)
            break;
    }
    return IoResult::done(done);
}

// Opens `path` without waiting (opening a FIFO waits for its other end, and a device node may
// wait for its device) and keeps it only when it is a regular file; its reads and writes then
// wait as usual. Returns the descriptor, or -1 with the failure in `failure`.
int openRegular(const std::string &path, int flags, IoResult &failure)
{
    const int raw = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (raw < 0) {
        const int error = errno;
        // A FIFO opened for writing without a reader says ENXIO: name it for what it is.
        struct stat st;
        if ((error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) || error == EISDIR)
            failure = IoResult::notRegular();
        else
            failure = IoResult::failed(error);
        return -1;
    }
    Fd fd(raw);
    // The type of a file never changes, so the kernel's cached answer is enough: a FUSE mount
    // is not asked again for the attributes of a file it has just opened.
    mode_t mode = 0;
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    if (::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0 && (sx.stx_mask & STATX_TYPE)) {
        mode = sx.stx_mode;
    } else {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) {
            failure = IoResult::failed(errno);
            return -1;
        }
        mode = st.st_mode;
    }
    if (!S_ISREG(mode)) {
        failure = IoResult::notRegular();
        return -1;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        failure = IoResult::failed(errno);
        return -1;
    }
    return fd.release();
}

bool readText(const std::string &path, std::string &out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string baseName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool realPath(const std::string &path, std::string &out)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

bool readLink(const std::string &path, std::string &out)
{
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0 || std::size_t(n) >= sizeof buf)
        return false;
    out.assign(buf, std::size_t(n));
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The mount table writes blank, tab, newline and backslash as \ooo.
std::string unescapeOctal(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// udev writes unsafe bytes of a label as \xHH.
std::string unescapeHex(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            int hi = hexDigit(s[i + 2]), lo = hexDigit(s[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

struct Mount {
    unsigned major = 0, minor = 0;
    std::string root;       // the directory of the file system that is mounted
    std::string mountPoint; // where
    std::string type;       // file system type, e.g. vfat or fuse.carvex-sim
    std::string source;     // what is mounted: a device, or a name a FUSE file system gives itself
};

std::vector<Mount> readMounts(const std::string &path)
{
    std::vector<Mount> mounts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        if (!(fields >> id >> parent >> dev >> root >> point))
            continue;
        Mount m;
        if (std::sscanf(dev.c_str(), "%u:%u", &m.major, &m.minor) != 2)
            continue;
        m.root = unescapeOctal(root);
        m.mountPoint = unescapeOctal(point);
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (fields >> type >> source) {
            m.type = unescapeOctal(type);
            m.source = unescapeOctal(source);
        }
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool isUsbBusNode(const std::string &component)
{
    if (component.size() <= 3 || component.compare(0, 3, "usb") != 0)
        return false;
    return std::all_of(component.begin() + 3, component.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The search for an exact mount point; the last entry wins, as it covers the earlier ones.
const Mount *mountAt(const std::vector<Mount> &mounts, const std::string &point)
{
    const Mount *found = nullptr;
    for (const Mount &m : mounts)
        if (m.mountPoint == point)
            found = &m;
    return found;
}

} // namespace

// --- block devices ---

namespace {

struct BlockDevice {
    std::string name; // kernel name, e.g. sdb1
    bool removable = false;
};

bool blockDevice(const std::string &sysfs, unsigned major, unsigned minor, BlockDevice &out)
{
    if (major == 0) // no block device behind it (tmpfs, proc, FUSE, ...)
        return false;
    std::string path;
    if (!realPath(sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), path))
        return false;
    out.name = baseName(path);
    struct stat st;
    const std::string disk = ::stat((path + "/partition").c_str(), &st) == 0 ? dirName(path) : path;

    std::string flag;
    out.removable = readText(disk + "/removable", flag) && !flag.empty() && flag[0] == '1';
    if (!out.removable) {
        // Only the part below the sysfs root says where the disk is attached.
        std::string top;
        std::string below = disk;
        if (realPath(sysfs, top) && below.compare(0, top.size(), top) == 0)
            below = below.substr(top.size());
        std::istringstream parts(below);
        std::string component;
        while (std::getline(parts, component, '/'))
            if (isUsbBusNode(component)) {
                out.removable = true;
                break;
            }
    }
    return true;
}

bool labelOfDevice(const std::string &byLabel, const std::string &deviceName, std::string &label)
{
    DIR *dir = ::opendir(byLabel.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (struct dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string target;
        if (readLink(byLabel + "/" + name, target) && baseName(target) == deviceName) {
            label = unescapeHex(name);
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::vector<std::string> deviceDirsFromEnvironment(bool &set)
{
    std::vector<std::string> dirs;
    const char *value = std::getenv(kDeviceDirsVariable);
    set = value != nullptr;
    if (!value)
        return dirs;
    std::istringstream parts(value);
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty())
            dirs.push_back(dir);
    return dirs;
}

} // namespace

bool LinuxPlatform::labelOfDirectory(const std::string &dir, std::string &label) const
{
    std::string real;
    if (!realPath(dir, real))
        return false;
    const std::vector<Mount> mounts = readMounts(config_.mountInfo);
    const Mount *m = mountAt(mounts, real);
    if (!m || m->root != "/")
        return false;
    // A FUSE file system (the simulated reader among them) has no by-label link; the name it
    // mounts itself under is the nearest thing to a label.
    if (m->type.compare(0, 4, "fuse") == 0 && !m->source.empty()) {
        label = m->source.substr(0, 255);
        return true;
    }
    BlockDevice device;
    return blockDevice(config_.sysfs, m->major, m->minor, device) && labelOfDevice(config_.byLabel, device.name, label);
}

std::vector<Volume> LinuxPlatform::volumes()
{
    bool fromEnvironment = false;
    std::vector<std::string> dirs = deviceDirsFromEnvironment(fromEnvironment);
    std::vector<Volume> out;
    if (fromEnvironment) {
        for (const std::string &dir : dirs) {
            Volume v;
            v.root = dir;
            v.removable = true;
            if (!labelOfDirectory(dir, v.label))
                v.label = baseName(dir);
            v.labelKnown = true;
            out.push_back(std::move(v));
        }
        return out;
    }

    std::vector<std::pair<std::string, Volume>> found; // by block device name
    for (const Mount &m : readMounts(config_.mountInfo)) {
        BlockDevice device;
        if (m.root != "/" || !blockDevice(config_.sysfs, m.major, m.minor, device) || !device.removable)
            continue;
        if (std::any_of(found.begin(), found.end(), [&](const auto &f) { return f.first == device.name; }))
            continue; // the same file system mounted a second time
        Volume v;
        v.root = m.mountPoint;
        v.removable = true;
        v.labelKnown = labelOfDevice(config_.byLabel, device.name, v.label);
        found.emplace_back(device.name, std::move(v));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &f : found)
        out.push_back(std::move(f.second));
    return out;
}

bool LinuxPlatform::volumeAt(const std::string &root, Volume &out) const
{
    const std::vector<Mount> mounts = readMounts(config_.mountInfo);
    const Mount *m = mountAt(mounts, withoutTrailingSlash(root));
    if (!m)
        return false;
    out = Volume();
    out.root = root;
    BlockDevice device;
    if (m->root == "/" && blockDevice(config_.sysfs, m->major, m->minor, device)) {
        out.removable = device.removable;
        out.labelKnown = labelOfDevice(config_.byLabel, device.name, out.label);
    }
    return true;
}

bool LinuxPlatform::namedFolder(const std::string &dir, Volume &out) const
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    out = Volume();
    out.root = dir;
    out.removable = true;
    if (!labelOfDirectory(dir, out.label))
        out.label = baseName(dir);
    out.labelKnown = true;
    return true;
}

bool LinuxPlatform::describe(const std::string &root, Volume &out)
{
    bool fromEnvironment = false;
    const std::vector<std::string> dirs = deviceDirsFromEnvironment(fromEnvironment);
    if (std::find(dirs.begin(), dirs.end(), root) != dirs.end())
        return namedFolder(root, out);
    return volumeAt(root, out);
}

bool LinuxPlatform::describeFolder(const std::string &dir, Volume &out) { return namedFolder(dir, out); }

// --- reads ---

namespace {

// How often the cached pages of a range are dropped and looked for again before a read gives
// up, and the first pause between two tries (doubled each time: about 50 ms in all).
constexpr int kEmptyTries = 10;
constexpr useconds_t kEmptyPause = 100;

// Where the file system refuses direct reads the window is read through the page cache, and the
// cache must then hold none of the range: a page read before the reader's last command holds an
// earlier window. posix_fadvise(DONTNEED) drops the pages nobody holds, but leaves a page that
// another program is copying out that moment (a file indexer or a copy reading the drive), so a
// mapping of the range (which faults nothing in) is asked with mincore() whether any page stayed,
// and the range is dropped again until none has. Once the range is seen empty, every page the
// read meets is read from the reader after its last command. Dirty pages are written first, so
// that they can go too. The kernel shows every page as cached to a process that neither owns
// the file nor may write it: its cached reads fail rather than risk an earlier window. Returns
// 0, or an errno value: EBUSY when pages stay (a program that maps the window keeps
// them), EOPNOTSUPP where the file can not be mapped; the read must then not go on.
int emptyCachedRange(int fd, std::uint64_t offset, std::size_t length)
{
    // A file system in memory has no device behind its pages: they are the file.
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC))
        return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t unit = page > 0 ? std::size_t(page) : kPage;
    const std::uint64_t first = offset / unit * unit;
    const std::size_t span = round_up(std::size_t(offset - first) + length, unit);
    void *range = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, off_t(first));
    if (range == MAP_FAILED)
        return EOPNOTSUPP;
    std::vector<unsigned char> resident(span / unit);
    int result = EBUSY;
    useconds_t pause = kEmptyPause;
    for (int tries = 0; tries < kEmptyTries; ++tries) {
        if (tries > 0) {
            ::usleep(pause);
            pause *= 2;
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (::mincore(range, span, resident.data()) != 0) {
            result = errno;
            break;
        }
        if (std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) {
            result = 0;
            break;
        }
    }
    ::munmap(range, span);
    return result;
}

} // namespace

LinuxPlatform::Alignment LinuxPlatform::directAlignment(int fd) const
{
    Alignment a;
    unsigned devMajor = 0, devMinor = 0;
    bool devKnown = false;
#ifdef STATX_DIOALIGN
    // Asks for nothing but the alignment, so that a FUSE mount answers from the kernel without
    // a round trip to the reader; the device number comes with every answer.
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0) {
        if (sx.stx_mask & STATX_DIOALIGN) {
            a.offset = sx.stx_dio_offset_align;
            a.memory = std::max<std::size_t>(sx.stx_dio_mem_align, 1);
            return a;
        }
        devMajor = sx.stx_dev_major;
        devMinor = sx.stx_dev_minor;
        devKnown = true;
    }
#endif
    // File systems that do not say (vfat on older kernels, FUSE): the logical block size of the
    // disk the file lives on, else one sector.
    a.offset = a.memory = kFallbackAlignment;
    if (!devKnown) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return a;
        devMajor = major(st.st_dev);
        devMinor = minor(st.st_dev);
    }
    // Major 0 numbers the file systems without a disk (FUSE, network, memory): nothing to look up.
    if (devMajor == 0)
        return a;
    std::string dev;
    if (!realPath(config_.sysfs + "/dev/block/" + std::to_string(devMajor) + ":" + std::to_string(devMinor), dev))
        return a;
    struct stat ps;
    const std::string disk = ::stat((dev + "/partition").c_str(), &ps) == 0 ? dirName(dev) : dev;
    std::string text;
    if (readText(disk + "/queue/logical_block_size", text)) {
        unsigned long size = std::strtoul(text.c_str(), nullptr, 10);
        if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0)
            a.offset = a.memory = size;
    }
    return a;
}

IoResult LinuxPlatform::directRead(int fd, void *buffer, std::size_t length, std::uint64_t offset) const
{
    const Alignment a = directAlignment(fd);
    if (a.offset == 0)
        return IoResult::failed(EINVAL);
    auto *dst = static_cast<std::uint8_t *>(buffer);
    const std::uint64_t start = offset / a.offset * a.offset;
    std::size_t skip = std::size_t(offset - start);

    // The usual chunk: aligned everywhere, straight into the caller's memory.
    if (skip == 0 && length % a.offset == 0 && reinterpret_cast<std::uintptr_t>(dst) % a.memory == 0)
        return readAll(fd, dst, length, start, a.offset);

    const std::size_t capacity = std::min(round_up(skip + length, a.offset), round_up(kBouncePiece, a.offset));
    AlignedBuffer bounce = allocateAligned(std::max<std::size_t>(a.memory, kPage), capacity);
    if (!bounce)
        return IoResult::failed(ENOMEM);
    return read_through_bounce(dst, length, start, skip, a.offset, bounce.get(), capacity,
                               [&](std::uint8_t *into, std::size_t want, std::uint64_t pos) {
                                   return readAll(fd, into, want, pos, a.offset);
                               });
}

IoResult LinuxPlatform::readDirect(const std::string &path, void *buffer, std::size_t length,
                                   std::uint64_t offset)
{
    if (!buffer)
        return IoResult::failed(EINVAL);
    if (length == 0)
        return IoResult::done(0);
    const auto limit = std::uint64_t(std::numeric_limits<off_t>::max());
    if (offset > limit || length > limit - offset)
        return IoResult::failed(EOVERFLOW);

    IoResult failure;
    if (config_.directIo) {
        const int opened = openRegular(path, O_RDONLY | O_DIRECT, failure);
        if (opened >= 0) {
            Fd fd{opened};
            const IoResult got = directRead(fd.get(), buffer, length, offset);
            if (got.error != EINVAL) // EINVAL: the file system takes no direct I/O here
                return got;
        } else if (failure.error != EINVAL) {
            return failure;
        }
    }

    // No direct I/O here: empty the page cache of the range, then read through it.
    const int opened = openRegular(path, O_RDONLY, failure);
    if (opened < 0)
        return failure;
    Fd fd{opened};
    if (const int error = emptyCachedRange(fd.get(), offset, length))
        return IoResult::failed(error);
    return readAll(fd.get(), static_cast<std::uint8_t *>(buffer), length, offset, 0);
}

// --- writes ---

namespace {

// Writes all of it. Returns 0, or the errno value of the write that failed.
int writeAll(int fd, const std::uint8_t *src, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t r = ::write(fd, src + done, length - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (r == 0)
            return EIO;
        done += std::size_t(r);
    }
    return 0;
}

// Temporaries carry a name that only this program gives, and only in the folder it gave it in
// (temporary.h): the folder is named by its full path with every link resolved, so that the
// names a save gave there pass whichever path the next save takes to the folder.
std::string folderKey(const std::string &dir)
{
    std::string real;
    return realPath(dir, real) ? real : dir;
}

std::string temporaryName(const std::string &key) { return temporary_name(key.data(), key.size()); }

// Removes the temporaries that a killed save left in `folder` (whose key is `key`): regular
// files under a name this program gives there, that no live process holds locked (a save holds
// its temporary locked while it has a name). Symbolic links, and files of the user's that only
// look like ours, are left alone.
void removeStaleTemporaries(int folder, const std::string &key)
{
    const int again = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (again < 0)
        return;
    DIR *dir = ::fdopendir(again);
    if (!dir) {
        ::close(again);
        return;
    }
    while (const struct dirent *entry = ::readdir(dir)) {
        if (!is_temporary_name(key.data(), key.size(), entry->d_name))
            continue;
        Fd fd(::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Which mount a file lies on: the mount id where the kernel tells it, else the device.
bool mountOf(int fd, std::uint64_t &mount)
{
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
        mount = sx.stx_mnt_id;
        return true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    mount = std::uint64_t(st.st_dev) | (std::uint64_t(1) << 63);
    return true;
}

} // namespace

int LinuxPlatform::syncFile(int fd) { return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

int LinuxPlatform::syncFolder(int fd)
{
    // Some file systems keep nothing to flush for a folder and say so with EINVAL.
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

IoResult LinuxPlatform::writeFile(const std::string &path, const void *buffer, std::size_t length)
{
    if (!buffer && length)
        return IoResult::failed(EINVAL);
    // Never through a symbolic link, and not truncated before it is known to be the reader's
    // own file: a folder made to look like a reader must not get a user's file written over.
    IoResult failure;
    const int opened = openRegular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, failure);
    if (opened < 0)
        return failure.error == ELOOP ? IoResult::notRegular() : failure;
    Fd fd{opened};
    // On the mount of its own folder: a file mounted over the name is someone else's.
    Fd folder(::open(dirName(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::uint64_t fileMount = 0, folderMount = 0;
    if (folder.get() < 0)
        return IoResult::failed(errno);
    if (!mountOf(fd.get(), fileMount) || !mountOf(folder.get(), folderMount))
        return IoResult::failed(errno);
    if (fileMount != folderMount)
        return IoResult::notRegular();
    // Nor one that has another name elsewhere (a hard link): the reader's file system gives
    // each of its files one name.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return IoResult::failed(errno);
    if (st.st_nlink > 1)
        return IoResult::notRegular();
    if (::ftruncate(fd.get(), 0) != 0 && errno != EINVAL)
        return IoResult::failed(errno);
    if (const int error = writeAll(fd.get(), static_cast<const std::uint8_t *>(buffer), length))
        return IoResult::failed(error);
    // A command counts as sent only once it has reached the reader.
    if (const int error = syncFile(fd.get()))
        return IoResult::failed(error);
    if (!fd.close())
        return IoResult::failed(errno);
    return IoResult::done(length);
}

IoResult LinuxPlatform::replaceFile(const std::string &path, const void *buffer, std::size_t length,
                                    bool followLink)
{
    if (!buffer && length)
        return IoResult::failed(EINVAL);
    std::string target = path;
    struct stat old;
    bool exists = ::lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return IoResult::failed(errno);
    if (exists && S_ISLNK(old.st_mode)) {
        if (!followLink)
            return IoResult::notRegular();
        // The file the link names is replaced; the link stays.
        exists = ::stat(path.c_str(), &old) == 0;
        if (exists && !realPath(path, target))
            return IoResult::failed(errno);
        if (!exists) {
            if (errno != ENOENT)
                return IoResult::failed(errno);
            return IoResult::failed(ENOENT); // a link to nothing: where it points is not ours to create
        }
    }
    // Never swap a directory, a device node or a FIFO for a regular file.
    if (exists && !S_ISREG(old.st_mode))
        return IoResult::notRegular();
    const std::string dir = dirName(target);
    const std::string name = baseName(target);
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return IoResult::failed(errno);
    const std::string key = folderKey(dir);
    removeStaleTemporaries(folder.get(), key);

    // A file without a name, where the file system makes them: nothing to leave behind.
    bool named = false;
    std::string temporary;
    int raw = config_.unnamedTemporaries ? ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (raw < 0) {
        const int error = config_.unnamedTemporaries ? errno : EOPNOTSUPP;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL && error != ENOENT)
            return IoResult::failed(error);
        // A named temporary, locked at once so that no later save takes it for a stale one.
        named = true;
        for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
            temporary = temporaryName(key);
            raw = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (raw < 0 && errno != EEXIST) {
                // A folder that takes no new files at all (the kernel's process table) says
                // ENOENT of a name in a folder that is there: the real cause is another.
                return IoResult::failed(errno == ENOENT ? EOPNOTSUPP : errno);
            }
        }
        if (raw < 0)
            return IoResult::failed(EEXIST);
    }
    Fd fd(raw);
    ::flock(fd.get(), LOCK_EX | LOCK_NB); // held for as long as the file may carry our name
    auto discard = [&] {
        if (!temporary.empty())
            ::unlinkat(folder.get(), temporary.c_str(), 0);
    };
    if (exists)
        ::fchmod(fd.get(), old.st_mode & 07777);
    int error = writeAll(fd.get(), static_cast<const std::uint8_t *>(buffer), length);
    if (!error)
        error = syncFile(fd.get());
    if (!error && !named) {
        // The complete file gets a name, ours, only now.
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = temporaryName(key);
            if (::linkat(AT_FDCWD, self.c_str(), folder.get(), temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT &&
                 ::linkat(fd.get(), "", folder.get(), temporary.c_str(), AT_EMPTY_PATH) == 0)) {
                error = 0;
                break;
            }
            error = errno;
            temporary.clear();
            if (error != EEXIST)
                break;
        }
    }
    if (!error && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        error = errno;
    if (error) {
        discard();
        return IoResult::failed(error);
    }
    temporary.clear(); // it is the target now
    if (!fd.close()) {
        // The content was flushed already; a close that fails says nothing more of it.
    }
    // Make the new directory entry itself durable: until then a power cut may lose it.
    if (const int folderError = syncFolder(folder.get()))
        return IoResult::failed(folderError);
    return IoResult::done(length);
}

IoResult LinuxPlatform::probeFolder(const std::string &dir, const std::vector<std::string> &names)
{
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return IoResult::failed(errno);
    const long limit = ::fpathconf(folder.get(), _PC_NAME_MAX);
    for (const std::string &name : names)
        if (name.empty() || (limit > 0 && name.size() > std::size_t(limit)))
            return IoResult::failed(name.empty() ? ENOENT : ENAMETOOLONG);
    const long pathLimit = ::fpathconf(folder.get(), _PC_PATH_MAX);
    for (const std::string &name : names)
        if (pathLimit > 0 && dir.size() + 1 + name.size() >= std::size_t(pathLimit))
            return IoResult::failed(ENAMETOOLONG);
    int raw = ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (raw >= 0) {
        ::close(raw);
        return IoResult::done(0);
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return IoResult::failed(errno);
    const std::string probe = temporaryName(folderKey(dir));
    raw = ::openat(folder.get(), probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0)
        return IoResult::failed(errno == ENOENT ? EOPNOTSUPP : errno);
    ::close(raw);
    ::unlinkat(folder.get(), probe.c_str(), 0);
    return IoResult::done(0);
}

// --- holding a reader ---

namespace {

class FlockReservation : public Reservation {
public:
    FlockReservation(std::unique_ptr<Reservation> inProcess, int fd) : inProcess_(std::move(inProcess)), fd_(fd) {}
    ~FlockReservation() override { ::close(fd_); } // closing the only descriptor ends the lock

private:
    std::unique_ptr<Reservation> inProcess_;
    int fd_;
};

} // namespace

std::unique_ptr<Reservation> LinuxPlatform::reserve(const std::string &root, int &error)
{
    // This program's other operations first: the same reader by the same name.
    std::unique_ptr<Reservation> inProcess = Platform::reserve(root, error);
    if (!inProcess)
        return nullptr;
    // Then every program's, on the reader's own identity file. Opened without waiting, never
    // through a symbolic link, and only a regular file.
    const std::string identity = root.empty() || root.back() != '/' ? root + "/V-DRIVER.DMP" : root + "V-DRIVER.DMP";
    IoResult failure;
    const int opened = openRegular(identity, O_RDONLY | O_NOFOLLOW, failure);
    if (opened < 0) {
        error = failure.notAFile || failure.error == ELOOP ? EISDIR : failure.error;
        return nullptr;
    }
    Fd fd{opened};
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            error = errno; // EWOULDBLOCK: held by another operation
            return nullptr;
        }
    }
    error = 0;
    return std::make_unique<FlockReservation>(std::move(inProcess), fd.release());
}

Platform &system()
{
    static LinuxPlatform backend;
    return backend;
}

} // namespace platform
