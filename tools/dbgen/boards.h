// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join from the drivers' mappers to the boards the simulated reader models: the cartridge a
// database key is read from is put on the board that its mapper names. The reader keeps its own
// words for boards (it is the independent model the tests trust); this table is the only place
// the two vocabularies meet, and both sides are enums: a board that does not exist does not
// compile, and a mapper without its row does not either.

#include "drivers/gb/gb.h"
#include "drivers/mapper.h"
#include "drivers/msx/mappers.h"
#include "drivers/sfc/mappers.h"
#include "sim/reader.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

namespace dbgen {

template <typename Mapper>
struct BoardRow {
    Mapper type;
    bool modelled; // false: the simulated reader has no such board
    sim::Board board;
};

// Row n is type n, and every type of the enum has its row.
template <typename Mapper, std::size_t N>
constexpr bool rows_in_type_order(const BoardRow<Mapper> (&rows)[N], std::size_t count)
{
    if (N != count)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (std::size_t(rows[i].type) != i)
            return false;
    return true;
}

inline constexpr BoardRow<MsxMapper> kMsxBoards[] = {
    {MsxMapper::Plain, true, sim::Board::MsxPlain},
    {MsxMapper::MsxDos2, true, sim::Board::MsxDos2},
    {MsxMapper::KonamiScc, true, sim::Board::MsxKonamiScc},
    {MsxMapper::Konami, true, sim::Board::MsxKonami},
    {MsxMapper::Ascii8, true, sim::Board::MsxAscii8},
    {MsxMapper::Ascii16, true, sim::Board::MsxAscii16},
    {MsxMapper::GameMaster2, true, sim::Board::MsxGameMaster2},
    {MsxMapper::Ascii8Sram, true, sim::Board::MsxAscii8Sram},
    {MsxMapper::Ascii16Sram, true, sim::Board::MsxAscii16Sram},
    {MsxMapper::RType, true, sim::Board::MsxRType},
    {MsxMapper::KonamiMahjong2, true, sim::Board::MsxKonamiMahjong2},
    {MsxMapper::FmPac, true, sim::Board::MsxFmPac},
    {MsxMapper::SuperLoadRunner, true, sim::Board::MsxSuperLoadRunner},
    {MsxMapper::Synthesizer, true, sim::Board::MsxSynthesizer},
    {MsxMapper::CrossBlaim, true, sim::Board::MsxCrossBlaim},
    {MsxMapper::DiskRom, true, sim::Board::MsxDiskRom},
    {MsxMapper::Korean80in1, true, sim::Board::MsxKorean80in1},
    {MsxMapper::Korean126in1, true, sim::Board::MsxKorean126in1},
};
static_assert(rows_in_type_order(kMsxBoards, kMsxMapperCount), "an MSX mapper without its board row, or out of order");

// The 48 Mbit LoROM board with its bank register is a board of its own (sim_board_of).
inline constexpr BoardRow<SfcMapper> kSfcBoards[] = {
    {SfcMapper::Homebrew, false, sim::Board::Linear},
    {SfcMapper::LoRom, true, sim::Board::SfcLoRom},
    {SfcMapper::HiRom, true, sim::Board::SfcHiRom},
    {SfcMapper::ExHiRom, true, sim::Board::SfcExHiRom},
    {SfcMapper::Rom96M, false, sim::Board::Linear}, // not modelled, and the dump refuses it
};
static_assert(rows_in_type_order(kSfcBoards, kSfcMapperCount), "a Super Famicom map without its board row, or out of order");

inline constexpr BoardRow<GbMapper> kGbBoards[] = {
    {GbMapper::None, true, sim::Board::GbRomOnly},
    {GbMapper::Mbc1, true, sim::Board::GbMbc1},
    {GbMapper::Mbc2, true, sim::Board::GbMbc2},
    {GbMapper::Mbc3, true, sim::Board::GbMbc3},
    {GbMapper::Mbc5, true, sim::Board::GbMbc5},
    {GbMapper::Mmm01, true, sim::Board::GbMmm01},
    {GbMapper::Mbc1Multicart, true, sim::Board::GbMbc1Multicart},
};
static_assert(rows_in_type_order(kGbBoards, kGbMapperCount), "a Game Boy controller without its board row, or out of order");

// The board that carries `mapper` for a ROM of `romSize` bytes; nullopt for no mapper and for
// a mapper the simulated reader does not model.
std::optional<sim::Board> sim_board_of(MapperId mapper, std::uint64_t romSize = 0);

} // namespace dbgen
