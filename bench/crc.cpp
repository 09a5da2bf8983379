// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-crc: how fast the client's CRC-32 (the one every saved image is reported with)
// runs over an image, against a plain pass that only reads the same memory, and how fast the
// hashes of a dump go when fed 32 KiB at a time as a dump feeds them: each on its own (CRC-32
// from zlib, MD5, SHA-1 and SHA-256 from the system's crypto library), the four together as the
// dump computes them, the four through the dump's stage (hashed on another thread, timed to the
// result), and the four as Qt's QCryptographicHash computed them before (for comparison). The
// passes go over the same buffer, alternately, so that they see the same caches and the same
// machine.
//
//   carvex-bench-crc MIB RUNS
//
// Prints one line per pass: "crc - VARIANT <run> <bytes> <seconds>", VARIANT one of crc32, read,
// md5, sha1, sha256, hashes (the four), qt-hashes and stage (the four through the dump's stage).

#include "drivers/digest.h"
#include "drivers/digeststage.h"
#include "drivers/frame.h"

#include <QCryptographicHash>
#include <zlib.h>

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
    // The four hashes, 32 KiB at a time, through our digest (kinds: which of them).
    auto digestPass = [&](unsigned kinds) {
        ImageDigest digest(kinds);
        for (std::size_t at = 0; at < size; at += 0x8000)
            digest.add(buffer.get() + at, std::min<std::size_t>(0x8000, size - at));
        return digest.result();
    };
    auto qtPass = [&] {
        QCryptographicHash md5(QCryptographicHash::Md5), sha1(QCryptographicHash::Sha1),
            sha256(QCryptographicHash::Sha256);
        std::uint32_t crc = 0;
        for (std::size_t at = 0; at < size; at += 0x8000) {
            const int n = int(std::min<std::size_t>(0x8000, size - at));
            const char *p = reinterpret_cast<const char *>(buffer.get() + at);
            crc = std::uint32_t(crc32_z(crc, buffer.get() + at, std::size_t(n)));
            md5.addData(p, n);
            sha1.addData(p, n);
            sha256.addData(p, n);
        }
        ImageHashes h;
        h.crc32 = crc;
        h.md5 = md5.result().toHex();
        h.sha1 = sha1.result().toHex();
        h.sha256 = sha256.result().toHex();
        return h;
    };
    for (long r = 1; r <= runs; ++r) {
        auto print = [&](const char *variant, double seconds) {
            std::printf("crc - %s %ld %zu %.6f\n", variant, r, size, seconds);
        };
        double t0 = now();
        const std::uint32_t crc = crc32(buffer.get(), size);
        double t1 = now();
        readPass(buffer.get(), size);
        double t2 = now();
        print("crc32", t1 - t0);
        print("read", t2 - t1);
        const struct {
            const char *variant;
            unsigned kinds;
        } alone[] = {{"md5", ImageDigest::Md5}, {"sha1", ImageDigest::Sha1}, {"sha256", ImageDigest::Sha256}};
        for (const auto &a : alone) {
            t0 = now();
            digestPass(a.kinds);
            print(a.variant, now() - t0);
        }
        t0 = now();
        const ImageHashes ours = digestPass(ImageDigest::All);
        t1 = now();
        const ImageHashes qt = qtPass();
        t2 = now();
        print("hashes", t1 - t0);
        print("qt-hashes", t2 - t1);
        // The same four handed to the dump's stage 32 KiB at a time, until its result: what the
        // hand-over to another thread adds.
        t0 = now();
        DigestStage stage;
        for (std::size_t at = 0; at < size; at += 0x8000)
            stage.add(buffer.get() + at, std::min<std::size_t>(0x8000, size - at));
        const ImageHashes staged = stage.result();
        print("stage", now() - t0);
        if (staged.sha256 != ours.sha256 || staged.crc32 != first) {
            std::fprintf(stderr, "carvex-bench-crc: the stage's hashes differ\n");
            return 1;
        }
        if (crc != first || ours.crc32 != first || qt.crc32 != first) {
            std::fprintf(stderr, "carvex-bench-crc: the CRC changed between passes\n");
            return 1;
        }
        if (ours.md5 != qt.md5 || ours.sha1 != qt.sha1 || ours.sha256 != qt.sha256) {
            std::fprintf(stderr, "carvex-bench-crc: the two ways of hashing disagree\n");
            return 1;
        }
    }
    return 0;
}
