// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-sim: the simulated reader as a drive. It mounts a FUSE file system that holds the
// reader's three files and answers them as the reader would, so that the program (or anything
// else) can be tried against a cartridge image without hardware.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include "sim/catalog.h"
#include "sim/reader.h"
#include "sim/recording.h"
#include "sim/testroms.h"

#include "device/link.h"

#include "carvex_version.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The defaults and limits quoted here are repeated by hand from Options, kIdentityMax, parseArgs
// and readImage, so a change in one place needs the other.
const char kUsage[] = R"(Usage: carvex-sim --console NAME --rom FILE [options] MOUNTPOINT
       carvex-sim --make-demo FILE
       carvex-sim --help | --version

Mounts a simulated cartridge reader on MOUNTPOINT (an empty directory). Its root holds the
reader's three files: V-DRIVER.DMP (the identity record at offset 0x8000), CMD.CMD (takes
command sectors) and DUMP.ROM (the data window, served from the ROM image as the cartridge's
mapper chip would show it). Reads bypass the page cache (direct I/O; O_DIRECT opens work),
unless --no-direct-io.

  --console NAME        md, sms, msx, sfc, gb or gba
  --rom FILE            the cartridge's ROM image (at most 64 MiB)
  --board NAME          the cartridge's board; without it the image's header or size decides.
                        md:  mirrored (the ROM repeats above itself; the default)
                             linear (nothing answers past the ROM)
                        gba: linear   sms: sega
                        msx: plain msx-dos2 konami-scc konami ascii8 ascii16 game-master2
                             ascii8-sram ascii16-sram r-type konami-mahjong2 fm-pac
                             super-load-runner synthesizer cross-blaim disk-rom
                             korean-80in1 korean-126in1
                        sfc: lorom hirom exhirom lorom-48m
                        gb:  rom-only mbc1 mbc2 mbc3 mbc5
  --past-end KIND       what the board shows where its address lines reach past the ROM:
                        board (what the board does: md linear 0xFF, gba the address pattern,
                        sfc the top chip again, every other board the ROM again; the default),
                        top-repeat (the upper chip of a 10/12/20/24/40/48 Mbit ROM again up to
                        the next power of two), mirror (the whole ROM again every power of two),
                        ff or 00 (nothing answers: 0xFF or 0x00), pattern (the bus keeps the
                        address: gba; 0xFF elsewhere)
  --identity TEXT       the identity record, at most 16 characters (default GEN_PCB02_FW310)
  --label TEXT          the volume label (default CARVEX). The program shows the name of the
                        mount point's directory as the label, so name the directory after it.
  --record FILE         write every accepted command sector and every data-window read to FILE,
                        in order, one per line: "C <512 bytes in hex>" or "R <offset> <length>";
                        a complete recording ends with the line "# end"
  --pull-out-after N    after N commands plus window reads the reader is pulled out: its files
                        vanish and reads and writes fail
  --read-delay-us N     every data-window read takes N microseconds longer (a slow reader)
  --no-direct-io        serve the files through the host's page cache, kept from one open
                        to the next as a disk's file system keeps it, and refuse O_DIRECT
                        opens (EINVAL) as some file systems do: the client then reads through
                        the cache, and must keep it from serving an earlier window
  --flaky RATE[,BYTES[,SEED]]
                        dirty contacts: each data-window read is hit with probability RATE
                        (0..1), and in a hit read each byte has one bit flipped with
                        probability BYTES (default 0.0001); SEED (default 1) makes a run repeat.
                        It holds from the mount on: identify's reads are hit as a dump's are
  --make-demo FILE      write the demo cartridge (a Game Boy MBC1 image of our own) and exit
  -f                    stay in the foreground (otherwise carvex-sim returns once mounted)
  -d                    foreground with FUSE debug output
  -o OPTIONS            more FUSE mount options
  --version             show the version and exit

Stop it with an ordinary unmount (fusermount3 -u MOUNTPOINT) or Ctrl-C in the foreground.

Example:
  mkdir -p /tmp/CARVEX
  carvex-sim --make-demo /tmp/demo.gb
  carvex-sim --console gb --rom /tmp/demo.gb /tmp/CARVEX
  CARVEX_DEVICE=/tmp/CARVEX carvex
  fusermount3 -u /tmp/CARVEX
)";

