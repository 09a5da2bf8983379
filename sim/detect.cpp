// SPDX-License-Identifier: GPL-3.0-or-later
// Which board a ROM image came from, as far as the image tells: the Game Boy header names its
// memory bank controller, the Super Famicom header its map mode; MSX images are placed by size,
// and a large MSX image by the bank registers its code writes to.
#include "sim/reader.h"

#include <array>
#include <cstddef>

namespace sim {
namespace {

// --- Game Boy: the cartridge type byte at 0x0147 ---
struct GbTypeRow {
    std::uint8_t first, last;
    Board board;
};
constexpr GbTypeRow kGbTypes[] = {
    {0x00, 0x00, Board::GbRomOnly}, {0x01, 0x03, Board::GbMbc1}, {0x05, 0x06, Board::GbMbc2},
    {0x08, 0x09, Board::GbRomOnly}, {0x0B, 0x0D, Board::GbMmm01}, {0x0F, 0x13, Board::GbMbc3},
    {0x19, 0x1E, Board::GbMbc5},
};

// A 1 MiB MBC1 image with a second boot logo at 0x40104 holds four games of 256 KiB: it comes
// on the multicart board.
bool gbMulticart(const std::vector<std::uint8_t> &rom)
{
    constexpr std::size_t kSecondLogo = 0x40104;
    static const std::uint8_t logoStart[] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B};
    if (rom.size() != 0x100000)
        return false;
    for (std::size_t i = 0; i < sizeof logoStart; ++i)
        if (rom[kSecondLogo + i] != logoStart[i])
            return false;
    return true;
}

Board gbBoard(const std::vector<std::uint8_t> &rom)
{
    if (rom.size() > 0x147) {
        for (const GbTypeRow &row : kGbTypes)
            if (rom[0x147] >= row.first && rom[0x147] <= row.last)
                return row.board == Board::GbMbc1 && gbMulticart(rom) ? Board::GbMbc1Multicart : row.board;
    }
    return rom.size() <= 0x8000 ? Board::GbRomOnly : Board::GbMbc5;
}

// --- Super Famicom: the internal header that sits where the board maps bus 0x00FFC0 ---
struct SfcHeaderRow {
    std::size_t at;       // image offset of the header
    Board board;
    std::uint8_t mapMode; // map mode byte with the speed bit (0x10) cleared
};
constexpr SfcHeaderRow kSfcHeaders[] = {
    {0x007FC0, Board::SfcLoRom, 0x20},
    {0x00FFC0, Board::SfcHiRom, 0x21},
    {0x40FFC0, Board::SfcExHiRom, 0x25},
};

int sfcScore(const std::vector<std::uint8_t> &rom, const SfcHeaderRow &row)
{
    if (rom.size() < row.at + 0x40)
        return -1;
    const std::uint8_t *h = rom.data() + row.at;
    int score = 0;
    const unsigned complement = h[0x1C] | (h[0x1D] << 8);
    const unsigned checksum = h[0x1E] | (h[0x1F] << 8);
    if ((checksum ^ complement) == 0xFFFF)
        score += 4;
    if ((h[0x15] & 0xEF) == row.mapMode)
        score += 3;
    if (h[0x17] >= 0x07 && h[0x17] <= 0x0D)
        score += 1;
    int printable = 0;
    for (int i = 0; i < 21; ++i)
        printable += (h[i] >= 0x20 && h[i] < 0x7F);
    if (printable == 21)
        score += 1;
    return score;
}

Board sfcBoard(const std::vector<std::uint8_t> &rom)
{
    Board best = Board::SfcLoRom;
    int bestScore = -1;
    for (const SfcHeaderRow &row : kSfcHeaders) {
        const int score = sfcScore(rom, row);
        if (score > bestScore) {
            bestScore = score;
            best = row.board;
        }
    }
    // 48 Mbit LoROM cartridges come on the banked board.
    if (best == Board::SfcLoRom && rom.size() == 0x600000)
        return Board::SfcLoRom48Banked;
    return best;
}

// --- MSX: larger images are told apart by the registers their code stores to (LD (nnnn),A) ---
struct MsxVote {
    std::uint16_t address;
    std::array<Board, 3> boards;
    std::size_t count;
};
const MsxVote kMsxVotes[] = {
    {0x5000, {Board::MsxKonamiScc}, 1},
    {0x9000, {Board::MsxKonamiScc}, 1},
    {0xB000, {Board::MsxKonamiScc}, 1},
    {0x4000, {Board::MsxKonami}, 1},
    {0x8000, {Board::MsxKonami}, 1},
    {0xA000, {Board::MsxKonami}, 1},
    {0x6800, {Board::MsxAscii8}, 1},
    {0x7800, {Board::MsxAscii8}, 1},
    {0x6000, {Board::MsxKonami, Board::MsxAscii8, Board::MsxAscii16}, 3},
    {0x7000, {Board::MsxKonamiScc, Board::MsxAscii8, Board::MsxAscii16}, 3},
    {0x77FF, {Board::MsxAscii16}, 1},
};
constexpr Board kMsxCandidates[] = {Board::MsxKonamiScc, Board::MsxKonami, Board::MsxAscii8, Board::MsxAscii16};

Board msxBoard(const std::vector<std::uint8_t> &rom)
{
    if (rom.size() <= 0x10000)
        return Board::MsxPlain;
    std::array<int, 4> votes{};
    for (std::size_t i = 0; i + 2 < rom.size(); ++i) {
        if (rom[i] != 0x32)
            continue;
        const std::uint16_t address = std::uint16_t(rom[i + 1] | (rom[i + 2] << 8));
        for (const MsxVote &v : kMsxVotes) {
            if (v.address != address)
                continue;
            for (std::size_t b = 0; b < v.count; ++b)
                for (std::size_t c = 0; c < votes.size(); ++c)
                    if (kMsxCandidates[c] == v.boards[b])
                        ++votes[c];
        }
    }
    std::size_t best = 3; // ASCII 16 KiB when the code says nothing
    for (std::size_t c = 0; c < votes.size(); ++c)
        if (votes[c] > votes[best])
            best = c;
    return kMsxCandidates[best];
}

} // namespace

Cartridge make_cartridge(Console console, std::vector<std::uint8_t> rom)
{
    Cartridge cart;
    cart.console = console;
    if (console == Console::SuperFamicom && rom.size() % 0x8000 == 0x200)
        rom.erase(rom.begin(), rom.begin() + 0x200);
    switch (console) {
    case Console::MegaDrive: cart.board = Board::MdMirrored; break; // as most boards are
    case Console::GameBoyAdvance: cart.board = Board::Linear; break;
    case Console::MasterSystem: cart.board = Board::SegaMapper; break;
    case Console::Msx: cart.board = msxBoard(rom); break;
    case Console::SuperFamicom: cart.board = sfcBoard(rom); break;
    case Console::GameBoy: cart.board = gbBoard(rom); break;
    }
    cart.rom = std::move(rom);
    return cart;
}

} // namespace sim
