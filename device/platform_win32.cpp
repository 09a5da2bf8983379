// SPDX-License-Identifier: GPL-3.0-or-later
// Windows backend of the device link.
//
// Finding the reader: the reader is a USB mass-storage disk with a drive letter. The removable
// drives come first, in letter order, then the fixed disks that hang off a USB bus (the storage
// driver says so), likewise; other drives (the system disk, optical, network and RAM drives) are
// never examined. The label is the volume's own.
//
// Reading: the reader fills its data window in response to commands, so every read must reach
// it. FILE_FLAG_NO_BUFFERING does that, provided the file position, the length and the memory
// are multiples of the volume's sector size; where a request is not, an aligned bounce buffer
// covers it and the requested bytes are copied out.

#include "bounce.h"
#include "platform_win32.h"

#include "link.h"
#include "temporary.h"

#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <memory>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L // missing from older MinGW headers
#endif

namespace platform {

namespace {

constexpr const wchar_t *kDeviceDirsVariable = L"CARVEX_DEVICE";
constexpr DWORD kFallbackSector = 512;
constexpr std::size_t kBouncePiece = 1u << 20;  // largest bounce buffer per read
constexpr DWORD kLargestCall = 1u << 30;         // largest single ReadFile or WriteFile
constexpr std::size_t kMemoryAlignment = 4096;  // at least one page: covers every sector size below it

// What each Win32 error means, as the errno value the Linux backend gives for the same event.
struct ErrorRow {
    DWORD win32;
    int error;
};
const ErrorRow kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_READY, ENODEV},          // no medium, or the drive went away
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_DEVICE_NOT_CONNECTED, ENODEV},
    {ERROR_NO_MEDIA_IN_DRIVE, ENODEV},
    {ERROR_UNRECOGNIZED_VOLUME, ENODEV},
    {ERROR_NOT_SUPPORTED, ENXIO},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EWOULDBLOCK}, // a byte range another handle holds
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_QUOTA_EXCEEDED, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_IO_DEVICE, EIO},
};

// The system's message for a Win32 error, in UTF-8, without the line end it comes with.
std::string messageOf(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            out.resize(std::size_t(bytes));
            ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), &out[0], bytes, nullptr, nullptr);
        }
    }
    if (text)
        ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty())
        out = "Windows error " + std::to_string(code);
    return out;
}

// UTF-8 to UTF-16; false for bytes that are no UTF-8 (no file can have that name).
bool widen(const std::string &in, std::wstring &out)
{
    out.clear();
    if (in.empty())
        return true;
    if (in.size() > std::size_t(std::numeric_limits<int>::max()))
        return false;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(std::size_t(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), &out[0], n);
    // A NUL inside would end the name early and name another file.
    return out.find(L'\0') == std::wstring::npos;
}

std::string narrow(const wchar_t *in, std::size_t length)
{
    if (length == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, in, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, in, int(length), &out[0], n, nullptr, nullptr);
    return out;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "E:", "E:\" or "E:/": the letter, else 0.
wchar_t driveLetterOf(const std::wstring &path)
{
    if (path.size() < 2 || path.size() > 3 || path[1] != L':')
        return 0;
    if (path.size() == 3 && !isSeparator(path[2]))
        return 0;
    const wchar_t c = path[0];
    if (c >= L'a' && c <= L'z')
        return wchar_t(c - L'a' + L'A');
    return c >= L'A' && c <= L'Z' ? c : 0;
}

std::wstring driveRoot(wchar_t letter) { return std::wstring{letter, L':', L'\\'}; }

// With a separator at the end: what GetVolumeInformationW and GetDiskFreeSpaceW want.
std::wstring withSeparator(std::wstring path)
{
    if (path.empty() || !isSeparator(path.back()))
        path += L'\\';
    return path;
}

std::string baseName(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct AlignedFree {
    void operator()(void *p) const { ::_aligned_free(p); }
};
using AlignedBuffer = std::unique_ptr<std::uint8_t, AlignedFree>;


OVERLAPPED at(std::uint64_t position)
{
    OVERLAPPED o;
    std::memset(&o, 0, sizeof o);
    o.Offset = DWORD(position & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(position >> 32);
    return o;
}

std::vector<std::string> deviceDirsFromEnvironment(bool &set)
{
    std::vector<std::string> dirs;
    const wchar_t *value = ::_wgetenv(kDeviceDirsVariable);
    set = value != nullptr;
    if (!value)
        return dirs;
    // ';' separates them, as in PATH: ':' belongs to the drive letters.
    const std::wstring all = value;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(L';', start);
        if (end == std::wstring::npos)
            end = all.size();
        if (end > start)
            dirs.push_back(narrow(all.data() + start, end - start));
        start = end + 1;
    }
    return dirs;
}

// Whether the disk behind a drive letter hangs off a USB bus, as its storage driver tells.
bool onUsbBus(wchar_t letter)
{
    const std::wstring device = std::wstring(L"\\\\.\\") + letter + L":";
    HANDLE h = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DEVICE_DESCRIPTOR descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    DWORD got = 0;
    const BOOL ok = ::DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &descriptor,
                                      sizeof descriptor, &got, nullptr);
    ::CloseHandle(h);
    return ok && got >= offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof descriptor.BusType &&
           descriptor.BusType == BusTypeUsb;
}

} // namespace

