// The device link. Everything that depends on the operating system goes through platform::.
#include "link.h"
#include "platform.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

const char *const kIdentityFile = "V-DRIVER.DMP";
const char *const kCommandFile = "CMD.CMD";
const char *const kWindowFile = "DUMP.ROM";

namespace {

constexpr std::size_t kLabelMax = 255;
constexpr std::size_t kReadUnit = 1024;     // the reader serves its files in 1 KiB steps
constexpr std::size_t kSmallReadSpan = 2048; // a small read fetches two of them

// The remembered volume, its label and its identity record.
struct LinkState {
    std::mutex mutex; // guards the three values; held only to copy them in or out
    std::string root;
    std::string label;
    std::array<std::uint8_t, 16> identity{};
};
LinkState &state()
{
    static LinkState s;
    return s;
}

// One discovery at a time: a scan examines volumes in order and its steps must not interleave
// with another thread's scan. Reading the values does not wait for it.
std::mutex &discoveryMutex()
{
    static std::mutex m;
    return m;
}

std::string rememberedRoot()
{
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.root;
}

void remember(const std::string &root)
{
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = root;
}

// Examines one volume; discovery is locked by the caller.
bool examine(const platform::Volume &volume)
{
    remember(volume.root);
    if (!volume.removable)
        return false;
    if (volume.labelKnown) {
        std::string label = volume.label.substr(0, std::min(volume.label.find('\0'), kLabelMax));
        LinkState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.label = std::move(label);
    }
    std::array<std::uint8_t, 16> record{};
    if (read_unbuffered(device_path(volume.root, kIdentityFile), record.data(), record.size(), kIdentityOffset) == 0)
        return false;
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.identity = record;
    return true;
}

bool probeLocked(const std::string &root)
{
    remember(root);
    platform::Volume volume;
    if (root.empty() || !platform::current().describe(root, volume))
        return false; // gone
    volume.root = root;
    return examine(volume);
}

constexpr std::array<std::uint16_t, 256> makeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = std::uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

} // namespace

// --- discovery and identity ---

bool find_device()
{
    std::lock_guard<std::mutex> lock(discoveryMutex());
    const std::string root = rememberedRoot();
    if (!root.empty())
        return probeLocked(root);
    for (const platform::Volume &volume : platform::current().volumes())
        if (examine(volume))
            return true;
    return false;
}

bool probe_drive(const std::string &root)
{
    std::lock_guard<std::mutex> lock(discoveryMutex());
    return probeLocked(root);
}

std::string DeviceInfo::identityText() const
{
    const auto end = std::find(identity.begin(), identity.end(), std::uint8_t(0));
    return std::string(identity.begin(), end);
}

DeviceInfo device_info()
{
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    DeviceInfo info;
    info.root = s.root;
    info.label = s.label;
    info.identity = s.identity;
    return info;
}

void reset_device()
{
    std::lock_guard<std::mutex> discovery(discoveryMutex());
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root.clear();
    s.label.clear();
    s.identity.fill(0);
}

// --- command sectors and the data window ---

std::uint16_t crc16_xmodem(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

std::size_t send_commands(std::uint8_t *sectors, std::size_t length)
{
    if (!sectors || length == 0)
        return 0;
    for (std::size_t at = 0; at < length; at += kSectorSize) {
        std::uint8_t *sector = sectors + at;
        sector[0] = 'Z';
        const std::uint16_t crc = crc16_xmodem(sector, kSectorSize - 2);
        sector[510] = std::uint8_t(crc >> 8);
        sector[511] = std::uint8_t(crc & 0xFF);
    }
    const std::string path = device_path(rememberedRoot(), kCommandFile);
    if (path.empty())
        return 0;
    const long long written = platform::current().writeFile(path, sectors, length);
    return written > 0 ? std::size_t(written) : 0;
}

std::size_t read_window(std::uint32_t offset, void *buffer, std::size_t length)
{
    const std::string path = device_path(rememberedRoot(), kWindowFile);
    if (path.empty())
        return 0;
    return read_unbuffered(path, buffer, length, offset);
}

std::size_t read_unbuffered(const std::string &path, void *buffer, std::size_t length, std::uint64_t offset)
{
    if (!buffer || length == 0 || path.empty())
        return 0;
    auto *dst = static_cast<std::uint8_t *>(buffer);
    platform::Platform &backend = platform::current();
    const std::uint64_t start = offset & ~std::uint64_t(kReadUnit - 1);
    const std::size_t skip = std::size_t(offset - start);

    if (length >= kReadUnit && skip == 0) {
        const long long got = backend.readDirect(path, dst, length, start);
        return got > 0 ? std::size_t(std::min<long long>(got, (long long)length)) : 0;
    }

    // Small reads fetch the two 1 KiB blocks that hold the range; a read of 1 KiB or more off a
    // 1 KiB boundary likewise reads from the boundary. Only a range the file really delivered
    // reaches the caller.
    const std::size_t span = length < kReadUnit ? kSmallReadSpan : skip + length;
    std::vector<std::uint8_t> bounce(span);
    const long long got = backend.readDirect(path, bounce.data(), span, start);
    if (got <= 0 || std::size_t(got) <= skip)
        return 0;
    const std::size_t delivered = std::min(std::size_t(got) - skip, length);
    if (length < kReadUnit && delivered < length)
        return 0;
    std::memcpy(dst, bounce.data() + skip, delivered);
    return delivered;
}

std::size_t write_whole_file(const std::string &path, const void *buffer, std::size_t length)
{
    if (path.empty() || (!buffer && length))
        return 0;
    // Saved images go to the host's own disks, never through a backend installed for the reader.
    const long long written = platform::system().replaceFile(path, buffer, length);
    return written > 0 ? std::size_t(written) : 0;
}

std::string device_path(const std::string &root, const char *name)
{
    if (root.empty())
        return {};
    return root.back() == '/' ? root + name : root + "/" + name;
}
