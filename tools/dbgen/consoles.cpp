// SPDX-License-Identifier: GPL-3.0-or-later
#include "consoles.h"

#include "drivers/md/md.h"
#include "drivers/sfc/sfc_header.h"
#include "drivers/sms/sms.h"
#include "sim/catalog.h"

namespace dbgen {

namespace {
// The software lists that describe each console. Which consoles there are, and their order,
// come from the console descriptors.
struct ListFiles {
    ConsoleCode code;
    Family family;
    // A family with one list leaves the second pointer null, and families() skips it.
    const char *files[2];
};
const ListFiles kListFiles[] = {
    {kConsoleMd, Family::Md, {"megadriv.xml"}},
    {kConsoleSms, Family::Sms, {"sms.xml"}},
    {kConsoleMsx, Family::Msx, {"msx1_cart.xml", "msx2_cart.xml"}},
    {kConsoleSfc, Family::Sfc, {"snes.xml"}},
    {kConsoleGb, Family::Gb, {"gameboy.xml", "gbcolor.xml"}},
    {kConsoleGba, Family::Gba, {"gba.xml"}},
};
} // namespace

const QVector<FamilyInfo> &families()
{
    // Built once, on the first call, and kept for the program's life, so the references that
    // family_info hands out stay valid. The outer loop runs over the descriptors, which is what
    // gives the rows their order; a console without an entry in kListFiles gets no row.
    static const QVector<FamilyInfo> rows = [] {
        QVector<FamilyInfo> out;
        for (const ConsoleDescriptor &c : consoles())
            for (const ListFiles &l : kListFiles)
                if (l.code == c.code) {
                    FamilyInfo info{l.family, c.code, {}};
                    for (const char *file : l.files)
                        if (file)
                            info.lists << QString::fromLatin1(file);
                    out << info;
                }
        return out;
    }();
    return rows;
}

const FamilyInfo &family_info(Family f)
{
    for (const FamilyInfo &i : families())
        if (i.family == f)
            return i;
    // Reaching this is undefined behavior, so every Family value needs both an entry in kListFiles
    // and a console descriptor with the same code.
    Q_UNREACHABLE();
}

sim::Console FamilyInfo::console() const
{
    sim::Console c = sim::Console::MegaDrive;
    sim::parse_console(id(), c);
    return c;
}

QStringList all_lists()
{
    QStringList all;
    for (const FamilyInfo &i : families())
        all += i.lists;
    return all;
}

namespace {
// MSX boards of the lists that no mapper type of the reader fits: other disk interfaces, sound,
// speech and kanji cartridges, and mappers the reader has no chunk reader for.
const char *const kMsxBoardsWithoutType[] = {
    "korean_90in1", "super_swangi", "msxwrite", "kanji", "msxaud_nms1205", "msxaud_hxmu900", "msxaud_fsca1",
    "keyboard_master", "ink", "holy_quran", "hfox", "fs_sr022", "ec701", "easispeech", "dooly",
    "disk_avdpf550", "disk_cdx2", "disk_ddx3", "disk_fd03", "disk_fd051", "disk_fsfd1", "disk_fsfd1a",
    "disk_fscf351", "disk_hb3600", "disk_hxf101pe", "disk_mfd001", "disk_ml30dc", "disk_tadpf550",
};

// Game Boy Advance boards with sensors or gadgets whose names say nothing about their save memory.
const char *const kGbaOtherBoards[] = {
    "gba_rom", "gba_3dmatrix", "gba_boktai", "gba_drilldoz", "gba_wariotws", "gba_yoshiug",
};
} // namespace

// Tells three cases apart: an alias gives its type, a board listed as having no type gives nullopt
// with known true ("kanji"), and any other name gives nullopt with known false.
std::optional<MsxMapper> msx_mapper_of(const QString &slot, bool *known)
{
    if (known)
        *known = true;
    if (const MsxAlias *a = msx_alias(slot.toStdString()))
        return a->type;
    bool without = false;
    for (const char *name : kMsxBoardsWithoutType)
        without = without || slot == QLatin1String(name);
    if (known)
        *known = without;
    return std::nullopt;
}

std::optional<SfcMapper> sfc_mmc_type(const QString &slot, std::uint64_t romSize)
{
    for (const SfcAlias &a : sfc_aliases()) {
        const QLatin1String name(a.prefix);
        // The prefix must be the whole name or be followed by an underscore, so a longer word that
        // merely begins with the same letters does not match. The first alias that fits decides.
        if (slot == name || slot.startsWith(name + QLatin1Char('_'))) {
            // 0x400000 is 4 MiB. A HiROM image of exactly that size stays HiRom, while one of
            // 0x600000 bytes becomes ExHiRom.
            if (a.type == SfcMapper::HiRom && romSize > 0x400000)
                return SfcMapper::ExHiRom;
            return a.type;
        }
    }
    return std::nullopt;
}

QStringList header_serial_codes(Family family, const QString &serials)
{
    switch (family) {
    case Family::Md: return md_list_serial_codes(serials);
    case Family::Sms: return sms_list_serial_codes(serials);
    case Family::Sfc: return sfc_list_serial_codes(serials);
    default: return {};
    }
}

// Has to name the same families as the cases of header_serial_codes, which returns an empty list
// for the others.
bool has_header_serials(Family family)
{
    return family == Family::Md || family == Family::Sms || family == Family::Sfc;
}

std::optional<GbaSaveType> gba_save_of(const QString &slot)
{
    if (slot.isEmpty())
        return GbaSaveType::None;
    // The tag may stand anywhere in the board name, and the first save type that matches wins.
    // Entries with an empty tag are skipped, because every string contains the empty one and such
    // an entry would match each board.
    for (const GbaSaveInfo &s : gba_saves())
        if (*s.tag && slot.contains(QLatin1String(s.tag)))
            return s.type;
    for (const char *board : kGbaOtherBoards)
        if (slot == QLatin1String(board))
            return GbaSaveType::None;
    // Differs from None: the name is neither tagged nor listed, so nothing is known about its save
    // memory.
    return std::nullopt;
}

} // namespace dbgen
