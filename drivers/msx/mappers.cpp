// SPDX-License-Identifier: GPL-3.0-or-later
#include "mappers.h"

#include <iterator>

namespace {

constexpr auto B16 = MsxUnit::Bank16;
constexpr auto B8 = MsxUnit::Bank8;
constexpr auto Fixed = MsxWindow::Fixed;
using M = MsxMapper;

// The plan columns say which registers each chunk writes and where it is read. Row n is type n.
constexpr MsxMapperInfo kRows[] = {
    // No mapper: up to 32 KiB the pages show the whole ROM; above that the slot is read from 0.
    {M::Plain, "standard (no mapper)", 0, {}, MsxWindow::Linear, 0, 0},
    // MSX-DOS 2: one 16 KiB page at 0x4000, register 0x6000.
    {M::MsxDos2, "msx-dos 2", 1, {{0x6000, B16, 0}, {}}, Fixed, 0x4000, 0},
    // Konami with SCC: 8 KiB pages 0x4000/0x6000/0x8000/0xA000, registers 0x5000/0x7000/0x9000/0xB000.
    {M::KonamiScc, "konami5 with SCC", 2, {{0x5000, B8, 0}, {0x7000, B8, 1}}, Fixed, 0x4000, 0},
    // Konami without SCC: 0x4000..0x5FFF fixed to bank 0; registers 0x6000/0x8000/0xA000 switch
    // the 8 KiB page at their own address. The 16 KiB read at 0x6000 spans the two pages set.
    {M::Konami, "konami4 without SCC", 2, {{0x6000, B8, 0}, {0x8000, B8, 1}}, Fixed, 0x6000, 0},
    // ASCII 8 KiB: registers 0x6000/0x6800/0x7000/0x7800 for the pages 0x4000/0x6000/0x8000/0xA000.
    {M::Ascii8, "Ascii/8kb", 2, {{0x6000, B8, 0}, {0x6800, B8, 1}}, Fixed, 0x4000, 0},
    // ASCII 16 KiB: registers 0x6000/0x7000 for the pages 0x4000/0x8000.
    {M::Ascii16, "Ascii/16kb", 1, {{0x6000, B16, 0}, {}}, Fixed, 0x4000, 0},
    // Game Master 2: 0x4000 fixed; registers 0x6000/0x8000/0xA000; bit 4 of a value selects SRAM,
    // which the 16 banks of its 128 KiB never reach.
    {M::GameMaster2, "Game Master 2 with SRAM", 2, {{0x8000, B8, 0}, {0xA000, B8, 1}}, Fixed, 0x8000, 0},
    // ASCII 8 KiB with 8 KiB SRAM: the ASCII 8 KiB registers; SRAM answers to values above the ROM.
    {M::Ascii8Sram, "Ascii/8kb with 8kb SRAM ", 2, {{0x6000, B8, 0}, {0x6800, B8, 1}}, Fixed, 0x4000, 0},
    // ASCII 16 KiB with 2 KiB SRAM: the ASCII 16 KiB registers.
    {M::Ascii16Sram, "Ascii/16kb with 2kb SRAM", 1, {{0x6000, B16, 0}, {}}, Fixed, 0x4000, 0},
    // R-Type: 0x4000 fixed to a high bank; a write anywhere in 0x7000..0x7FFF switches 0x8000.
    {M::RType, "R-type", 1, {{0x7000, B16, 0}, {}}, Fixed, 0x8000, 0},
    // Konami's mah-jong cartridge: the Konami 8 KiB board (0x4000..0x5FFF fixed to bank 0, a
    // sound DAC at 0x5000), read through the two 8 KiB pages from 0x6000.
    {M::KonamiMahjong2, "Konami mah-jong 2", 2, {{0x6000, B8, 0}, {0x8000, B8, 1}}, Fixed, 0x6000, 0},
    // FM-PAC: 16 KiB page at 0x4000, register 0x7FF7.
    {M::FmPac, "Panasonic fm-pac", 1, {{0x7FF7, B16, 0}, {}}, Fixed, 0x4000, 0},
    // Super Load Runner: 16 KiB page at 0x8000, register written anywhere in 0x0000..0x3FFF.
    {M::SuperLoadRunner, "Super Load Runner", 1, {{0x0000, B16, 0}, {}}, Fixed, 0x8000, 0},
    // Konami Synthesizer: 32 KiB flat at 0x4000..0xBFFF, no register.
    {M::Synthesizer, "Konami Synthesizer", 0, {}, MsxWindow::Linear, 0x4000, 0},
    // Cross Blaim: 0x4000..0x7FFF fixed to bank 0; 0x4045 puts bank 1..3 at 0x8000 (0 gives 1).
    {M::CrossBlaim, "Cross Blaim", 1, {{0x4045, B16, 0}, {}}, Fixed, 0x8000, 0x4000},
    // Disk interface ROM (Philips and Sony designs, controller registers at 0x7FF8): no register.
    {M::DiskRom, "Disk ROM (Philips/Sony)M", 0, {}, MsxWindow::OrPage, 0x4000, 0},
    // Korean 80-in-1: 8 KiB pages, registers 0x4000..0x4003 for 0x4000/0x6000/0x8000/0xA000.
    {M::Korean80in1, "Korean 80-in-1", 2, {{0x4000, B8, 0}, {0x4001, B8, 1}}, Fixed, 0x4000, 0},
    // Korean 126-in-1: 16 KiB pages, registers 0x4000/0x4001 for 0x4000/0x8000.
    {M::Korean126in1, "Korean 126-in-1", 1, {{0x4000, B16, 0}, {}}, Fixed, 0x4000, 0},
};

// Every type has its row, at its own place.
constexpr bool everyTypeInPlace()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (std::size_t(kRows[i].type) != i)
            return false;
    return true;
}
static_assert(std::size(kRows) == kMsxMapperCount, "an MSX mapper type without its row");
static_assert(everyTypeInPlace(), "an MSX mapper row out of the types' order");

