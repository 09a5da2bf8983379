// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows backend against a reader: discovery among drive letters, command sectors, direct
// reads, a whole dump, atomic saves, the reservation across processes; and, where the system
// would show no fault (Wine does not model the host cache), the backend's own arguments and
// alignment, seen through its table of system calls.
//
// scripts/test-windows runs it under Wine with these drives and variables:
//   CARVEX_TEST_READER     the removable letter of a simulated reader with kCartridge inserted
//   CARVEX_TEST_EMPTY      a removable letter without a reader (examined first, and skipped)
//   CARVEX_TEST_FIXED      a fixed letter that holds a copy of the identity file (never examined)
//   CARVEX_TEST_MOUNT      the reader's folder as a path (not a drive letter)
//   CARVEX_TEST_RECORDING  the simulated reader's recording of what it was asked
//   CARVEX_TEST_SCRATCH    an empty folder on a fixed disk
// and `tst_windows.exe --write-cartridge FILE` writes the cartridge image the reader serves.

#include "harness.h"

#include "device/link.h"
#include "device/platform_win32.h"
#include "drivers/dumpjob.h"
#include "drivers/sfc/mappers.h"
#include "sim/recording.h"
#include "sim/testroms.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A Super Famicom LoROM cartridge of 4 MiB: its chunks lie in both halves of the bus, and the
// board's register must be set for the upper 2 MiB.
constexpr std::size_t kCartridgeSize = 4u << 20;
const char *const kIdentity = "GEN_PCB02_FW310";

const std::vector<std::uint8_t> &cartridge()
{
    static const std::vector<std::uint8_t> image = sim::testrom::sfc_image(sim::Board::SfcLoRom, kCartridgeSize);
    return image;
}

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(h, &entry));
    ::FindClose(h);
    return names;
}

std::vector<sim::Event> recordedEvents()
{
    std::vector<sim::Event> events;
    std::istringstream lines(readAll(env("CARVEX_TEST_RECORDING")));
    std::string line;
    sim::Event e;
    while (std::getline(lines, line))
        if (sim::parse_event(line, e))
            events.push_back(e);
    return events;
}

// The Super Famicom bus as the reader takes it: a register write, and a read at a bus address
// (select the bus half, then read the data window at the address within it).
CommandSector sfcWrite(const BusWrite &w) { return CommandSector(cmd::kSfcWrite).le(3, w.address, 3).u8(7, w.value); }
bool sfcRead(DeviceIo &io, std::uint32_t bus, std::uint8_t *dst, std::size_t length)
{
    return io.command(CommandSector(cmd::kSfcBusHalf).u8(3, (bus >> 23) & 1)) && io.read(bus & 0x7FFFFF, dst, length);
}
const ConsoleBus kSfcBus{sfcWrite, sfcRead};

// Puts the reader in Super Famicom mode with the lower bus half in view: the data window then
// shows the cartridge's first chunk at offset 0.
bool showFirstChunk(DeviceLink &link)
{
    CommandSector start(cmd::start(kConsoleSfc));
    CommandSector half(cmd::kSfcBusHalf);
    return link.sendCommands(start.data(), kSectorSize) && link.sendCommands(half.data(), kSectorSize);
}

// --- the system calls, watched ---
//
// The backend's calls go through these: each notes its arguments and passes the call on to the
// system, unless a failure is set for it.

struct Seen {
    struct Read {
        std::uint64_t position;
        DWORD length;
        std::uintptr_t memory;
    };
    std::vector<DWORD> openFlags;
    std::vector<std::wstring> openPaths;
    std::vector<Read> reads;
    std::vector<std::string> order; // "write", "flush", "close", "move"
    std::vector<DWORD> moveFlags;
    std::vector<std::wstring> moveFrom, moveTo;
    DWORD sector = 0;                   // non-zero: the sector size the volume claims
    std::map<std::string, DWORD> fails; // call name -> the Win32 error it fails with
};
Seen seen;

