// SPDX-License-Identifier: GPL-3.0-or-later
// The device link. Everything that depends on the operating system goes through platform::.
#include "link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Carries command sectors and window reads to and from files on the reader's volume, and turns
// platform failures into LinkResult values. find() or probe() remembers a root; sendCommands(),
// readWindow() and reserve() build on it and fail with Absent while it is empty. discovery_ is
// held for a whole search, mutex_ only for short accesses to the remembered fields, and where both
// are needed discovery_ is taken first. File calls run without mutex_, so info() need not wait for
// the device.
const char *const kIdentityFile = "V-DRIVER.DMP";
const char *const kCommandFile = "CMD.CMD";
const char *const kWindowFile = "DUMP.ROM";

namespace {

// Longer labels are cut to this many bytes by examine().
constexpr std::size_t kLabelMax = 255;
// Must stay a power of two, because readUnbuffered() rounds offsets down with a mask of kReadUnit
// - 1.
constexpr std::size_t kReadUnit = 1024;     // the reader serves its files in 1 KiB steps
// Enough for any read under 1 KiB: at worst it starts 1023 bytes into the first block and is 1023
// long, ending at 2046.
constexpr std::size_t kSmallReadSpan = 2048; // a small read fetches two of them

// Entry i is the CRC of the single byte i, worked out at compile time. For i = 1 the value 0x0100
// reaches 0x8000 after seven shifts, and the eighth step drops the top bit and leaves 0x1021.
constexpr std::array<std::uint16_t, 256> makeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte enters in the high half because this CRC takes the most significant bit first.
        std::uint16_t crc = std::uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

LinkResult classifyErrno(int error, LinkError fallback);

// What a failure says about the file, whichever way it was used; `fallback` otherwise. A result
// that names no failure stands for EIO: the caller met one all the same.
LinkResult classify(const platform::IoResult &failure, LinkError fallback)
{
    // Tested before the error number, since this flag alone settles the kind; the result then
    // carries no number.
    if (failure.notAFile)
        return LinkResult::failed(LinkError::NotAFile);
    const int error = failure.error != 0 ? failure.error : EIO;
    LinkResult result = classifyErrno(error, fallback);
    // Keeps the platform's own wording with the result; systemWords() falls back to strerror when
    // it is empty.
    result.message = platform::take_system_message(error);
    return result;
}

// Sorts error numbers by what the user can do about them; numbers outside the groups take
// `fallback`, which is ReadError or WriteError depending on the wrapper called. The #ifdef guards
// cover numbers that not every platform defines.
LinkResult classifyErrno(int error, LinkError fallback)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
#ifdef ESTALE
    case ESTALE:
#endif
    case ENOTCONN:     // a FUSE mount whose file system has gone
    case ECONNABORTED: // the read in flight when it went
#ifdef ESHUTDOWN
    case ESHUTDOWN: // a transport shut down under the file
#endif
        return LinkResult::failed(LinkError::Absent, error);
    case EACCES:
    case EPERM:
    case EROFS:
        return LinkResult::failed(LinkError::NotPermitted, error);
    case EISDIR:
        return LinkResult::failed(LinkError::NotAFile, error);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    // A file beyond the size limit is reported like a full disk.
    case EFBIG:
        return LinkResult::failed(LinkError::NoSpace, error);
    default:
        return LinkResult::failed(fallback, error);
    }
}

} // namespace

LinkResult read_failure(const platform::IoResult &failure) { return classify(failure, LinkError::ReadError); }
LinkResult write_failure(const platform::IoResult &failure) { return classify(failure, LinkError::WriteError); }

// Folds the detailed kinds into fewer problems: Absent splits in two by noReader(), while read,
// short-read and write errors all become Failed.
LinkProblem LinkResult::problem() const
{
    switch (kind) {
    case LinkError::None: return LinkProblem::None;
    case LinkError::Absent: return noReader() ? LinkProblem::NoReader : LinkProblem::PulledOut;
    case LinkError::NotPermitted: return LinkProblem::NotPermitted;
    case LinkError::NotAFile: return LinkProblem::NotAFile;
    case LinkError::Busy: return LinkProblem::Busy;
    case LinkError::Canceled: return LinkProblem::Canceled;
    case LinkError::NoSpace: return LinkProblem::NoSpace;
    case LinkError::ReadError:
    case LinkError::ShortRead:
    case LinkError::WriteError: break;
    }
    return LinkProblem::Failed;
}

std::string LinkResult::systemWords() const
{
    if (error == 0)
        return {};
    return message.empty() ? std::string(std::strerror(error)) : message;
}

