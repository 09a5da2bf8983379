// SPDX-License-Identifier: GPL-3.0-or-later
#include "temporary.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace platform {
namespace {

// Makes names for temporaries and recognises them later from the name and the folder alone, with
// no stored record. Recognition takes the random part out of a name, builds the whole name again
// and compares the two. The folder's bytes must therefore be identical both times, and a change to
// the format or the hash leaves older temporaries unrecognised.
constexpr char kPrefix[] = ".carvex-";
constexpr char kSuffix[] = ".part";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1, kSuffixLength = sizeof kSuffix - 1;
constexpr std::size_t kDigits = 16;

// The check: FNV-1a over the folder's path and the random part, its bits mixed down to 32.
std::uint32_t check(const void *folder, std::size_t folderBytes, std::uint32_t random)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    const auto *bytes = static_cast<const std::uint8_t *>(folder);
    for (std::size_t i = 0; i < folderBytes; ++i)
        add(bytes[i]);
    add(0);
    // Lowest byte first by shifting, so the result does not depend on the machine's byte order.
    for (int i = 0; i < 4; ++i)
        add(std::uint8_t(random >> (8 * i)));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return std::uint32_t(h);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string temporary_name(const void *folder, std::size_t folderBytes, std::uint32_t random)
{
    char name[64];
    // Zero padding keeps the length fixed at 8 + 16 + 5 = 29 characters: a random part of 0x1f is
    // written 0000001f.
    std::snprintf(name, sizeof name, "%s%08lx%08lx%s", kPrefix, (unsigned long)random,
                  (unsigned long)check(folder, folderBytes, random), kSuffix);
    return name;
}

std::string temporary_name(const void *folder, std::size_t folderBytes)
{
    static std::mt19937 generator{std::random_device{}()};
    static std::mutex mutex;
    std::uint32_t random;
    {
        // The generator's state is shared by all threads, so each draw is made under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        random = std::uint32_t(generator());
    }
    return temporary_name(folder, folderBytes, random);
}

bool is_temporary_name(const void *folder, std::size_t folderBytes, const std::string &name)
{
    // The length is tested first, which keeps the fixed offsets below inside the name.
    if (name.size() != kPrefixLength + kDigits + kSuffixLength || name.compare(0, kPrefixLength, kPrefix) != 0 ||
        name.compare(kPrefixLength + kDigits, kSuffixLength, kSuffix) != 0)
        return false;
    std::uint32_t random = 0;
    for (std::size_t i = 0; i < kDigits / 2; ++i) {
        const int v = hexValue(name[kPrefixLength + i]);
        if (v < 0)
            return false;
        random = random << 4 | std::uint32_t(v);
    }
    // Compared as this program writes it: lower-case digits only.
    return name == temporary_name(folder, folderBytes, random);
}

} // namespace platform