bool failing(const char *call)
{
    auto it = seen.fails.find(call);
    if (it == seen.fails.end())
        return false;
    ::SetLastError(it->second);
    return true;
}

HANDLE WINAPI watchedCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE model)
{
    seen.openPaths.push_back(path);
    seen.openFlags.push_back(flags);
    if (failing("create"))
        return INVALID_HANDLE_VALUE;
    return ::CreateFileW(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI watchedRead(HANDLE h, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED at)
{
    const std::uint64_t position = at ? (std::uint64_t(at->OffsetHigh) << 32 | at->Offset) : ~0ull;
    seen.reads.push_back({position, length, reinterpret_cast<std::uintptr_t>(buffer)});
    if (failing("read"))
        return FALSE;
    return ::ReadFile(h, buffer, length, done, at);
}
BOOL WINAPI watchedWrite(HANDLE h, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED at)
{
    seen.order.push_back("write");
    if (failing("write"))
        return FALSE;
    return ::WriteFile(h, buffer, length, done, at);
}
BOOL WINAPI watchedFlush(HANDLE h)
{
    seen.order.push_back("flush");
    if (failing("flush"))
        return FALSE;
    return ::FlushFileBuffers(h);
}
BOOL WINAPI watchedClose(HANDLE h)
{
    seen.order.push_back("close");
    return ::CloseHandle(h);
}
BOOL WINAPI watchedMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    seen.order.push_back("move");
    seen.moveFrom.push_back(from);
    seen.moveTo.push_back(to);
    seen.moveFlags.push_back(flags);
    if (failing("move"))
        return FALSE;
    return ::MoveFileExW(from, to, flags);
}
BOOL WINAPI watchedFreeSpace(LPCWSTR root, LPDWORD perCluster, LPDWORD perSector, LPDWORD free, LPDWORD total)
{
    const BOOL ok = ::GetDiskFreeSpaceW(root, perCluster, perSector, free, total);
    if (ok && seen.sector)
        *perSector = seen.sector;
    return ok;
}

platform::Win32Config watchedConfig()
{
    seen = Seen();
    platform::Win32Config config;
    config.calls.createFile = watchedCreate;
    config.calls.readFile = watchedRead;
    config.calls.writeFile = watchedWrite;
    config.calls.flushFileBuffers = watchedFlush;
    config.calls.closeHandle = watchedClose;
    config.calls.moveFile = watchedMove;
    config.calls.getDiskFreeSpace = watchedFreeSpace;
    return config;
}

// A computer with these drives, for the order of discovery.
std::map<wchar_t, UINT> fakeDrives;
DWORD WINAPI fakeLogicalDrives()
{
    DWORD mask = 0;
    for (const auto &d : fakeDrives)
        mask |= 1u << (d.first - L'A');
    return mask;
}
UINT WINAPI fakeDriveType(LPCWSTR root)
{
    auto it = fakeDrives.find(root[0]);
    return it == fakeDrives.end() ? DRIVE_NO_ROOT_DIR : it->second;
}
BOOL WINAPI fakeVolumeInformation(LPCWSTR root, LPWSTR label, DWORD size, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD)
{
    if (size < 8)
        return FALSE;
    label[0] = L'V';
    label[1] = root[0];
    label[2] = 0;
    return TRUE;
}

std::string reader() { return env("CARVEX_TEST_READER") + "\\"; }

} // namespace

// --- discovery ---

