// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-image: writes a cartridge image for the benchmark, made from nothing: the test
// pattern (every bank distinct) with the header the console's identify looks at, so that the
// simulated reader can serve it and a dump of it can be checked byte for byte.
//
//   carvex-bench-image CONSOLE BOARD SIZE FILE
//
// CONSOLE and BOARD are names as carvex-sim takes them (gba linear, sms sega, msx ascii16,
// sfc exhirom, gb mbc5, ...); SIZE is a byte count (K and M suffixes taken).

#include "sim/catalog.h"
#include "sim/testroms.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool parseSize(const char *text, std::size_t &out)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || errno)
        return false;
    std::size_t unit = 1;
    if (*end == 'K' || *end == 'k')
        unit = 1 << 10, ++end;
    else if (*end == 'M' || *end == 'm')
        unit = 1 << 20, ++end;
    if (*end || n == 0 || n > (64ull << 20) / unit)
        return false;
    out = std::size_t(n) * unit;
    return true;
}

std::vector<std::uint8_t> makeImage(sim::Console console, sim::Board board, std::size_t size)
{
    using namespace sim::testrom;
    switch (console) {
    case sim::Console::GameBoy:
        return gb_image(board, size, "CARVEX BENCH");
    case sim::Console::SuperFamicom:
        return sfc_image(board, size, "CARVEX BENCH");
    case sim::Console::GameBoyAdvance: {
        std::vector<std::uint8_t> rom = patterned(size, 0x6BA);
        put_gba_header(rom, "CARVEXBENCH", "ZCBE");
        return rom;
    }
    case sim::Console::Msx: {
        // The 'AB' header of a mapped cartridge sits at the start of its first bank.
        std::vector<std::uint8_t> rom = patterned(size, 0x35C);
        put_msx_header(rom, 0, 0x4010);
        return rom;
    }
    case sim::Console::MegaDrive:
    case sim::Console::MasterSystem:
        break;
    }
    return patterned(size, 0x3D);
}

// Whole file under a temporary name, then renamed: a failed write leaves nothing that looks good.
bool writeFile(const std::string &path, const std::vector<std::uint8_t> &data)
{
    const std::string temp = path + ".part";
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "Usage: carvex-bench-image CONSOLE BOARD SIZE FILE\n");
        return 2;
    }
    sim::Console console;
    sim::Board board;
    std::size_t size = 0;
    if (!sim::parse_console(argv[1], console) || !sim::parse_board(argv[2], board)) {
        std::fprintf(stderr, "carvex-bench-image: unknown console or board \"%s %s\"\n", argv[1], argv[2]);
        return 2;
    }
    if (!parseSize(argv[3], size)) {
        std::fprintf(stderr, "carvex-bench-image: \"%s\" is no size from 1 byte to 64M\n", argv[3]);
        return 2;
    }
    if (!writeFile(argv[4], makeImage(console, board, size))) {
        std::fprintf(stderr, "carvex-bench-image: cannot write %s: %s\n", argv[4], std::strerror(errno));
        return 1;
    }
    return 0;
}