const std::vector<MsxMapperInfo> kMappers(std::begin(kRows), std::end(kRows));

// Disk interfaces of the Philips and Sony designs share one type; other disk interfaces,
// sound, speech and kanji cartridges have none that fits (the generator names them).
const std::vector<MsxAlias> kAliases = {
    {"", M::Plain},
    {"konami_scc", M::KonamiScc},
    {"konami", M::Konami},
    {"ascii8", M::Ascii8},
    {"ascii16", M::Ascii16},
    {"gamemaster2", M::GameMaster2},
    {"ascii8_sram", M::Ascii8Sram},
    {"ascii16_sram", M::Ascii16Sram},
    {"rtype", M::RType},
    {"majutsushi", M::KonamiMahjong2},
    {"fmpac", M::FmPac},
    {"superloderunner", M::SuperLoadRunner},
    {"synthesizer", M::Synthesizer},
    {"cross_blaim", M::CrossBlaim},
    {"disk_vy0010", M::DiskRom},  // Philips
    {"disk_nms1200", M::DiskRom}, // Philips
    {"disk_hbd50", M::DiskRom},   // Sony
    {"disk_hbd20w", M::DiskRom},  // Sony
    {"disk_hbdf1", M::DiskRom},   // Sony
    {"korean_80in1", M::Korean80in1},
    {"korean_126in1", M::Korean126in1},
    // Names people type for the same boards.
    {"plain", M::Plain},
    {"none", M::Plain},
    {"msx-dos2", M::MsxDos2},
    {"konami-scc", M::KonamiScc},
    {"scc", M::KonamiScc},
    {"konami5", M::KonamiScc},
    {"konami4", M::Konami},
    {"ascii8-sram", M::Ascii8Sram},
    {"ascii16-sram", M::Ascii16Sram},
    {"r-type", M::RType},
    {"fm-pac", M::FmPac},
    {"super-load-runner", M::SuperLoadRunner},
    {"cross-blaim", M::CrossBlaim},
    {"disk-rom", M::DiskRom},
};

} // namespace

const std::vector<MsxMapperInfo> &msx_mappers() { return kMappers; }

const MsxMapperInfo *msx_mapper(MsxMapper type)
{
    const std::size_t row = std::size_t(type);
    return row < kMappers.size() ? &kMappers[row] : nullptr;
}

const MsxMapperInfo *msx_mapper(MapperId mapper)
{
    const std::optional<MsxMapper> type = mapper.msx();
    return type ? msx_mapper(*type) : nullptr;
}

OptionList msx_mapper_options()
{
    static const std::vector<OptionEntry> options = [] {
        std::vector<OptionEntry> out;
        for (const MsxMapperInfo &m : kMappers)
            out.push_back({int(m.type), m.text});
        return out;
    }();
    return OptionList(options);
}

const std::vector<MsxAlias> &msx_aliases() { return kAliases; }

const MsxAlias *msx_alias(std::string_view slot)
{
    for (const MsxAlias &a : kAliases)
        if (same_name(slot, a.slot))
            return &a;
    return nullptr;
}

std::optional<MapperId> msx_mapper_named(std::string_view name)
{
    const MsxAlias *a = name.empty() ? nullptr : msx_alias(name);
    return a ? std::optional<MapperId>(a->type) : std::nullopt;
}
