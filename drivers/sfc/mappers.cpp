// SPDX-License-Identifier: GPL-3.0-or-later
#include "mappers.h"

#include <iterator>

namespace {

// LoROM: 32 KiB of ROM per bank, image chunk k at the start of bank k. Before the chunk at
// 0x200000 (bank 0x40) the board's register at 0x007F52 is written 0x00, then 0x01.
ChunkPlan loRom(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    if (a == 0x200000)
        p.before = {{0x007F52, 0x00}, {0x007F52, 0x01}};
    p.address = 2 * a;
    p.length = 0x8000;
    return p;
}

// 48 Mbit LoROM boards with a decompression chip: banks 0xC0..0xCF show one megabyte of the ROM,
// chosen by writing its number to the bank register at 0x004804.
ChunkPlan bankedLoRom(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    if (a % 0x100000 == 0)
        p.before = {{0x004804, std::uint8_t(a >> 20)}};
    p.address = 0xC00000 | (a & 0xFFFFF);
    p.length = 0x8000;
    return p;
}

// HiROM: banks 0xC0..0xFF show the first 4 MiB linearly; an extended HiROM board shows the rest
// at banks 0x40.. (bus address = image offset).
ChunkPlan hiRom(const DumpSettings &, std::uint32_t a)
{
    ChunkPlan p;
    p.address = a < 0x400000 ? a + 0xC00000 : a;
    p.length = 0x8000;
    return p;
}

using M = SfcMapper;
// Row n is type n. The homebrew boards ("HomebrewSimple", "HomebrewMulti") are not offered:
// nothing says how their banks are reached, so a dump of them could only be refused.
constexpr SfcMapperInfo kRows[] = {
    {M::Homebrew, "HOMEBREW", false, 0, nullptr},
    {M::LoRom, "LOROM", true, 0, loRom},
    {M::HiRom, "HIROM", true, 0, hiRom},
    {M::ExHiRom, "EX-HIROM", true, 0, hiRom},
    {M::Rom96M, "96M ROM", true, 0, nullptr},
};

// Every type has its row, at its own place.
constexpr bool everyTypeInPlace()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (std::size_t(kRows[i].type) != i)
            return false;
    return true;
}
static_assert(std::size(kRows) == kSfcMapperCount, "a Super Famicom map without its row");
static_assert(everyTypeInPlace(), "a Super Famicom map row out of the types' order");

const std::vector<SfcMapperInfo> kMappers(std::begin(kRows), std::end(kRows));

// Rows that apply to one ROM size only, looked at first.
constexpr SfcMapperInfo kSizedMappers[] = {
    {M::LoRom, "LOROM", true, 0x600000, bankedLoRom},
};

// Board families of the lists: the LoROM and HiROM boards with their coprocessors. A HiROM
// board with more than 4 MiB is the extended HiROM layout (the generator decides that). The
// last rows are names people type for the same maps.
const std::vector<SfcAlias> kAliases = {
    {"lorom", M::LoRom},
    {"hirom", M::HiRom},
    {"exhirom", M::ExHiRom},
    {"bsxrom", M::Homebrew},  // Satellaview memory pack contents, not a cartridge of its own
    {"pfest94", M::Homebrew}, // competition cartridge with a board of its own
    {"ex-hirom", M::ExHiRom},
    {"extended hirom", M::ExHiRom},
    {"96m", M::Rom96M},
};

} // namespace

const std::vector<SfcMapperInfo> &sfc_mappers() { return kMappers; }

const SfcMapperInfo *sfc_mapper(SfcMapper type, std::uint32_t romSize)
{
    for (const SfcMapperInfo &m : kSizedMappers)
        if (m.type == type && m.romSize == romSize)
            return &m;
    const std::size_t row = std::size_t(type);
    return row < kMappers.size() && kMappers[row].offered ? &kMappers[row] : nullptr;
}

OptionList sfc_mapper_options()
{
    static const std::vector<OptionEntry> options = [] {
        std::vector<OptionEntry> out;
        for (const SfcMapperInfo &m : kMappers)
            if (m.offered)
                out.push_back({int(m.type), m.text});
        return out;
    }();
    return OptionList(options);
}

const std::vector<SfcAlias> &sfc_aliases() { return kAliases; }

std::optional<MapperId> sfc_mapper_named(std::string_view name)
{
    for (const SfcAlias &a : kAliases)
        if (same_name(name, a.prefix))
            return MapperId(a.type);
    return std::nullopt;
}