// Both limits are compared with std::string::size() in main, so they count bytes; a character
// outside ASCII uses up more than one in UTF-8.
constexpr std::size_t kLabelMax = 255;
constexpr std::size_t kIdentityMax = 16;
// Requests of up to 1 MiB each: a 32 KiB or 128 KiB window read is one request.
constexpr unsigned kMaxRequest = 1u << 20;

// What parseArgs collects. An empty string means the option was not given, and main then leaves
// the cartridge's own choice or reports what is missing.
struct Options {
    std::string console, rom, board, pastEnd, identity = "GEN_PCB02_FW310", label = "CARVEX", record, mountPoint, demo;
    // -1 means the reader is never pulled out; 0 is a real request, which is why main tests for >=
    // 0.
    long pullOutAfter = -1;
    long readDelayUs = 0;
    // A read rate of 0 leaves the dirty contacts off, whatever the byte rate and seed say.
    double flakyReadRate = 0, flakyByteRate = 0.0001;
    unsigned long long flakySeed = 1;
    bool foreground = false, debug = false, help = false, version = false;
    bool cached = false; // --no-direct-io
    std::vector<std::string> fuseOptions;
};

// --- the file system ---

sim::Reader *g_reader = nullptr;
// Null unless --record was given; recordLine then does nothing.
std::FILE *g_record = nullptr;
// Once set it stays set: it stops further lines and turns the exit status into 1.
bool g_recordFailed = false;
// Set once before mounting and reported as the access, modification and change time of the root
// and the files, so times do not change when a command is written.
struct timespec g_started;
bool g_cached = false; // --no-direct-io: the kernel caches what it reads, across opens

enum class Node { None, Root, Identity, Command, Window };

// Matches the whole path against the root and the three names. The comparison is exact and
// case-sensitive, and a deeper path such as "/a/b" fits no name and becomes Node::None.
Node nodeOf(const char *path)
{
    if (std::strcmp(path, "/") == 0)
        return Node::Root;
    if (path[0] != '/')
        return Node::None;
    const char *name = path + 1;
    if (std::strcmp(name, kIdentityFile) == 0)
        return Node::Identity;
    if (std::strcmp(name, kCommandFile) == 0)
        return Node::Command;
    if (std::strcmp(name, kWindowFile) == 0)
        return Node::Window;
    return Node::None;
}

// Asks the reader anew on each call, so a pulled-out reader shows at once in getattr, readdir and
// open. The identity file has a condition of its own, apart from the other two, and the root stays
// even when all files are gone.
bool present(Node node)
{
    switch (node) {
    case Node::Root: return true;
    case Node::Identity: return g_reader->identityFilePresent();
    case Node::Command:
    case Node::Window: return g_reader->filesPresent();
    case Node::None: return false;
    }
    return false;
}

void *fsInit(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    // Nothing may be cached: every read must reach the reader, and a file that vanishes
    // (pulled out) must vanish at once. With --no-direct-io the file contents are cached as a
    // disk's file system caches them: the kernel keeps what it read, even across opens.
    cfg->direct_io = g_cached ? 0 : 1;
    cfg->kernel_cache = g_cached ? 1 : 0;
    cfg->auto_cache = 0;
    // With zero timeouts the kernel keeps neither names nor attributes, and asks fsGetattr again
    // on the next lookup. A longer timeout would let a vanished file seem to exist for that time.
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->use_ino = 0;
    conn->max_read = kMaxRequest;  // must match the max_read mount option
    conn->max_write = kMaxRequest; // also lets the kernel send reads of up to this size
    // With this capability an open with O_TRUNC arrives as one call and openNode empties the
    // command file. Without it the kernel sends a separate truncate to size 0, which fsTruncate
    // handles with the same reader call.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC)
        conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    return nullptr;
}

