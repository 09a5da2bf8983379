// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows backend. The reader shows up as a drive letter of a removable disk; candidates are
// the drive letters of removable drives, then those of fixed disks on a USB bus (some readers
// report a fixed medium), each in letter order; or the folders listed in CARVEX_DEVICE
// (separated by ';') when that is set. Every call takes and gives UTF-8 paths and uses the
// wide-character API with them.
//
// Reads open the file with FILE_FLAG_NO_BUFFERING, so that the system cache never answers for
// the reader: the position, the length and the memory of each read are then multiples of the
// volume's sector size. Writes go through with FILE_FLAG_WRITE_THROUGH and FlushFileBuffers.
//
// A reader is held for an operation with LockFileEx on its identity file, on a byte range far
// past the end of the file (Windows locks are mandatory: a lock on bytes that exist would stop
// other programs' reads of them). The system drops the lock when the handle closes, and when the
// process ends however it ends.
//
// The system calls go through a table that tests can wrap, to see the arguments and the
// alignment of every call, or to make one fail as a full disk or a pulled reader would.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform.h"

#include <string>

namespace platform {

struct Win32Calls {
    DWORD(WINAPI *getLogicalDrives)() = ::GetLogicalDrives;
    UINT(WINAPI *getDriveType)(LPCWSTR root) = ::GetDriveTypeW;
    BOOL(WINAPI *getVolumeInformation)(LPCWSTR root, LPWSTR label, DWORD labelSize, LPDWORD serial,
                                       LPDWORD maxComponent, LPDWORD flags, LPWSTR fsName,
                                       DWORD fsNameSize) = ::GetVolumeInformationW;
    BOOL(WINAPI *getDiskFreeSpace)(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                   LPDWORD freeClusters, LPDWORD totalClusters) = ::GetDiskFreeSpaceW;
    HANDLE(WINAPI *createFile)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model) = ::CreateFileW;
    BOOL(WINAPI *readFile)(HANDLE file, LPVOID buffer, DWORD length, LPDWORD done,
                           LPOVERLAPPED at) = ::ReadFile;
    BOOL(WINAPI *writeFile)(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD done,
                            LPOVERLAPPED at) = ::WriteFile;
    BOOL(WINAPI *flushFileBuffers)(HANDLE file) = ::FlushFileBuffers;
    BOOL(WINAPI *closeHandle)(HANDLE file) = ::CloseHandle;
    BOOL(WINAPI *moveFile)(LPCWSTR from, LPCWSTR to, DWORD flags) = ::MoveFileExW;
    BOOL(WINAPI *lockFile)(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                           LPOVERLAPPED at) = ::LockFileEx;
};

struct Win32Config {
    Win32Calls calls;
};

class Win32Platform : public Platform {
public:
    Win32Platform() = default;
    explicit Win32Platform(Win32Config config) : config_(config) {}

    // CARVEX_DEVICE=dir[;dir...] when set, else removable drives, then USB-attached fixed ones.
    std::vector<Volume> volumes() override;
    bool describe(const std::string &root, Volume &out) override;
    // Any folder ("E:", "E:\", "E:\dumps", "\\server\share\reader"), labelled as its volume
    // calls itself when it is a volume's root, else by its name.
    bool describeFolder(const std::string &dir, Volume &out) override;
    IoResult readDirect(const std::string &path, void *buffer, std::size_t length,
                        std::uint64_t offset) override;
    // Only a plain file of the drive: never a folder, a device name or a link (a reparse point).
    IoResult writeFile(const std::string &path, const void *buffer, std::size_t length) override;
    // A new file beside `path`, opened for this save alone, written through and flushed, then
    // moved over `path` with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. A save into a
    // folder first removes the temporaries that a killed save left there (a live save's own
    // cannot be removed while it is open).
    IoResult replaceFile(const std::string &path, const void *buffer, std::size_t length,
                         bool followLink = true) override;
    // The names against the volume's longest name, then a file that removes itself on closing.
    IoResult probeFolder(const std::string &dir, const std::vector<std::string> &names) override;
    std::unique_ptr<Reservation> reserve(const std::string &root, int &error) override;

    // The errno value the backend gives for a Win32 error code (EIO for those it does not know).
    static int errnoOf(DWORD win32Error);
    // Where the reservation lock lies in the identity file.
    static constexpr std::uint64_t kLockOffset = 0x7FFFFFFF00000000ull;

private:
    bool volumeOfDrive(wchar_t letter, Volume &out, UINT &type) const;
    bool labelOf(const std::wstring &root, std::string &label) const;
    DWORD sectorSize(const std::wstring &path) const;
    IoResult fail(DWORD win32Error) const;
    void closeQuietly(HANDLE h) const;

    Win32Config config_;
};

} // namespace platform