int Win32Platform::errnoOf(DWORD win32Error)
{
    for (const ErrorRow &row : kErrors)
        if (row.win32 == win32Error)
            return row.error;
    return EIO;
}

// Notes the system's words for the error and gives the errno value the link understands.
IoResult Win32Platform::fail(DWORD win32Error) const
{
    const int error = errnoOf(win32Error);
    note_system_message(error, messageOf(win32Error));
    return IoResult::failed(error);
}

void Win32Platform::closeQuietly(HANDLE h) const
{
    if (h != INVALID_HANDLE_VALUE)
        config_.calls.closeHandle(h);
}

// --- volumes ---

bool Win32Platform::labelOf(const std::wstring &root, std::string &label) const
{
    wchar_t name[MAX_PATH + 1] = {};
    if (!config_.calls.getVolumeInformation(withSeparator(root).c_str(), name, MAX_PATH + 1, nullptr, nullptr,
                                            nullptr, nullptr, 0))
        return false;
    label = narrow(name, std::wcslen(name)).substr(0, 255);
    return true;
}

bool Win32Platform::volumeOfDrive(wchar_t letter, Volume &out, UINT &type) const
{
    if (!(config_.calls.getLogicalDrives() & (1u << (letter - L'A'))))
        return false;
    const std::wstring root = driveRoot(letter);
    type = config_.calls.getDriveType(root.c_str());
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return false;
    out = Volume();
    out.root = narrow(root.data(), root.size());
    out.removable = type == DRIVE_REMOVABLE || (type == DRIVE_FIXED && onUsbBus(letter));
    out.labelKnown = labelOf(root, out.label);
    return true;
}

std::vector<Volume> Win32Platform::volumes()
{
    bool fromEnvironment = false;
    const std::vector<std::string> dirs = deviceDirsFromEnvironment(fromEnvironment);
    std::vector<Volume> out;
    if (fromEnvironment) {
        for (const std::string &dir : dirs) {
            Volume v;
            if (!describeFolder(dir, v)) {
                v = Volume();
                v.removable = true;
                v.label = baseName(dir);
                v.labelKnown = true;
            }
            v.root = dir;
            out.push_back(std::move(v));
        }
        return out;
    }

    const DWORD present = config_.calls.getLogicalDrives();
    std::vector<Volume> usbFixed;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        if (!(present & (1u << (letter - L'A'))))
            continue;
        const std::wstring root = driveRoot(letter);
        const UINT type = config_.calls.getDriveType(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED)
            continue; // optical, network, RAM and vanished drives
        if (type == DRIVE_FIXED && !onUsbBus(letter))
            continue; // the computer's own disks
        Volume v;
        v.root = narrow(root.data(), root.size());
        v.removable = true;
        v.labelKnown = labelOf(root, v.label);
        (type == DRIVE_REMOVABLE ? out : usbFixed).push_back(std::move(v));
    }
    for (Volume &v : usbFixed)
        out.push_back(std::move(v));
    return out;
}

bool Win32Platform::describe(const std::string &root, Volume &out)
{
    std::wstring wide;
    if (!widen(root, wide))
        return false;
    if (const wchar_t letter = driveLetterOf(wide)) {
        UINT type = 0;
        if (!volumeOfDrive(letter, out, type))
            return false;
        out.root = root;
        return true;
    }
    // A folder the user named, or one from CARVEX_DEVICE.
    return describeFolder(root, out);
}