// The presence test comes before any field is filled, so a missing or unknown file gives ENOENT.
// Sizes are asked from the reader on each call instead of being stored here.
int fsGetattr(const char *path, struct stat *st, struct fuse_file_info *)
{
    std::memset(st, 0, sizeof *st);
    const Node node = nodeOf(path);
    if (!present(node))
        return -ENOENT;
    // Everything belongs to the user running the simulator, so mode 0644 lets that user write the
    // command file.
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_atim = st->st_mtim = st->st_ctim = g_started;
    st->st_blksize = 512;
    switch (node) {
    // Returns from inside the case, so the link count of 2 is not overwritten by the 1 that the
    // plain files get below.
    case Node::Root:
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    case Node::Identity:
        st->st_mode = S_IFREG | 0444;
        st->st_size = off_t(g_reader->identityFileSize());
        break;
    case Node::Command:
        st->st_mode = S_IFREG | 0644;
        st->st_size = off_t(g_reader->commandFileSize());
        break;
    case Node::Window:
        st->st_mode = S_IFREG | 0444;
        st->st_size = off_t(g_reader->windowFileSize());
        break;
    // present() has already turned this node away; the case keeps the switch complete.
    case Node::None: return -ENOENT;
    }
    st->st_nlink = 1;
    // Rounds up to whole 512-byte blocks: 512 bytes take 1 block, 513 take 2.
    st->st_blocks = (st->st_size + 511) / 512;
    return 0;
}