TEST_CASE(discovery_finds_the_reader_on_its_removable_letter_and_skips_the_others)
{
    const std::string letter = env("CARVEX_TEST_READER");
    REQUIRE(!letter.empty() && !env("CARVEX_TEST_EMPTY").empty() && !env("CARVEX_TEST_FIXED").empty());

    // The fixed drive holds an identity file too, and comes first in letter order: only a scan
    // that examines removable drives alone passes it by.
    platform::Win32Platform backend;
    const std::vector<platform::Volume> volumes = backend.volumes();
    std::vector<std::string> roots;
    for (const platform::Volume &v : volumes)
        roots.push_back(v.root);
    const auto has = [&](const std::string &root) { return std::find(roots.begin(), roots.end(), root) != roots.end(); };
    CHECK(has(reader()));
    CHECK(has(env("CARVEX_TEST_EMPTY") + "\\"));
    CHECK(!has(env("CARVEX_TEST_FIXED") + "\\"));
    CHECK(!has("C:\\"));
    for (const platform::Volume &v : volumes)
        CHECK_ROW(v.removable && v.labelKnown, v.root);

    DeviceLink link(&backend);
    const LinkResult found = link.find();
    CHECK_ROW(found.ok(), found.text());
    CHECK(link.info().root == reader());
    CHECK(link.info().identityText() == kIdentity);

    // A reader the user names: a drive letter with or without its separator, or its folder.
    for (const std::string &named : {letter, reader(), env("CARVEX_TEST_MOUNT")}) {
        DeviceLink byName(&backend);
        byName.useFolders({named});
        const LinkResult r = byName.find();
        CHECK_ROW(r.ok() && byName.info().identityText() == kIdentity, named + ": " + r.text());
    }
    // Folders named in CARVEX_DEVICE, separated by ';', are the only candidates, in their order.
    ::_putenv_s("CARVEX_DEVICE", (env("CARVEX_TEST_EMPTY") + ";;" + env("CARVEX_TEST_MOUNT")).c_str());
    std::vector<std::string> named;
    for (const platform::Volume &v : backend.volumes())
        named.push_back(v.root);
    CHECK((named == std::vector<std::string>{env("CARVEX_TEST_EMPTY"), env("CARVEX_TEST_MOUNT")}));
    DeviceLink fromEnvironment(&backend);
    CHECK(fromEnvironment.find().ok() && fromEnvironment.info().root == env("CARVEX_TEST_MOUNT"));
    ::_putenv_s("CARVEX_DEVICE", "");
    CHECK(std::getenv("CARVEX_DEVICE") == nullptr);

    DeviceLink nowhere(&backend);
    nowhere.useFolders({env("CARVEX_TEST_EMPTY")});
    CHECK(nowhere.find().kind == LinkError::Absent);
}

TEST_CASE(removable_drives_come_first_in_letter_order)
{
    // C: and D: are the computer's own disks, F: an optical drive, Z: a network share.
    fakeDrives = {{L'C', DRIVE_FIXED}, {L'D', DRIVE_FIXED}, {L'E', DRIVE_REMOVABLE}, {L'F', DRIVE_CDROM},
                  {L'H', DRIVE_REMOVABLE}, {L'G', DRIVE_RAMDISK}, {L'Z', DRIVE_REMOTE}, {L'B', DRIVE_REMOVABLE}};
    platform::Win32Config config;
    config.calls.getLogicalDrives = fakeLogicalDrives;
    config.calls.getDriveType = fakeDriveType;
    config.calls.getVolumeInformation = fakeVolumeInformation;
    platform::Win32Platform backend(config);
    std::vector<std::string> roots, labels;
    for (const platform::Volume &v : backend.volumes()) {
        roots.push_back(v.root);
        labels.push_back(v.label);
    }
    CHECK((roots == std::vector<std::string>{"B:\\", "E:\\", "H:\\"}));
    CHECK((labels == std::vector<std::string>{"VB", "VE", "VH"}));

    platform::Volume v;
    CHECK(backend.describe("e:", v) && v.removable && v.label == "VE");
    CHECK(backend.describe("D:\\", v) && !v.removable);
    CHECK(!backend.describe("K:\\", v));
}

// --- commands and reads ---