// Gives the kind in words, followed by the system's words in brackets when there is an error
// number; success gives an empty string.
std::string LinkResult::text() const
{
    const char *what = "";
    switch (kind) {
    case LinkError::None: return {};
    case LinkError::Absent: what = "not there"; break;
    case LinkError::NotPermitted: what = "not permitted"; break;
    case LinkError::NotAFile: what = "not a regular file"; break;
    case LinkError::ReadError: what = "read error"; break;
    case LinkError::ShortRead: what = "fewer bytes than asked"; break;
    case LinkError::WriteError: what = "write error"; break;
    case LinkError::NoSpace: what = "no space left on the disk"; break;
    case LinkError::Busy: what = "busy with another operation"; break;
    case LinkError::Canceled: what = "canceled"; break;
    }
    std::string out = what;
    if (error != 0)
        out += " (" + systemWords() + ")";
    return out;
}

std::string DeviceInfo::identityText() const
{
    // Without a zero byte, find returns the end and the whole record is used, so the identity
    // needs no terminator.
    const auto end = std::find(identity.begin(), identity.end(), std::uint8_t(0));
    return std::string(identity.begin(), end);
}

// Counts a call that waits on the reader's files for as long as it runs.
struct DeviceLink::Waiting {
    // Counting in the constructor and destructor keeps the count right on each early return of the
    // caller.
    explicit Waiting(std::atomic<int> &count) : count_(count) { count_.fetch_add(1); }
    ~Waiting() { count_.fetch_sub(1); }
    // A copy would lower the count a second time without having raised it.
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
    std::atomic<int> &count_;
};

DeviceLink::DeviceLink(platform::Platform *backend) : backend_(backend) {}

// Asked anew on each call: a link without its own backend follows whatever platform::current()
// returns at that moment.
platform::Platform &DeviceLink::backend() const { return backend_ ? *backend_ : platform::current(); }

std::string DeviceLink::rememberedRoot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return root_;
}

void DeviceLink::remember(const std::string &root)
{
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = root;
}

// --- where to look ---

void DeviceLink::useFolders(std::vector<std::string> folders)
{
    // Waits for a running search to end, so that it cannot write an old root back after the fields
    // are cleared.
    std::lock_guard<std::mutex> discovery(discovery_);
    std::lock_guard<std::mutex> lock(mutex_);
    useFolders_ = true;
    folders_ = std::move(folders);
    root_.clear();
    label_.clear();
    identity_.fill(0);
}

void DeviceLink::useVolumes()
{
    std::lock_guard<std::mutex> discovery(discovery_);
    std::lock_guard<std::mutex> lock(mutex_);
    useFolders_ = false;
    folders_.clear();
    root_.clear();
    label_.clear();
    identity_.fill(0);
}

// --- discovery and identity ---

// Examines one volume; discovery is locked by the caller.
LinkResult DeviceLink::examine(const platform::Volume &volume)
{
    // Remembered before any check, so a volume that fails is still the first one the next find()
    // tries.
    remember(volume.root);
    if (!volume.removable)
        return LinkResult::failed(LinkError::Absent);
    if (volume.labelKnown) {
        // Cuts at the first zero byte or at 255 bytes, whichever comes first; without a zero byte
        // find returns npos and the limit wins.
        std::string label = volume.label.substr(0, std::min(volume.label.find('\0'), kLabelMax));
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = std::move(label);
    }
    // Read into a local first, so identity_ changes only after all 16 bytes have arrived.
    std::array<std::uint8_t, 16> record{};
    const LinkResult read = readUnbuffered(device_path(volume.root, kIdentityFile), record.data(), record.size(),
                                           kIdentityOffset);
    if (!read)
        return read;
    std::lock_guard<std::mutex> lock(mutex_);
    identity_ = record;
    return read;
}

// The caller must hold discovery_. An empty root is remembered too, which clears the old one, and
// gives Absent.
LinkResult DeviceLink::probeLocked(const std::string &root)
{
    remember(root);
    if (root.empty())
        return LinkResult::failed(LinkError::Absent);
    bool folders;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folders = useFolders_;
    }
    platform::Volume volume;
    const bool there = folders ? backend().describeFolder(root, volume) : backend().describe(root, volume);
    if (!there)
        return LinkResult::failed(LinkError::Absent, ENOENT); // gone
    // Keeps the root as the caller wrote it, since find() compares roots as plain text.
    volume.root = root;
    return examine(volume);
}