// Each entry goes to filler with offset 0, which tells FUSE that the whole listing comes in one
// call, so the offset parameter can be ignored.
int fsReaddir(const char *path, void *buf, fuse_fill_dir_t filler, off_t, struct fuse_file_info *,
              enum fuse_readdir_flags)
{
    if (nodeOf(path) != Node::Root)
        return -ENOTDIR;
    filler(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    filler(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    const std::pair<Node, const char *> files[] = {
        {Node::Identity, kIdentityFile}, {Node::Command, kCommandFile}, {Node::Window, kWindowFile}};
    // Only files the reader shows now are listed, so the listing agrees with what fsGetattr
    // reports.
    for (const auto &f : files)
        if (present(f.first))
            filler(buf, f.second, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

// Shared by fsOpen and fsCreate. The order of the tests decides the error: a missing file gives
// ENOENT even when opened for writing, and only a file that is there can give EACCES.
int openNode(Node node, struct fuse_file_info *fi)
{
    if (node == Node::Root)
        return -EISDIR;
    if (!present(node))
        return -ENOENT;
    // O_WRONLY and O_RDWR both count as writing.
    const bool writing = (fi->flags & O_ACCMODE) != O_RDONLY;
    if (writing && node != Node::Command)
        return -EACCES;
    if (g_cached && (fi->flags & O_DIRECT))
        return -EINVAL; // a file system that takes no direct I/O
    // Done after all the refusals, so an open that fails leaves the command file as it was.
    if (node == Node::Command && (fi->flags & O_TRUNC))
        g_reader->truncateCommandFile();
    // The same choice as in fsInit, set for this one open: either each read comes to fsRead, or
    // the kernel may answer from pages it kept from an earlier open.
    fi->direct_io = g_cached ? 0 : 1;
    fi->keep_cache = g_cached ? 1 : 0;
    return 0;
}

int fsOpen(const char *path, struct fuse_file_info *fi) { return openNode(nodeOf(path), fi); }

// Reached when a program opens a name with O_CREAT and the kernel found no such file. No file is
// really made: a known name goes through openNode, which still gives ENOENT if the reader does not
// show it.
int fsCreate(const char *path, mode_t, struct fuse_file_info *fi)
{
    const Node node = nodeOf(path);
    if (node == Node::None)
        return -EROFS; // the reader holds its three files and takes no others
    // A created file starts empty, so the command file is truncated even if the caller did not
    // pass O_TRUNC.
    if (node == Node::Command)
        fi->flags |= O_TRUNC;
    return openNode(node, fi);
}

// Takes only size 0 and only on the command file. The presence test comes first, so after a
// pull-out the answer is ENOENT and not EACCES.
int fsTruncate(const char *path, off_t size, struct fuse_file_info *)
{
    const Node node = nodeOf(path);
    if (!present(node))
        return -ENOENT;
    if (node != Node::Command)
        return -EACCES;
    if (size != 0)
        return -EINVAL; // the command file is only ever replaced
    g_reader->truncateCommandFile();
    return 0;
}

// Does not test presence itself: a file opened before a pull-out can still be read from, and the
// reader's own result decides what the caller sees.
int fsRead(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *)
{
    if (offset < 0)
        return -EINVAL;
    long long got = -ENOENT;
    switch (nodeOf(path)) {
    case Node::Identity: got = g_reader->readIdentityFile(std::uint64_t(offset), buf, size); break;
    case Node::Command: got = g_reader->readCommandFile(std::uint64_t(offset), buf, size); break;
    case Node::Window: got = g_reader->readWindow(std::uint64_t(offset), buf, size); break;
    case Node::Root: return -EISDIR;
    case Node::None: return -ENOENT;
    }
    // FUSE expects a byte count or a negative errno. Requests are held to kMaxRequest, 1 MiB, so a
    // count fits in an int.
    return int(got);
}

// Only the command file takes data; offset and bytes go on to the reader unchanged, and its result
// is the answer.
int fsWrite(const char *path, const char *buf, size_t size, off_t offset, struct fuse_file_info *)
{
    if (offset < 0)
        return -EINVAL;
    const Node node = nodeOf(path);
    if (node != Node::Command)
        return node == Node::None ? -ENOENT : -EACCES;
    return int(g_reader->writeCommandFileAt(std::uint64_t(offset), buf, size));
}

// fsWrite has already handed the bytes to the reader, so nothing is left to flush. Reporting
// success lets a client that syncs after each command carry on.
int fsFsync(const char *, int, struct fuse_file_info *) { return 0; }

// The total covers the identity file, the window and one 512-byte sector. The free counts stay 0
// from the memset, so the volume looks full.
int fsStatfs(const char *, struct statvfs *st)
{
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 512;
    st->f_blocks = (sim::kIdentityFileSize + sim::kWindowFileSize + 512) / 512;
    st->f_namemax = 255;
    return 0;
}

fuse_operations makeOperations()
{
    // Value initialisation leaves the operations not named below null, which FUSE takes as not
    // implemented.
    fuse_operations ops{};
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readdir = fsReaddir;
    ops.open = fsOpen;
    ops.create = fsCreate;
    ops.truncate = fsTruncate;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.fsync = fsFsync;
    ops.statfs = fsStatfs;
    return ops;
}

// --- recording ---

void recordLine(const std::string &line)
{
    // After a failed write nothing more is added, not even the closing "# end" from main, so a
    // recording that broke off cannot pass for a complete one.
    if (!g_record || g_recordFailed)
        return;
    // Flushed after each line, so the file can be followed while the drive is mounted and keeps
    // its lines if the process is killed.
    if (std::fputs(line.c_str(), g_record) < 0 || std::fputc('\n', g_record) == EOF || std::fflush(g_record) != 0) {
        g_recordFailed = true;
        std::fprintf(stderr, "carvex-sim: writing the recording failed (%s); it is incomplete\n", std::strerror(errno));
    }
}

// --- the command line ---

bool takeValue(int argc, char **argv, int &i, std::string &out)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "carvex-sim: %s needs a value\n", argv[i]);
        return false;
    }
    // Moves the caller's index on, so the loop in parseArgs skips the value. The next argument is
    // taken whatever it looks like: "--label --rom" makes "--rom" the label.
    out = argv[++i];
    return true;
}

// Checks syntax and number ranges only; main checks console, board and past-end names. A repeated
// option overwrites the earlier value, except -o, which adds up. Parsing goes on after --help, so
// a later bad option still fails.
bool parseArgs(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string value;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--console") {
            if (!takeValue(argc, argv, i, o.console))
                return false;
        } else if (a == "--rom") {
            if (!takeValue(argc, argv, i, o.rom))
                return false;
        } else if (a == "--board") {
            if (!takeValue(argc, argv, i, o.board))
                return false;
        } else if (a == "--past-end") {
            if (!takeValue(argc, argv, i, o.pastEnd))
                return false;
        } else if (a == "--identity") {
            if (!takeValue(argc, argv, i, o.identity))
                return false;
        } else if (a == "--label") {
            if (!takeValue(argc, argv, i, o.label))
                return false;
        } else if (a == "--record") {
            if (!takeValue(argc, argv, i, o.record))
                return false;
        } else if (a == "--make-demo") {
            if (!takeValue(argc, argv, i, o.demo))
                return false;
        } else if (a == "--pull-out-after") {
            if (!takeValue(argc, argv, i, value))
                return false;
            char *end = nullptr;
            // strtol sets errno on overflow but does not clear it on success, so an old value
            // would look like an error.
            errno = 0;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The test on *end rejects trailing text: "12x" yields 12 but stops at the x. An empty
            // value would pass that test, as end then points at the terminator, so it is tested by
            // itself.
            if (value.empty() || *end || errno || n < 0) {
                std::fprintf(stderr, "carvex-sim: --pull-out-after needs a count of 0 or more, not \"%s\"\n", value.c_str());
                return false;
            }
            o.pullOutAfter = n;
        } else if (a == "--read-delay-us") {
            if (!takeValue(argc, argv, i, value))
                return false;
            char *end = nullptr;
            errno = 0;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The upper limit also keeps the value within unsigned, to which main converts it.
            if (value.empty() || *end || errno || n < 0 || n > 10000000) {
                std::fprintf(stderr, "carvex-sim: --read-delay-us needs 0 to 10000000 microseconds, not \"%s\"\n", value.c_str());
                return false;
            }
            o.readDelayUs = n;
        } else if (a == "--flaky") {
            if (!takeValue(argc, argv, i, value))
                return false;
            char *end = nullptr;
            errno = 0;
            // end walks through the value: "0.5,0.001,7" gives 0.5, stops at the comma, gives
            // 0.001, stops again and gives seed 7. With "0.5" alone the byte rate and seed keep
            // their defaults.
            o.flakyReadRate = std::strtod(value.c_str(), &end);
            if (*end == ',')
                o.flakyByteRate = std::strtod(end + 1, &end);
            if (*end == ',')
                o.flakySeed = std::strtoull(end + 1, &end, 10);
            // The ranges are tested as negated conditions so that "nan", which strtod accepts,
            // fails too. The byte rate must be above 0, so "0.5,,7" is refused: its empty middle
            // part reads as 0.
            if (value.empty() || *end || errno || !(o.flakyReadRate >= 0 && o.flakyReadRate <= 1) ||
                !(o.flakyByteRate > 0 && o.flakyByteRate <= 1)) {
                std::fprintf(stderr, "carvex-sim: --flaky needs RATE[,BYTES[,SEED]] with rates from 0 to 1, not \"%s\"\n",
                             value.c_str());
                return false;
            }
        } else if (a == "--no-direct-io") {
            o.cached = true;
        } else if (a == "-f") {
            o.foreground = true;
        } else if (a == "-d") {
            // Debug output goes to stderr, which is lost once the process goes into the
            // background.
            o.debug = o.foreground = true;
        } else if (a == "-o") {
            if (!takeValue(argc, argv, i, value))
                return false;
            o.fuseOptions.push_back(value);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "carvex-sim: unknown option %s (see --help)\n", a.c_str());
            return false;
        } else if (o.mountPoint.empty()) {
            o.mountPoint = a;
        } else {
            std::fprintf(stderr, "carvex-sim: one mount point only (%s)\n", a.c_str());
            return false;
        }
    }
    return true;
}

