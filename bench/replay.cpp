// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-replay: the floor of a dump or an identify run. It sends exactly the command
// sectors and makes exactly the window reads that the client made (as carvex-sim recorded
// them), through the same device link calls, and does nothing else: no image buffer, no CRC,
// no file, no threads. What it costs is what the reader and the link cost.
//
//   carvex-bench-replay compile RECORDING PLAN   a recording (text) to a plan (binary)
//   carvex-bench-replay play PLAN                sends and reads what the plan holds
//   carvex-bench-replay play PLAN --keep FILE [SIZE]
//                                                the same, and also does what the design of a dump
//                                                asks beyond the I/O: the reads land one after the
//                                                other in a zeroed image buffer of SIZE bytes (all
//                                                the plan reads when not given), which is saved to
//                                                FILE with the link's atomic save, then its CRC-32
//                                                is computed (printed as "crc <hex>"); reads past
//                                                SIZE are a second read, each compared with the
//                                                first where it lands
//   carvex-bench-replay sweep PLAN SIZE CHUNK    the plan's commands up to its first read, then
//                                                SIZE bytes of the window from that read's offset
//                                                in CHUNK-byte reads; prints "<bytes> <seconds>"
//
// The reader is found as the client finds it (CARVEX_DEVICE names the mount). The plan is
// compiled beforehand so that a timed run parses nothing. Exit status 0 when every command and
// every read went through whole, 1 when one did not, 2 for a usage error.

#include "device/link.h"
#include "sim/recording.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// One step of a plan, as it is stored: a command sector, or a window read.
struct Step {
    std::uint8_t kind; // 'C' or 'R'
    std::uint8_t pad[3];
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t sector[kSectorSize];
};
constexpr char kPlanMagic[8] = {'C', 'V', 'X', 'P', 'L', 'A', 'N', '1'};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Page-aligned, as a program that knows its reader reads into: every read goes straight in.
Buffer pageAligned(std::size_t size)
{
    void *p = nullptr;
    if (posix_memalign(&p, 4096, size ? size : 1) != 0)
        return nullptr;
    std::memset(p, 0, size);
    return Buffer(static_cast<std::uint8_t *>(p));
}

// The image buffer as a dump that knows its platform allocates it: aligned for direct reads,
// in huge pages where the kernel offers them, zeroed.
Buffer imageBuffer(std::size_t size)
{
    constexpr std::size_t kHuge = 2u << 20;
    const std::size_t alignment = size >= kHuge ? kHuge : 4096;
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= kHuge)
        ::madvise(p, size, MADV_HUGEPAGE);
#endif
    std::memset(p, 0, size);
    return Buffer(static_cast<std::uint8_t *>(p));
}

double now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int compile(const char *recording, const char *plan)
{
    std::ifstream in(recording);
    if (!in) {
        std::fprintf(stderr, "carvex-bench-replay: cannot read %s\n", recording);
        return 1;
    }
    std::vector<Step> steps;
    std::string line;
    bool complete = false;
    while (std::getline(in, line)) {
        if (line == "# end") {
            complete = true;
            continue;
        }
        sim::Event e;
        if (!sim::parse_event(line, e))
            continue; // comments and blank lines
        Step s{};
        if (e.kind == sim::Event::Command) {
            s.kind = 'C';
            std::memcpy(s.sector, e.sector.data(), kSectorSize);
        } else {
            s.kind = 'R';
            s.offset = e.offset;
            s.length = e.length;
        }
        steps.push_back(s);
    }
    if (!complete || steps.empty()) {
        std::fprintf(stderr, "carvex-bench-replay: %s is %s\n", recording,
                     steps.empty() ? "empty" : "incomplete (no \"# end\": was the reader unmounted?)");
        return 1;
    }
    const std::string temp = std::string(plan) + ".part";
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(kPlanMagic, sizeof kPlanMagic, 1, f) == 1 &&
              std::fwrite(steps.data(), sizeof(Step), steps.size(), f) == steps.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(temp.c_str(), plan) != 0) {
        std::fprintf(stderr, "carvex-bench-replay: cannot write %s: %s\n", plan, std::strerror(errno));
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

bool load(const char *plan, std::vector<Step> &steps)
{
    std::FILE *f = std::fopen(plan, "rb");
    if (!f) {
        std::fprintf(stderr, "carvex-bench-replay: cannot read %s\n", plan);
        return false;
    }
    char magic[sizeof kPlanMagic];
    bool ok = std::fread(magic, sizeof magic, 1, f) == 1 && std::memcmp(magic, kPlanMagic, sizeof magic) == 0;
    Step s;
    while (ok && std::fread(&s, sizeof s, 1, f) == 1)
        steps.push_back(s);
    ok = ok && !std::ferror(f) && !steps.empty();
    std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "carvex-bench-replay: %s is no plan\n", plan);
    return ok;
}