// Tries the remembered root first, then the named folders or the platform's volumes, and stops at
// the first that answers. If none does, the result is the failure of the last one tried.
LinkResult DeviceLink::find()
{
    if (canceled())
        return LinkResult::failed(LinkError::Canceled);
    std::lock_guard<std::mutex> discovery(discovery_);
    Waiting waiting(waiting_);
    // A copy, because examine() overwrites root_ with each candidate while the loop below still
    // compares against this one.
    const std::string remembered = rememberedRoot();
    LinkResult last = LinkResult::failed(LinkError::Absent);
    if (!remembered.empty()) {
        last = probeLocked(remembered);
        if (last)
            return last;
    }

    bool folders;
    std::vector<std::string> named;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folders = useFolders_;
        named = folders_;
    }
    std::vector<platform::Volume> candidates;
    if (folders) {
        for (const std::string &dir : named) {
            platform::Volume v;
            if (!backend().describeFolder(dir, v)) {
                v = platform::Volume(); // not there (yet): examined all the same, and fails
                // Gets the missing folder past the removable test in examine(), so the failed
                // identity read supplies the error.
                v.removable = true;
            }
            v.root = dir;
            candidates.push_back(std::move(v));
        }
    } else {
        candidates = backend().volumes();
    }
    for (const platform::Volume &volume : candidates) {
        if (!remembered.empty() && volume.root == remembered)
            continue; // asked just now
        // Asked between candidates, so a cancel takes effect once the current volume has answered.
        if (canceled())
            return LinkResult::failed(LinkError::Canceled);
        last = examine(volume);
        if (last)
            return last;
    }
    return last;
}

// Asks this one root only and does not go on to other volumes as find() does.
LinkResult DeviceLink::probe(const std::string &root)
{
    if (canceled())
        return LinkResult::failed(LinkError::Canceled);
    std::lock_guard<std::mutex> discovery(discovery_);
    Waiting waiting(waiting_);
    return probeLocked(root);
}

// Copies the three fields under one lock, so no writer can change them halfway through.
DeviceInfo DeviceLink::info() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeviceInfo info;
    info.root = root_;
    info.label = label_;
    info.identity = identity_;
    return info;
}

// Also lifts a cancel, but keeps the choice between folders and volumes. Holding discovery_ means
// a canceled search has ended before the flag is cleared.
void DeviceLink::reset()
{
    std::lock_guard<std::mutex> discovery(discovery_);
    std::lock_guard<std::mutex> lock(mutex_);
    root_.clear();
    label_.clear();
    identity_.fill(0);
    canceled_.store(false);
}

// --- command sectors and the data window ---