bool Win32Platform::describeFolder(const std::string &dir, Volume &out)
{
    std::wstring wide;
    if (!widen(dir, wide) || wide.empty())
        return false;
    // "E:" alone would name the current folder of drive E:, not its root.
    const wchar_t letter = driveLetterOf(wide);
    const std::wstring probe = letter ? driveRoot(letter) : wide;
    const DWORD attributes = ::GetFileAttributesW(probe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    out = Volume();
    out.root = dir;
    out.removable = true;
    // The root of a volume (a drive letter, or a volume mounted on a folder) is labelled as the
    // volume calls itself; any other folder by its name.
    wchar_t volumePath[MAX_PATH + 1] = {};
    const bool isVolumeRoot = ::GetVolumePathNameW(probe.c_str(), volumePath, MAX_PATH + 1) &&
                              _wcsicmp(withSeparator(volumePath).c_str(), withSeparator(probe).c_str()) == 0;
    if (!isVolumeRoot || !labelOf(probe, out.label))
        out.label = letter ? std::string() : baseName(dir);
    out.labelKnown = true;
    return true;
}

// --- reads ---

// The sector size of the volume that holds `path`: every unbuffered read's position, length and
// memory are multiples of it. One sector of 512 bytes where the system does not say.
DWORD Win32Platform::sectorSize(const std::wstring &path) const
{
    wchar_t volumePath[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(path.c_str(), volumePath, MAX_PATH + 1))
        return kFallbackSector;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!config_.calls.getDiskFreeSpace(volumePath, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return kFallbackSector;
    if (bytesPerSector < 512 || bytesPerSector > 65536 || (bytesPerSector & (bytesPerSector - 1)) != 0)
        return kFallbackSector;
    return bytesPerSector;
}

IoResult Win32Platform::readDirect(const std::string &path, void *buffer, std::size_t length,
                                   std::uint64_t offset)
{
    note_system_message(0, {});
    if (!buffer)
        return IoResult::failed(EINVAL);
    if (length == 0)
        return IoResult::done(0);
    const auto limit = std::uint64_t(std::numeric_limits<LONGLONG>::max());
    if (offset > limit || length > limit - offset)
        return IoResult::failed(EOVERFLOW);
    std::wstring wide;
    if (!widen(path, wide))
        return IoResult::failed(ENOENT);

    HANDLE h = config_.calls.createFile(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Opening a folder as a file is refused as access denied: name it for what it is.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return IoResult::notRegular();
        return fail(error);
    }
    // Only a file on a disk: never a console, a pipe, a serial port or NUL.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        closeQuietly(h);
        return IoResult::notRegular();
    }

    const std::size_t sector = sectorSize(wide);
    auto *dst = static_cast<std::uint8_t *>(buffer);
    const std::uint64_t start = offset / sector * sector;
    std::size_t skip = std::size_t(offset - start);

    // Reads sector-aligned `want` bytes at `pos` into aligned memory, until all or the end of the
    // file. Returns the count, or the failure when nothing came.
    auto readAligned = [&](std::uint8_t *into, std::size_t want, std::uint64_t pos) -> IoResult {
        std::size_t done = 0;
        while (done < want) {
            const DWORD piece = DWORD(std::min<std::size_t>(want - done, kLargestCall));
            OVERLAPPED where = at(pos + done);
            DWORD got = 0;
            if (!config_.calls.readFile(h, into + done, piece, &got, &where)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_HANDLE_EOF)
                    break;
                if (done > 0)
                    break;
                return fail(error);
            }
            done += got;
            if (got < piece)
                break; // end of file
        }
        return IoResult::done(done);
    };

    IoResult result;
    if (skip == 0 && length % sector == 0 && reinterpret_cast<std::uintptr_t>(dst) % sector == 0) {
        // The usual chunk: aligned everywhere, straight into the caller's memory.
        result = readAligned(dst, length, start);
    } else {
        const std::size_t capacity = std::min(round_up(skip + length, sector), round_up(kBouncePiece, sector));
        AlignedBuffer bounce(static_cast<std::uint8_t *>(::_aligned_malloc(capacity, std::max(sector, kMemoryAlignment))));
        if (!bounce) {
            closeQuietly(h);
            return IoResult::failed(ENOMEM);
        }
        result = read_through_bounce(dst, length, start, skip, sector, bounce.get(), capacity, readAligned);
    }
    closeQuietly(h);
    return result;
}

// --- writes ---

namespace {

const wchar_t kTemporaryPattern[] = L".carvex-*.part";

std::wstring folderOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        // "E:name" lies in drive E:'s current folder, "name" in this process's.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring(L".");
    }
    if (slash == 0 || (slash == 2 && path[1] == L':'))
        return path.substr(0, slash + 1); // "\" or "E:\"
    return path.substr(0, slash);
}

