// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-crc: how fast the client's CRC-32 (the one every saved image is reported with)
// runs over an image, against a plain pass that only reads the same memory, and how fast the
// four hashes of a dump (CRC-32, MD5, SHA-1, SHA-256) go when fed 32 KiB at a time as a dump
// feeds them. The passes go over the same buffer, alternately, so that they see the same caches
// and the same machine.
//
//   carvex-bench-crc MIB RUNS
//
// Prints one line per pass: "crc - crc32 <run> <bytes> <seconds>", "crc - read <run> ..." and
// "crc - hashes <run> ...".

#include "drivers/digest.h"
#include "drivers/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

double now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Reads every 64-bit word once; the sum leaves through a volatile so the pass cannot be dropped.
volatile std::uint64_t g_sink;
void readPass(const std::uint8_t *data, std::size_t length)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        sum += word;
    }
    g_sink = sum;
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

int main(int argc, char **argv)
{
    const long mib = argc == 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    const long runs = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (mib < 1 || mib > 1024 || runs < 1 || runs > 1000) {
        std::fprintf(stderr, "Usage: carvex-bench-crc MIB RUNS\n");
        return 2;
    }
    const std::size_t size = std::size_t(mib) << 20;
    void *p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) {
        std::fprintf(stderr, "carvex-bench-crc: no memory for %ld MiB\n", mib);
        return 1;
    }
    std::unique_ptr<std::uint8_t, FreeDeleter> buffer(static_cast<std::uint8_t *>(p));
    // Every byte written once, so that no pass pays for the first touch of a page.
    std::uint32_t x = 0x12345678;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        buffer.get()[i] = std::uint8_t(x >> 24);
    }
    std::uint32_t first = crc32(buffer.get(), size);
    for (long r = 1; r <= runs; ++r) {
        double t0 = now();
        const std::uint32_t crc = crc32(buffer.get(), size);
        double t1 = now();
        readPass(buffer.get(), size);
        double t2 = now();
        ImageDigest digest;
        for (std::size_t at = 0; at < size; at += 0x8000)
            digest.add(buffer.get() + at, std::min<std::size_t>(0x8000, size - at));
        const ImageHashes hashes = digest.result();
        double t3 = now();
        if (crc != first || hashes.crc32 != first) {
            std::fprintf(stderr, "carvex-bench-crc: the CRC changed between passes\n");
            return 1;
        }
        std::printf("crc - crc32 %ld %zu %.6f\n", r, size, t1 - t0);
        std::printf("crc - read %ld %zu %.6f\n", r, size, t2 - t1);
        std::printf("crc - hashes %ld %zu %.6f\n", r, size, t3 - t2);
    }
    return 0;
}