TEST_CASE(command_sectors_reach_the_reader)
{
    platform::Win32Platform backend;
    DeviceLink link(&backend);
    link.useFolders({reader()});
    REQUIRE(link.find().ok());
    const std::size_t before = recordedEvents().size();

    CommandSector two[2] = {CommandSector(cmd::start(kConsoleSfc)), CommandSector(cmd::kSfcWrite)};
    two[1].le(3, 0x123456, 3).u8(7, 0xA5);
    std::vector<std::uint8_t> sectors(2 * kSectorSize);
    std::copy(two[0].bytes.begin(), two[0].bytes.end(), sectors.begin());
    std::copy(two[1].bytes.begin(), two[1].bytes.end(), sectors.begin() + kSectorSize);
    for (const auto &sent : {std::vector<std::uint8_t>(sectors.begin(), sectors.begin() + kSectorSize), sectors}) {
        std::vector<std::uint8_t> copy = sent;
        const LinkResult r = link.sendCommands(copy.data(), copy.size());
        CHECK_ROW(r.ok() && r.bytes == copy.size(), r.text());
    }

    // The reader took each sector as stamped: 'Z', the command word, the parameters, the CRC.
    const std::vector<sim::Event> events = recordedEvents();
    REQUIRE(events.size() == before + 3);
    const CommandSector *expected[] = {&two[0], &two[0], &two[1]};
    for (int i = 0; i < 3; ++i) {
        const sim::Event &e = events[before + std::size_t(i)];
        const std::string row = "sector " + std::to_string(i);
        CHECK_ROW(e.kind == sim::Event::Command && e.sector.bytes[0] == 'Z', row);
        CHECK_ROW(e.word() == expected[i]->word(), row);
        CHECK_ROW(std::equal(e.sector.bytes.begin() + 1, e.sector.bytes.begin() + 510, expected[i]->bytes.begin() + 1), row);
        CHECK_ROW(crc16_xmodem(e.sector.bytes.data(), 510) == (e.sector.bytes[510] << 8 | e.sector.bytes[511]), row);
    }
}

TEST_CASE(direct_reads_return_the_cartridge_bytes)
{
    platform::Win32Platform backend;
    DeviceLink link(&backend);
    link.useFolders({reader()});
    REQUIRE(link.find().ok());
    REQUIRE(showFirstChunk(link));

    struct Row {
        std::uint32_t offset, length;
    };
    const Row rows[] = {
        {0, 0x8000},     // a whole chunk, aligned everywhere
        {0x400, 0x400},  // one 1 KiB block
        {0x1234, 7},     // a few bytes inside a block
        {0x3FE, 4},      // a few bytes across two blocks
        {0x7C01, 0x3FF}, // to the end of the chunk, off a block boundary
        {0x801, 0x1801}, // more than a block, off a boundary at both ends
    };
    const std::vector<std::uint8_t> &rom = cartridge();
    for (const Row &row : rows) {
        std::vector<std::uint8_t> got(row.length + 1, 0xEE);
        const LinkResult r = link.readWindow(row.offset, got.data(), row.length);
        const std::string name = std::to_string(row.offset) + "+" + std::to_string(row.length);
        CHECK_ROW(r.ok() && r.bytes == row.length, name + ": " + r.text());
        CHECK_ROW(std::equal(got.begin(), got.begin() + row.length, rom.begin() + row.offset), name);
        CHECK_ROW(got[row.length] == 0xEE, name); // nothing past what was asked
    }
    // Every read the reader saw starts on a 1 KiB boundary.
    for (const sim::Event &e : recordedEvents())
        if (e.kind == sim::Event::Read)
            CHECK_ROW(e.offset % 1024 == 0, std::to_string(e.offset));

    // The identity record, and what the system says of a file that is not there or not a file.
    std::uint8_t identity[16] = {};
    CHECK(link.readUnbuffered(reader() + kIdentityFile, identity, 16, kIdentityOffset).ok());
    CHECK(std::string(reinterpret_cast<char *>(identity)) == kIdentity);
    const LinkResult missing = link.readUnbuffered(reader() + "NOTHERE.BIN", identity, 16, 0);
    CHECK_ROW(missing.kind == LinkError::Absent && missing.error == ENOENT && !missing.message.empty(), missing.text());
    CHECK(link.readUnbuffered(env("CARVEX_TEST_SCRATCH"), identity, 16, 0).kind == LinkError::NotAFile);
}