// Temporaries carry a name that only this program gives, and only in the folder it gave it in
// (temporary.h). The folder is named by its full path in lower case, as Windows compares names.
std::wstring folderKey(const std::wstring &folder)
{
    std::vector<wchar_t> full(32768);
    const DWORD n = ::GetFullPathNameW(folder.c_str(), DWORD(full.size()), full.data(), nullptr);
    std::wstring key = n > 0 && n < full.size() ? std::wstring(full.data(), n) : folder;
    if (!key.empty())
        ::CharLowerBuffW(&key[0], DWORD(key.size()));
    return key;
}

std::wstring temporaryName(const std::wstring &folder)
{
    const std::wstring key = folderKey(folder);
    const std::string name = temporary_name(key.data(), key.size() * sizeof(wchar_t));
    return withSeparator(folder) + std::wstring(name.begin(), name.end());
}

bool isTemporaryName(const std::wstring &key, const wchar_t *name)
{
    std::string narrow;
    for (const wchar_t *c = name; *c; ++c) {
        if (*c > 0x7F)
            return false;
        narrow += char(*c);
    }
    return is_temporary_name(key.data(), key.size() * sizeof(wchar_t), narrow);
}

// Removes the temporaries of saves that were killed: files under a name this program gives in
// this folder. A save in progress keeps its own open without sharing it, so the system refuses
// to remove that one; files of the user's that only look like ours stay.
void removeStaleTemporaries(const std::wstring &folder)
{
    const std::wstring key = folderKey(folder);
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((withSeparator(folder) + kTemporaryPattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            isTemporaryName(key, entry.cFileName))
            ::DeleteFileW((withSeparator(folder) + entry.cFileName).c_str());
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

} // namespace

IoResult Win32Platform::writeFile(const std::string &path, const void *buffer, std::size_t length)
{
    note_system_message(0, {});
    if (!buffer && length)
        return IoResult::failed(EINVAL);
    std::wstring wide;
    if (!widen(path, wide))
        return IoResult::failed(ENOENT);
    // Opened as it stands (a link is not followed), and emptied only once it is known to be a
    // plain file: the reader's command file lies on its own drive, and a link there could send
    // the bytes anywhere.
    HANDLE h = config_.calls.createFile(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return IoResult::notRegular();
        return fail(error);
    }
    // Nor a file with another name elsewhere (a hard link): the reader's drive gives each of its
    // files one name.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || info.nNumberOfLinks > 1) {
        closeQuietly(h);
        return IoResult::notRegular();
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
        const IoResult code = fail(::GetLastError());
        closeQuietly(h);
        return code;
    }
    const auto *src = static_cast<const std::uint8_t *>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const DWORD piece = DWORD(std::min<std::size_t>(length - done, kLargestCall));
        DWORD wrote = 0;
        if (!config_.calls.writeFile(h, src + done, piece, &wrote, nullptr)) {
            const IoResult code = fail(::GetLastError());
            closeQuietly(h);
            return code;
        }
        if (wrote == 0) {
            closeQuietly(h);
            return IoResult::failed(EIO);
        }
        done += wrote;
    }
    // A command counts as sent only once it has reached the reader.
    if (!config_.calls.flushFileBuffers(h)) {
        const IoResult code = fail(::GetLastError());
        closeQuietly(h);
        return code;
    }
    if (!config_.calls.closeHandle(h))
        return fail(::GetLastError());
    return IoResult::done(length);
}