// Fills out in 64 KiB pieces. On failure out may hold part of the image, so callers must use it
// only after true.
bool readImage(const std::string &path, std::vector<std::uint8_t> &out)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "carvex-sim: cannot open the ROM image %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    out.clear();
    std::vector<std::uint8_t> chunk(1 << 16);
    std::size_t n;
    bool tooBig = false;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        // Tested before the piece is added, so out never grows past the window's size; an image of
        // exactly that size is accepted.
        if (out.size() + n > sim::kWindowFileSize) {
            tooBig = true;
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed || tooBig || out.empty()) {
        std::fprintf(stderr, "carvex-sim: %s: %s\n", path.c_str(),
                     failed ? "read error" : tooBig ? "larger than 64 MiB" : "empty file");
        return false;
    }
    return true;
}

// Writes the whole file under a temporary name and renames it into place, so that a failed
// write never leaves a partial image behind under the name asked for.
int makeDemo(const std::string &path)
{
    const std::vector<std::uint8_t> rom = sim::testrom::demo_cartridge();
    // The temporary file lies in the same directory as the target, since rename cannot cross file
    // systems.
    const std::string temp = path + ".part";
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(rom.data(), 1, rom.size(), f) == rom.size();
    // fflush hands the buffer to the kernel and fsync sends it to the disk, both before the
    // rename. ok stands last, so these steps run even after a short write, yet its failure is
    // kept.
    ok = f && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && ok;
    if (f && std::fclose(f) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "carvex-sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

// The label travels as the mount's source name; FUSE takes no commas or blanks there.
std::string fsName(const std::string &label)
{
    std::string out;
    // "My Game, v1" becomes "My_Game__v1". A comma left in would end the fsname option early and
    // start another. The cast is needed because isalnum must not be given a negative char.
    for (char c : label)
        out += (std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.') ? c : '_';
    return out.empty() ? "carvex-sim" : out;
}

} // namespace

// Exits with 2 for a wrong command line and with 1 when a file, the mount or the recording fails.
// The options are checked before the image is read, except board and past-end names, which apply
// to the finished cartridge.
int main(int argc, char **argv)
{
    Options o;
    if (!parseArgs(argc, argv, o))
        return 2;
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.version) {
        std::printf("carvex-sim %s\n", CARVEX_VERSION);
        return 0;
    }
    if (!o.demo.empty())
        return makeDemo(o.demo);

    // Has no value until parse_console succeeds; the branch below leaves main otherwise.
    sim::Console console;
    if (o.console.empty() || !sim::parse_console(o.console, console)) {
        std::fprintf(stderr, "carvex-sim: --console must be one of md, sms, msx, sfc, gb, gba (see --help)\n");
        return 2;
    }
    if (o.rom.empty() || o.mountPoint.empty()) {
        std::fprintf(stderr, "carvex-sim: needs --rom FILE and a MOUNTPOINT (see --help)\n");
        return 2;
    }
    if (o.identity.size() > kIdentityMax || o.label.size() > kLabelMax) {
        std::fprintf(stderr, "carvex-sim: the identity takes at most 16 characters, the label at most 255\n");
        return 2;
    }
    std::vector<std::uint8_t> rom;
    if (!readImage(o.rom, rom))
        return 1;
    sim::Cartridge cart = sim::make_cartridge(console, std::move(rom));
    if (!o.board.empty()) {
        sim::Board board;
        // board_console names one console for each board, but "linear" is offered for both md and
        // gba, so gba gets this exception.
        const bool linearHere = console == sim::Console::GameBoyAdvance && o.board == "linear";
        // The order matters: board is set only if parse_board succeeds, and board_console must not
        // see it before that.
        if (!sim::parse_board(o.board, board) || (!linearHere && sim::board_console(board) != console)) {
            std::fprintf(stderr, "carvex-sim: no board \"%s\" for %s (see --help)\n", o.board.c_str(), o.console.c_str());
            return 2;
        }
        cart.board = board;
    }
    // Without the option the cartridge keeps the setting make_cartridge gave it.
    if (!o.pastEnd.empty() && !sim::parse_past_end(o.pastEnd, cart.pastEnd)) {
        std::fprintf(stderr, "carvex-sim: --past-end takes board, top-repeat, mirror, ff, 00 or pattern, not \"%s\"\n",
                     o.pastEnd.c_str());
        return 2;
    }
    struct stat mp;
    if (::stat(o.mountPoint.c_str(), &mp) != 0 || !S_ISDIR(mp.st_mode)) {
        std::fprintf(stderr, "carvex-sim: the mount point %s is not a directory\n", o.mountPoint.c_str());
        return 1;
    }
    // The unmount at the end must find the same place, wherever the process stands by then.
    if (char *absolute = ::realpath(o.mountPoint.c_str(), nullptr)) {
        // realpath allocates the result itself when its second argument is null, so it is freed
        // here. If it fails, the path stays as typed.
        o.mountPoint = absolute;
        std::free(absolute);
    }

    // Lives in main's frame until the end, so g_reader stays valid for each callback, including
    // those during unmounting.
    sim::Reader reader(std::move(cart));
    reader.setIdentity(o.identity);
    reader.setLabel(o.label);
    reader.setKeepEvents(false);
    if (o.pullOutAfter >= 0 || o.readDelayUs > 0 || o.flakyReadRate > 0) {
        sim::Faults faults;
        faults.pullOutAfter = o.pullOutAfter;
        faults.readDelayUs = unsigned(o.readDelayUs);
        faults.flakyReadRate = o.flakyReadRate;
        faults.flakyByteRate = o.flakyByteRate;
        faults.flakySeed = o.flakySeed;
        reader.setFaults(faults);
    }
    if (!o.record.empty()) {
        // Opened before fuse_daemonize, which moves a background process to "/", so a relative
        // name is taken from the directory the user started in.
        g_record = std::fopen(o.record.c_str(), "w");
        if (!g_record) {
            std::fprintf(stderr, "carvex-sim: cannot write the recording %s: %s\n", o.record.c_str(), std::strerror(errno));
            return 1;
        }
        recordLine(sim::kRecordingHeader);
        // Captures nothing: recordLine finds the file through g_record, which must therefore be
        // set before the first event.
        reader.setEventSink([](const sim::Event &e) { recordLine(sim::format_event(e)); });
    }
    // These globals must be set before the loop starts, since fsInit reads g_cached and the
    // callbacks use g_reader without a null test.
    g_reader = &reader;
    g_cached = o.cached;
    ::clock_gettime(CLOCK_REALTIME, &g_started);

    std::vector<std::string> args = {argv[0], "-o",
                                     "fsname=" + fsName(o.label) + ",subtype=carvex-sim,max_read=" + std::to_string(kMaxRequest)};
    if (o.debug)
        args.push_back("-d");
    // The user's options follow the built-in ones, each with its own -o. One that changes max_read
    // would no longer match the value fsInit sets.
    for (const std::string &opt : o.fuseOptions) {
        args.push_back("-o");
        args.push_back(opt);
    }
    // Holds pointers into the strings of args, so args must not grow or change from here on.
    std::vector<char *> argp;
    for (std::string &s : args)
        argp.push_back(&s[0]);
    struct fuse_args fargs = FUSE_ARGS_INIT(int(argp.size()), argp.data());
    const fuse_operations ops = makeOperations();

    // Stays 1 unless the loop is reached and ends without an error, so each failed step of the
    // setup below needs no status of its own.
    int status = 1;
    struct fuse *fs = fuse_new(&fargs, &ops, sizeof ops, nullptr);
    if (fs) {
        if (fuse_mount(fs, o.mountPoint.c_str()) == 0) {
            struct fuse_session *se = fuse_get_session(fs);
            // fuse_loop serves one request at a time, so the callbacks share the reader and the
            // recording without a lock. Changing to the multithreaded loop would need one.
            if (fuse_set_signal_handlers(se) == 0) {
                // The loop ends with 0 on an unmount, with the signal's number on Ctrl-C or
                // kill (an ordinary stop too), and below 0 on an error.
                if (fuse_daemonize(o.foreground ? 1 : 0) == 0)
                    status = fuse_loop(fs) < 0 ? 1 : 0;
                // The teardown runs in reverse order of the setup: signal handlers, mount, then
                // the FUSE handle.
                fuse_remove_signal_handlers(se);
            }
            fuse_unmount(fs);
        } else {
            std::fprintf(stderr, "carvex-sim: cannot mount on %s\n", o.mountPoint.c_str());
        }
        fuse_destroy(fs);
    }
    fuse_opt_free_args(&fargs);
    if (g_record) {
        // Written after the loop has ended and the mount is gone, so no event can follow it. If
        // this last write fails, g_recordFailed is set in time for the test below.
        recordLine("# end");
        std::fclose(g_record);
        if (g_recordFailed)
            status = 1;
    }
    return status;
}