TEST_CASE(a_dump_by_its_chunk_plan_gives_the_image_bit_for_bit)
{
    DeviceLink &link = default_device_link();
    link.useFolders({reader()});
    REQUIRE(link.find().ok());
    const SfcMapperInfo *lorom = sfc_mapper(SfcMapper::LoRom, kCartridgeSize);
    REQUIRE(lorom && lorom->plan);

    DumpJob job(int(kCartridgeSize), 0x8000, [](int, int) {}, [] { return false; });
    REQUIRE(job.command(CommandSector(cmd::start(kConsoleSfc))));
    DumpSettings settings;
    settings.romSize = settings.end = std::uint32_t(kCartridgeSize);
    const bool done = read_planned(job, kSfcBus, lorom->plan, settings);
    CHECK(done && !job.failed());
    const std::vector<std::uint8_t> &rom = cartridge();
    std::size_t firstWrong = 0;
    while (firstWrong < rom.size() && job.image()[firstWrong] == rom[firstWrong])
        ++firstWrong;
    CHECK_ROW(firstWrong == rom.size(), "first wrong byte at " + std::to_string(firstWrong));
    link.useVolumes();
}

// --- saves ---

namespace {
int runSelf(const std::wstring &args);
std::wstring wide(const std::string &s);

// Exit code of --killed-save: the save was ended in its flush.
constexpr int kKilled = 9;
BOOL WINAPI dieInFlush(HANDLE)
{
    ::TerminateProcess(::GetCurrentProcess(), kKilled); // no destructor runs, nothing is cleaned
    return FALSE;
}
// Saves `path` and is killed while the temporary is flushed.
int killedSave(const std::string &path)
{
    platform::Win32Config config;
    config.calls.flushFileBuffers = dieInFlush;
    platform::Win32Platform backend(config);
    const std::string bytes(4000, 'k');
    backend.replaceFile(path, bytes.data(), bytes.size());
    return 1;
}
} // namespace