IoResult Win32Platform::replaceFile(const std::string &path, const void *buffer, std::size_t length,
                                    bool followLink)
{
    note_system_message(0, {});
    if (!buffer && length)
        return IoResult::failed(EINVAL);
    std::wstring target;
    if (!widen(path, target) || target.empty())
        return IoResult::failed(ENOENT);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Never swap a folder for a file.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return IoResult::notRegular();
        const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (link && !followLink)
            return IoResult::notRegular();
        // Through a link the file it names is replaced; the link stays.
        HANDLE existing = config_.calls.createFile(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // A link to nothing: where it points is not ours to create.
            return link ? IoResult::failed(ENOENT) : fail(error);
        }
        BY_HANDLE_FILE_INFORMATION info;
        const bool plain = ::GetFileType(existing) == FILE_TYPE_DISK && ::GetFileInformationByHandle(existing, &info) &&
                           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        std::wstring resolved;
        if (plain && link) {
            std::vector<wchar_t> name(32768);
            const DWORD n = ::GetFinalPathNameByHandleW(existing, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
            if (n == 0 || n >= name.size()) {
                const IoResult code = fail(::GetLastError());
                closeQuietly(existing);
                return code;
            }
            resolved.assign(name.data(), n);
        }
        closeQuietly(existing);
        if (!plain)
            return IoResult::notRegular(); // a device name such as NUL or COM1, or a link to a folder
        if (!resolved.empty())
            target = resolved;
    } else {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return fail(error);
    }
    const std::wstring folder = folderOf(target);
    removeStaleTemporaries(folder);

    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryName(folder);
        h = config_.calls.createFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return fail(error);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        return IoResult::failed(EEXIST);

    const auto *src = static_cast<const std::uint8_t *>(buffer);
    IoResult code; // ok() until something fails
    std::size_t done = 0;
    while (done < length && code.ok()) {
        const DWORD piece = DWORD(std::min<std::size_t>(length - done, kLargestCall));
        DWORD wrote = 0;
        if (!config_.calls.writeFile(h, src + done, piece, &wrote, nullptr))
            code = fail(::GetLastError());
        else if (wrote == 0)
            code = IoResult::failed(EIO);
        done += wrote;
    }
    if (code.ok() && !config_.calls.flushFileBuffers(h))
        code = fail(::GetLastError());
    if (!config_.calls.closeHandle(h) && code.ok())
        code = fail(::GetLastError());
    if (code.ok() &&
        !config_.calls.moveFile(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        code = fail(::GetLastError());
    if (!code.ok()) {
        ::DeleteFileW(temporary.c_str());
        return code;
    }
    return IoResult::done(length);
}

IoResult Win32Platform::probeFolder(const std::string &dir, const std::vector<std::string> &names)
{
    note_system_message(0, {});
    std::wstring folder;
    if (!widen(dir, folder) || folder.empty())
        return IoResult::failed(ENOENT);
    const wchar_t letter = driveLetterOf(folder);
    if (letter)
        folder = driveRoot(letter);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fail(::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return IoResult::failed(ENOTDIR);
    wchar_t volumePath[MAX_PATH + 1] = {};
    DWORD longest = 255;
    if (::GetVolumePathNameW(folder.c_str(), volumePath, MAX_PATH + 1))
        config_.calls.getVolumeInformation(volumePath, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0);
    for (const std::string &name : names) {
        std::wstring wide;
        if (!widen(name, wide) || wide.empty())
            return IoResult::failed(EINVAL);
        if (wide.size() > longest)
            return IoResult::failed(ENAMETOOLONG);
        // Characters no Windows file name may hold.
        if (wide.find_first_of(L"<>:\"/\\|?*") != std::wstring::npos ||
            std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 32; }))
            return IoResult::failed(EINVAL);
    }
    const std::wstring probe = temporaryName(folder);
    HANDLE h = config_.calls.createFile(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());
    config_.calls.closeHandle(h);
    return IoResult::done(0);
}

// --- holding a reader ---

namespace {

class LockReservation : public Reservation {
public:
    LockReservation(HANDLE h, const Win32Calls &calls) : h_(h), calls_(calls) {}
    ~LockReservation() override { calls_.closeHandle(h_); } // closing the handle ends the lock

private:
    HANDLE h_;
    Win32Calls calls_;
};

} // namespace

std::unique_ptr<Reservation> Win32Platform::reserve(const std::string &root, int &error)
{
    note_system_message(0, {});
    std::wstring wide;
    if (root.empty() || !widen(root, wide)) {
        error = ENOENT;
        return nullptr;
    }
    const wchar_t letter = driveLetterOf(wide);
    const std::wstring folder = letter ? driveRoot(letter) : withSeparator(wide);
    std::wstring identity;
    widen(kIdentityFile, identity);
    // The reader's own identity file: every path to the same reader meets the same lock, and
    // nothing is left behind on the reader or the computer.
    HANDLE h = config_.calls.createFile((folder + identity).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = fail(::GetLastError()).error;
        return nullptr;
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        closeQuietly(h);
        error = EPERM;
        return nullptr;
    }
    OVERLAPPED where = at(kLockOffset);
    if (!config_.calls.lockFile(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD code = ::GetLastError();
        closeQuietly(h);
        // Held by another handle: another operation of this program, or another program.
        error = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : fail(code).error;
        return nullptr;
    }
    error = 0;
    return std::make_unique<LockReservation>(h, config_.calls);
}

Platform &system()
{
    static Win32Platform backend;
    return backend;
}

} // namespace platform