std::size_t largestRead(const std::vector<Step> &steps)
{
    std::size_t largest = 0;
    for (const Step &s : steps)
        if (s.kind == 'R' && s.length > largest)
            largest = s.length;
    return largest;
}

bool send(const Step &s)
{
    std::uint8_t sector[kSectorSize];
    std::memcpy(sector, s.sector, kSectorSize);
    return bool(default_device_link().sendCommands(sector, kSectorSize));
}

bool findReader()
{
    if (default_device_link().find())
        return true;
    std::fprintf(stderr, "carvex-bench-replay: no reader found (is CARVEX_DEVICE set?)\n");
    return false;
}

int play(const char *plan, const char *keep, std::size_t size = 0)
{
    std::vector<Step> steps;
    if (!load(plan, steps) || !findReader())
        return 1;
    std::size_t total = 0;
    for (const Step &s : steps)
        total += s.kind == 'R' ? s.length : 0;
    if (!size || size > total)
        size = total;
    Buffer buffer = keep ? imageBuffer(size) : pageAligned(largestRead(steps));
    Buffer again = pageAligned(largestRead(steps));
    if (!buffer || !again)
        return 1;
    std::size_t at = 0, differing = 0;
    for (const Step &s : steps) {
        bool ok = true;
        if (s.kind == 'C') {
            ok = send(s);
        } else if (!keep) {
            ok = bool(default_device_link().readWindow(s.offset, buffer.get(), s.length));
        } else if (at + s.length <= size) {
            ok = bool(default_device_link().readWindow(s.offset, buffer.get() + at, s.length));
            at += s.length;
        } else {
            // A second read: compared with the first where it lands.
            const std::size_t in = at % size;
            ok = bool(default_device_link().readWindow(s.offset, again.get(), s.length));
            differing += ok && in + s.length <= size && std::memcmp(again.get(), buffer.get() + in, s.length) != 0;
            at += s.length;
        }
        if (!ok) {
            std::fprintf(stderr, "carvex-bench-replay: the reader failed a %s\n", s.kind == 'C' ? "command" : "read");
            return 1;
        }
    }
    if (keep) {
        if (!save_file(keep, buffer.get(), size)) {
            std::fprintf(stderr, "carvex-bench-replay: cannot save %s\n", keep);
            return 1;
        }
        std::printf("crc %lx\n", crc32_z(0L, buffer.get(), size));
        if (differing)
            std::printf("differing %zu\n", differing);
    }
    return 0;
}

bool parseCount(const char *text, std::size_t &out)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *end || errno || n == 0 || n > (1ull << 32))
        return false;
    out = std::size_t(n);
    return true;
}

int sweep(const char *plan, const char *sizeText, const char *chunkText)
{
    std::size_t size = 0, chunk = 0;
    if (!parseCount(sizeText, size) || !parseCount(chunkText, chunk)) {
        std::fprintf(stderr, "carvex-bench-replay: sweep needs a size and a chunk in bytes\n");
        return 2;
    }
    std::vector<Step> steps;
    if (!load(plan, steps) || !findReader())
        return 1;
    Buffer buffer = pageAligned(chunk);
    if (!buffer)
        return 1;
    std::uint32_t from = 0;
    for (const Step &s : steps) {
        if (s.kind == 'R') {
            from = s.offset;
            break;
        }
        if (!send(s))
            return 1;
    }
    const double start = now();
    for (std::size_t done = 0; done < size; done += chunk) {
        const std::size_t n = std::min(chunk, size - done);
        if (!default_device_link().readWindow(std::uint32_t(from + done), buffer.get(), n)) {
            std::fprintf(stderr, "carvex-bench-replay: the reader failed a read at %zu\n", from + done);
            return 1;
        }
    }
    std::printf("%zu %.6f\n", size, now() - start);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--help" && argc == 2) {
        std::printf("Usage: carvex-bench-replay compile RECORDING PLAN | play PLAN [--keep FILE [SIZE]] | "
                    "sweep PLAN SIZE CHUNK\n");
        return 0;
    }
    if (mode == "compile" && argc == 4)
        return compile(argv[2], argv[3]);
    if (mode == "play" && argc == 3)
        return play(argv[2], nullptr);
    if (mode == "play" && argc == 5 && std::strcmp(argv[3], "--keep") == 0)
        return play(argv[2], argv[4]);
    std::size_t size = 0;
    if (mode == "play" && argc == 6 && std::strcmp(argv[3], "--keep") == 0 && parseCount(argv[5], size))
        return play(argv[2], argv[4], size);
    if (mode == "sweep" && argc == 5)
        return sweep(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "Usage: carvex-bench-replay compile RECORDING PLAN\n"
                         "       carvex-bench-replay play PLAN [--keep FILE [SIZE]]\n"
                         "       carvex-bench-replay sweep PLAN SIZE CHUNK\n");
    return 2;
}