TEST_CASE(saves_replace_the_file_whole_or_leave_the_earlier_one)
{
    const std::string folder = env("CARVEX_TEST_SCRATCH");
    REQUIRE(!folder.empty());
    const std::string path = folder + "\\dump.sfc";
    const std::string earlier(3000, 'e');
    const std::string later(5000, 'L');

    // Through the system's backend, as every saved file goes.
    LinkResult r = save_file(path, later.data(), later.size());
    CHECK_ROW(r.ok(), r.text());
    CHECK(readAll(path) == later);
    REQUIRE(writeAll(path, earlier));
    r = save_file(path, later.data(), later.size());
    CHECK_ROW(r.ok() && readAll(path) == later, r.text());
    CHECK(filesIn(folder) == std::vector<std::string>{"dump.sfc"});
    CHECK(save_file(folder, later.data(), later.size()).kind == LinkError::NotAFile);

    // A save that fails at any step leaves the earlier file as it was, and nothing beside it.
    struct Row {
        const char *call;
        DWORD error;
        LinkError kind;
    };
    const Row rows[] = {
        {"create", ERROR_ACCESS_DENIED, LinkError::NotPermitted},
        {"write", ERROR_DISK_FULL, LinkError::NoSpace},
        {"flush", ERROR_WRITE_FAULT, LinkError::WriteError},
        {"move", ERROR_SHARING_VIOLATION, LinkError::NotPermitted},
    };
    for (const Row &row : rows) {
        REQUIRE(writeAll(path, earlier));
        platform::Win32Platform backend(watchedConfig());
        seen.fails[row.call] = row.error;
        const LinkResult failed = write_failure(backend.replaceFile(path, later.data(), later.size()));
        CHECK_ROW(failed.kind == row.kind, row.call + (": " + failed.text()));
        CHECK_ROW(!failed.message.empty(), row.call);
        CHECK_ROW(readAll(path) == earlier, row.call);
        CHECK_ROW(filesIn(folder) == std::vector<std::string>{"dump.sfc"}, row.call);
    }

    // The temporary of a save killed in its flush: while a process holds it open (as a live
    // save holds its own, without sharing it) the next save leaves it; once it is not held, the
    // next save removes it. A file of the user's named like our temporaries stays throughout.
    REQUIRE(runSelf(L"--killed-save " + wide(path)) == kKilled);
    std::string stale;
    for (const std::string &name : filesIn(folder))
        if (name != "dump.sfc")
            stale = folder + "\\" + name;
    REQUIRE(!stale.empty());
    const std::string users = folder + "\\.carvex-0123456789abcdef.part";
    REQUIRE(writeAll(users, "the user's own"));
    HANDLE held = ::CreateFileA(stale.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    CHECK(save_file(path, later.data(), later.size()).ok());
    CHECK(filesIn(folder).size() == 3);
    ::CloseHandle(held);
    CHECK(save_file(path, later.data(), later.size()).ok());
    std::vector<std::string> left = filesIn(folder);
    std::sort(left.begin(), left.end());
    CHECK((left == std::vector<std::string>{".carvex-0123456789abcdef.part", "dump.sfc"}));
    CHECK(readAll(users) == "the user's own");
    ::DeleteFileA(users.c_str());
    ::DeleteFileA(path.c_str());
}

TEST_CASE(a_folder_is_tried_before_the_first_read)
{
    const std::string folder = env("CARVEX_TEST_SCRATCH");
    REQUIRE(writeAll(folder + "\\file", "f"));
    struct Row {
        std::string dir, name;
        LinkError kind;
        int error;
    };
    const Row rows[] = {
        {folder, "dump.sfc", LinkError::None, 0},
        {folder.substr(0, 2), "dump.sfc", LinkError::None, 0}, // a drive letter alone
        {folder, std::string(300, 'n'), LinkError::WriteError, ENAMETOOLONG},
        {folder, "what?.sfc", LinkError::WriteError, EINVAL},
        {folder + "\\missing", "dump.sfc", LinkError::Absent, ENOENT},
        {folder + "\\file", "dump.sfc", LinkError::Absent, ENOTDIR},
    };
    for (const Row &row : rows) {
        const LinkResult r = try_save_in(row.dir, {row.name});
        CHECK_ROW(r.kind == row.kind && r.error == row.error, row.dir + " " + row.name.substr(0, 12) + ": " + r.text());
    }
    CHECK(filesIn(folder) == std::vector<std::string>{"file"}); // nothing left behind
    ::DeleteFileA((folder + "\\file").c_str());
}

// --- the system calls' arguments ---

TEST_CASE(reads_bypass_the_cache_with_sector_aligned_calls)
{
    // Wine reads fresh bytes whatever the flags; on Windows only FILE_FLAG_NO_BUFFERING keeps
    // the cache from answering for the reader, and then every read must be sector-aligned in
    // position, length and memory, or the system refuses it.
    const std::vector<std::uint8_t> &rom = cartridge();
    for (const DWORD sector : {DWORD(0), DWORD(512), DWORD(4096)}) {
        platform::Win32Platform backend(watchedConfig());
        seen.sector = sector;
        const DWORD unit = sector ? sector : 512;
        DeviceLink link(&backend);
        link.useFolders({reader()});
        REQUIRE(link.find().ok());
        REQUIRE(showFirstChunk(link));
        std::vector<std::uint8_t> chunk(0x8000 + 1);
        const std::string row = "sector " + std::to_string(sector);
        // A 1 KiB-aligned read into memory that is not sector-aligned, a small one, and a chunk.
        CHECK_ROW(link.readWindow(0x400, chunk.data() + 1, 0x800).ok(), row);
        CHECK_ROW(std::equal(chunk.begin() + 1, chunk.begin() + 1 + 0x800, rom.begin() + 0x400), row);
        CHECK_ROW(link.readWindow(0x1C05, chunk.data(), 3).ok(), row);
        CHECK_ROW(std::equal(chunk.begin(), chunk.begin() + 3, rom.begin() + 0x1C05), row);
        CHECK_ROW(link.readWindow(0, chunk.data(), 0x8000).ok(), row);
        CHECK_ROW(std::equal(chunk.begin(), chunk.begin() + 0x8000, rom.begin()), row);

        std::size_t opens = 0;
        for (std::size_t i = 0; i < seen.openPaths.size(); ++i) {
            if (seen.openPaths[i].find(L"DUMP.ROM") == std::wstring::npos)
                continue;
            ++opens;
            CHECK_ROW(seen.openFlags[i] & FILE_FLAG_NO_BUFFERING, row);
        }
        CHECK_ROW(opens >= 3, row);
        CHECK_ROW(!seen.reads.empty(), row);
        for (const Seen::Read &r : seen.reads) {
            const std::string at = row + " read at " + std::to_string(r.position) + "+" + std::to_string(r.length);
            CHECK_ROW(r.position % unit == 0 && r.length % unit == 0 && r.memory % unit == 0, at);
        }
    }
}

TEST_CASE(writes_go_through_and_are_flushed_before_they_count)
{
    platform::Win32Platform backend(watchedConfig());
    DeviceLink link(&backend);
    link.useFolders({reader()});
    REQUIRE(link.find().ok());
    seen = Seen();
    CommandSector start(cmd::start(kConsoleSfc));
    REQUIRE(link.sendCommands(start.data(), kSectorSize).ok());
    REQUIRE(!seen.openFlags.empty());
    CHECK(seen.openFlags.back() & FILE_FLAG_WRITE_THROUGH);
    CHECK((seen.order == std::vector<std::string>{"write", "flush", "close"}));

    // Never into a folder, nor into a file that has another name (a second name of a user's file).
    CHECK(backend.writeFile(env("CARVEX_TEST_SCRATCH"), start.data(), kSectorSize).notAFile);
    const std::string user = env("CARVEX_TEST_SCRATCH") + "\\notes.txt";
    const std::string second = env("CARVEX_TEST_SCRATCH") + "\\CMD.CMD";
    REQUIRE(writeAll(user, "a user's own words"));
    REQUIRE(::CreateHardLinkA(second.c_str(), user.c_str(), nullptr));
    CHECK(backend.writeFile(second, start.data(), kSectorSize).notAFile);
    CHECK(readAll(user) == "a user's own words");
    ::DeleteFileA(second.c_str());
    ::DeleteFileA(user.c_str());

    // A command the reader's drive did not take is not sent.
    seen.fails["flush"] = ERROR_WRITE_FAULT;
    const LinkResult r = link.sendCommands(start.data(), kSectorSize);
    CHECK_ROW(r.kind == LinkError::WriteError && !r.message.empty(), r.text());

    // A save is written through and flushed before it is moved over the old file, in its folder.
    const std::string path = env("CARVEX_TEST_SCRATCH") + "\\save.bin";
    seen = Seen();
    const std::string bytes(1000, 's');
    const platform::IoResult saved = backend.replaceFile(path, bytes.data(), bytes.size());
    REQUIRE(saved.ok() && saved.bytes == bytes.size());
    REQUIRE(seen.moveFlags.size() == 1);
    CHECK(seen.moveFlags[0] == (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    CHECK(seen.openFlags.back() & FILE_FLAG_WRITE_THROUGH);
    CHECK((seen.order == std::vector<std::string>{"write", "flush", "close", "move"}));
    const std::wstring folder(seen.moveTo[0].substr(0, seen.moveTo[0].find_last_of(L"\\/")));
    CHECK(seen.moveFrom[0].compare(0, folder.size(), folder) == 0);
    ::DeleteFileA(path.c_str());
}

TEST_CASE(errors_keep_their_kind_and_the_system_message)
{
    // The kinds the Linux backend gives for the same events.
    struct Row {
        const char *call;
        DWORD error;
        bool reading;
        LinkError kind;
    };
    const Row rows[] = {
        {"create", ERROR_FILE_NOT_FOUND, true, LinkError::Absent},
        {"create", ERROR_NOT_READY, true, LinkError::Absent},
        {"create", ERROR_DEVICE_NOT_CONNECTED, true, LinkError::Absent},
        {"create", ERROR_ACCESS_DENIED, true, LinkError::NotPermitted},
        {"read", ERROR_CRC, true, LinkError::ReadError},
        {"read", ERROR_GEN_FAILURE, true, LinkError::ReadError},
        {"create", ERROR_WRITE_PROTECT, false, LinkError::NotPermitted},
        {"write", ERROR_HANDLE_DISK_FULL, false, LinkError::NoSpace},
        {"write", ERROR_FILE_TOO_LARGE, false, LinkError::NoSpace},
        {"write", ERROR_WRITE_FAULT, false, LinkError::WriteError},
    };
    for (const Row &row : rows) {
        platform::Win32Platform backend(watchedConfig());
        DeviceLink link(&backend);
        link.useFolders({reader()});
        REQUIRE(link.find().ok());
        seen.fails[row.call] = row.error;
        std::vector<std::uint8_t> buffer(0x400);
        const LinkResult r = row.reading ? link.readWindow(0, buffer.data(), buffer.size())
                                         : link.sendCommands(buffer.data(), kSectorSize);
        const std::string name = std::string(row.call) + " " + std::to_string(row.error) + ": " + r.text();
        CHECK_ROW(r.kind == row.kind, name);
        // The system's words, not the C library's (its code where it has no words for it).
        wchar_t text[512] = {};
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, row.error, 0, text, 512, nullptr);
        const std::string expected = text[0] ? std::string(text, text + 4) : "Windows error " + std::to_string(row.error);
        CHECK_ROW(r.message.compare(0, expected.size(), expected) == 0, name);
    }
}

// --- one operation at a time ---

namespace {

// Runs this program again with `args`; its exit code, or -1.
int runSelf(const std::wstring &args)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + args;
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    DWORD code = DWORD(-1);
    if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(pi.hProcess, &code);
    else
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return int(code);
}

std::wstring wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Exit codes of --try-reserve.
constexpr int kGotIt = 0, kBusy = 2, kFailed = 3;

int tryReserve(const std::string &root, bool dieHolding)
{
    DeviceLink link;
    link.useFolders({root});
    if (!link.find().ok())
        return kFailed;
    ReaderHold hold = link.reserve();
    if (hold.busy())
        return kBusy;
    if (!hold.held())
        return kFailed;
    if (dieHolding)
        ::TerminateProcess(::GetCurrentProcess(), kGotIt); // no destructor runs
    return kGotIt;
}

} // namespace

TEST_CASE(a_held_reader_is_busy_for_other_processes_until_released)
{
    DeviceLink link;
    link.useFolders({reader()});
    REQUIRE(link.find().ok());
    const std::wstring letterOnly = wide(env("CARVEX_TEST_READER"));
    {
        ReaderHold hold = link.reserve();
        REQUIRE(hold.held());
        CHECK(link.reserve().busy()); // another operation of this program
        CHECK(runSelf(L"--try-reserve " + wide(reader())) == kBusy);
        CHECK(runSelf(L"--try-reserve " + letterOnly) == kBusy); // another path to the same reader
    }
    CHECK(runSelf(L"--try-reserve " + wide(reader())) == kGotIt);
    // A process that ends holding the reader, however it ends, lets it go.
    CHECK(runSelf(L"--die-holding " + wide(reader())) == kGotIt);
    CHECK(link.reserve().held());
    // Nothing is left behind on the reader.
    CHECK(filesIn(env("CARVEX_TEST_READER")).size() == 3);
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-cartridge") {
        const std::vector<std::uint8_t> &rom = cartridge();
        return writeAll(argv[2], std::string(rom.begin(), rom.end())) ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--try-reserve")
        return tryReserve(argv[2], false);
    if (argc == 3 && std::string(argv[1]) == "--die-holding")
        return tryReserve(argv[2], true);
    if (argc == 3 && std::string(argv[1]) == "--killed-save")
        return killedSave(argv[2]);
    return harness::run(argc, argv);
}
