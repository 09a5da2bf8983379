// SPDX-License-Identifier: GPL-3.0-or-later
#include "boards.h"

namespace dbgen {

namespace {
template <typename Mapper, std::size_t N>
std::optional<sim::Board> boardIn(const BoardRow<Mapper> (&rows)[N], Mapper type)
{
    // The type is used directly as the row index, which the static_assert on row order in boards.h
    // makes valid. The bound is tested before the row is read.
    const std::size_t row = std::size_t(type);
    if (row >= N || !rows[row].modelled)
        return std::nullopt;
    return rows[row].board;
}
} // namespace

std::optional<sim::Board> sim_board_of(MapperId mapper, std::uint64_t romSize)
{
    if (const auto msx = mapper.msx())
        return boardIn(kMsxBoards, *msx);
    if (const auto gb = mapper.gb())
        return boardIn(kGbBoards, *gb);
    if (const auto sfc = mapper.sfc()) {
        // The 48 Mbit LoROM board pages its ROM through a register: the driver's sized row.
        const SfcMapperInfo *sized = romSize <= 0xFFFFFFFFu ? sfc_mapper(*sfc, std::uint32_t(romSize)) : nullptr;
        // sized is null for a size over 32 bits, which the cast would otherwise wrap to a smaller
        // one; the plain LoROM row then answers.
        if (*sfc == SfcMapper::LoRom && sized && sized->romSize != 0)
            return sim::Board::SfcLoRom48Banked;
        return boardIn(kSfcBoards, *sfc);
    }
    return std::nullopt;
}

} // namespace dbgen