std::uint16_t crc16_xmodem(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0;
    // The top byte of the CRC, mixed with the next data byte, picks the table entry. The single
    // byte 01 gives entry 1, 0x1021.
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

// Stamps the caller's buffer in place, so the sectors are changed even when the write fails.
// `length` must be a whole number of sectors.
LinkResult DeviceLink::sendCommands(std::uint8_t *sectors, std::size_t length)
{
    if (!sectors || length == 0)
        return LinkResult::failed(LinkError::WriteError, EINVAL);
    if (canceled())
        return LinkResult::failed(LinkError::Canceled);
    for (std::size_t at = 0; at < length; at += kSectorSize) {
        std::uint8_t *sector = sectors + at;
        // Set before the CRC is taken, which covers bytes 0 to 509.
        sector[0] = 'Z';
        const std::uint16_t crc = crc16_xmodem(sector, kSectorSize - 2);
        // High byte first, unlike the little-endian command word: 0x1021 is stored as 10 21.
        sector[510] = std::uint8_t(crc >> 8);
        sector[511] = std::uint8_t(crc & 0xFF);
    }
    const std::string path = device_path(rememberedRoot(), kCommandFile);
    if (path.empty())
        return LinkResult::failed(LinkError::Absent);
    Waiting waiting(waiting_);
    const platform::IoResult written = backend().writeFile(path, sectors, length);
    if (!written.ok())
        return write_failure(written);
    // A partial write counts as a failure, reported as EIO because the call itself named no error.
    if (written.bytes != length)
        return LinkResult::failed(LinkError::WriteError, EIO);
    return LinkResult::done(length);
}

LinkResult DeviceLink::readWindow(std::uint32_t offset, void *buffer, std::size_t length)
{
    const std::string path = device_path(rememberedRoot(), kWindowFile);
    if (path.empty())
        return LinkResult::failed(LinkError::Absent);
    return readUnbuffered(path, buffer, length, offset);
}

LinkResult DeviceLink::readUnbuffered(const std::string &path, void *buffer, std::size_t length,
                                      std::uint64_t offset)
{
    if (!buffer || length == 0 || path.empty())
        return LinkResult::failed(LinkError::ReadError, EINVAL);
    if (canceled())
        return LinkResult::failed(LinkError::Canceled);
    auto *dst = static_cast<std::uint8_t *>(buffer);
    platform::Platform &platform = backend();
    // Rounds down to a 1 KiB boundary: offset 5000 gives start 4096 and skip 904.
    const std::uint64_t start = offset & ~std::uint64_t(kReadUnit - 1);
    const std::size_t skip = std::size_t(offset - start);
    Waiting waiting(waiting_);

    // An aligned read of 1 KiB or more goes straight into the caller's buffer, without a copy.
    if (length >= kReadUnit && skip == 0) {
        const platform::IoResult got = platform.readDirect(path, dst, length, start);
        if (!got.ok())
            return read_failure(got);
        const std::size_t delivered = std::min(got.bytes, length);
        // The count tells the caller how much of the buffer is filled.
        if (delivered < length)
            return {LinkError::ShortRead, 0, delivered};
        return LinkResult::done(length);
    }

    // Small reads fetch the two 1 KiB blocks that hold the range; a read of 1 KiB or more off a
    // 1 KiB boundary likewise reads from the boundary. Only a range the file really delivered
    // reaches the caller.
    const std::size_t span = length < kReadUnit ? kSmallReadSpan : skip + length;
    // 3000 bytes at offset 5000 need 904 + 3000 = 3904 bytes here.
    std::vector<std::uint8_t> bounce(span);
    const platform::IoResult got = platform.readDirect(path, bounce.data(), span, start);
    if (!got.ok())
        return read_failure(got);
    // The comparison keeps the unsigned subtraction from wrapping when the file ends before the
    // wanted range. With 2000 bytes read and skip 904, 1096 are usable.
    const std::size_t delivered = got.bytes > skip ? std::min(got.bytes - skip, length) : 0;
    // A read under 1 KiB is all or nothing: when it falls short the buffer stays untouched and the
    // count is 0. Longer reads hand over what came.
    if (delivered == 0 || (length < kReadUnit && delivered < length))
        return {LinkError::ShortRead, 0, 0};
    std::memcpy(dst, bounce.data() + skip, delivered);
    if (delivered < length)
        return {LinkError::ShortRead, 0, delivered};
    return LinkResult::done(length);
}

// --- one operation at a time ---

ReaderHold DeviceLink::reserve()
{
    if (canceled())
        return ReaderHold(LinkResult::failed(LinkError::Canceled), nullptr);
    const std::string root = rememberedRoot();
    if (root.empty())
        return ReaderHold(LinkResult::failed(LinkError::Absent), nullptr);
    int error = 0;
    Waiting waiting(waiting_);
    std::unique_ptr<platform::Reservation> hold = backend().reserve(root, error);
    // Ownership of the reservation passes to the ReaderHold.
    if (hold)
        return ReaderHold(LinkResult::done(0), std::move(hold));
    // Singled out here because classifyErrno() has no case for it and would report a write error.
    if (error == EWOULDBLOCK)
        return ReaderHold(LinkResult::failed(LinkError::Busy, error), nullptr);
    return ReaderHold(write_failure(platform::IoResult::failed(error)), nullptr);
}

// --- the default link ---

DeviceLink &default_device_link()
{
    // Built on the first call; having no backend of its own, it uses platform::current().
    static DeviceLink link;
    return link;
}

// --- saved files ---

LinkResult save_file(platform::Platform &on, const std::string &path, const void *buffer, std::size_t length,
                     bool followLink)
{
    // A null buffer is accepted with length 0, which asks for an empty file.
    if (path.empty() || (!buffer && length))
        return LinkResult::failed(LinkError::WriteError, EINVAL);
    const platform::IoResult written = on.replaceFile(path, buffer, length, followLink);
    if (!written.ok())
        return write_failure(written);
    if (written.bytes != length)
        return LinkResult::failed(LinkError::WriteError, EIO);
    return LinkResult::done(length);
}

LinkResult save_file(const std::string &path, const void *buffer, std::size_t length, bool followLink)
{
    // Saved images go to the host's own disks, never through a backend installed for the reader.
    return save_file(platform::system(), path, buffer, length, followLink);
}

LinkResult try_save_in(const std::string &dir, const std::vector<std::string> &names)
{
    const platform::IoResult probed = platform::system().probeFolder(dir, names);
    return probed.ok() ? LinkResult::done(0) : write_failure(probed);
}

std::string device_path(const std::string &root, const char *name)
{
    // An empty root must not turn into a path at the file system's top; callers test for the empty
    // result and report Absent.
    if (root.empty())
        return {};
#ifdef _WIN32
    if (root.back() == '\\')
        return root + name;
#endif
    // Adds a slash only where one is missing: /media/x and /media/x/ both give /media/x/CMD.CMD.
    return root.back() == '/' ? root + name : root + "/" + name;
}
