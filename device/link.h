#pragma once
// The device link: finds the reader among the removable volumes, sends it command sectors
// through CMD.CMD and reads cartridge data from the data window DUMP.ROM.
//
// The reader keeps no state on the host side except three process-wide values: the
// remembered volume, its label, and the 16-byte identity record read from V-DRIVER.DMP.
// Worker threads use them concurrently, so they are guarded; readers get copies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kSectorSize = 512;
constexpr std::uint64_t kIdentityOffset = 0x8000;

// --- discovery and identity ---

// Probes the remembered volume; when none is remembered yet, scans the candidates in order.
// A failed scan still remembers the last volume examined: later calls probe only that one.
bool find_device();
// Examines one volume: remembers it, reads its label (when removable) and its identity record.
// True when it is removable and its identity file could be read at 0x8000.
bool probe_drive(const std::string &root);

struct DeviceInfo {
    std::string root;                      // remembered volume, empty when none yet
    std::string label;                     // text up to the first NUL
    std::array<std::uint8_t, 16> identity; // raw identity record
    std::string identityText() const;      // the record up to its first NUL, at most 16 characters
};
DeviceInfo device_info();
// Forgets the remembered volume, the label and the identity record (a fresh process).
void reset_device();

// --- command sectors and the data window ---

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first, no final XOR.
std::uint16_t crc16_xmodem(const std::uint8_t *data, std::size_t length);

// Stamps 'Z' in byte 0 and the CRC-16 of bytes 0..509 (big-endian) in bytes 510..511 of every
// sector of `sectors` (which holds ceil(length / 512) whole sectors), then replaces CMD.CMD on
// the remembered volume with `length` bytes.
// Returns the bytes written, 0 on failure.
std::size_t send_commands(std::uint8_t *sectors, std::size_t length);

// Reads `length` bytes of DUMP.ROM at `offset` (see read_unbuffered). Returns the bytes delivered.
std::size_t read_window(std::uint32_t offset, void *buffer, std::size_t length);

// Unbuffered read of `path`. Starts at `offset` rounded down to 1 KiB. Lengths of 1024 and more
// are read straight into `buffer`; shorter ones through a 2 KiB bounce read, copying from
// position offset & 0x3FF. Returns the bytes delivered, 0 on failure (buffer then untouched).
// A short read returns `length` only when the file held the whole range, else 0. A read of
// 1024 or more that ends early delivers what the file held; the count says how much.
std::size_t read_unbuffered(const std::string &path, void *buffer, std::size_t length,
                            std::uint64_t offset);

// Creates or replaces `path` with `length` bytes that have reached the disk on return.
// Returns the bytes written, 0 on failure. The replacement is atomic: on failure an existing
// file keeps its old content. Goes to the host's own disks (platform::system()).
std::size_t write_whole_file(const std::string &path, const void *buffer, std::size_t length);

// File names in the reader's root; empty when no volume is remembered (`root` empty).
std::string device_path(const std::string &root, const char *name);
extern const char *const kIdentityFile; // "V-DRIVER.DMP"
extern const char *const kCommandFile;  // "CMD.CMD"
extern const char *const kWindowFile;   // "DUMP.ROM"
