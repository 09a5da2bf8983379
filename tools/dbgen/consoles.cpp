#include "consoles.h"

namespace dbgen {

const QVector<FamilyInfo> &families()
{
    static const QVector<FamilyInfo> rows = {
        {Family::Md, "md", 0x13, {"megadriv.xml"}, true, sim::Console::MegaDrive},
        {Family::Sms, "sms", 0x12, {"sms.xml"}, true, sim::Console::MasterSystem},
        {Family::Msx, "msx", 0x14, {"msx1_cart.xml", "msx2_cart.xml"}, true, sim::Console::Msx},
        {Family::Sfc, "sfc", 0x0F, {"snes.xml"}, true, sim::Console::SuperFamicom},
        {Family::Gb, "gb", 0x02, {"gameboy.xml", "gbcolor.xml"}, false, sim::Console::GameBoy},
        {Family::Gba, "gba", 0x03, {"gba.xml"}, false, sim::Console::GameBoyAdvance},
    };
    return rows;
}

const FamilyInfo &family_info(Family f)
{
    for (const FamilyInfo &i : families())
        if (i.family == f)
            return i;
    Q_UNREACHABLE();
}

QStringList all_lists()
{
    QStringList all;
    for (const FamilyInfo &i : families())
        all += i.lists;
    return all;
}

// MSX cartridges: the list names the mapper chip; the reader's MMC type values are those of
// the settings' MSX list. Disk interfaces of the Philips and Sony design (the controller's
// registers at 0x7FF8) share one type; other disk interfaces, sound, speech and kanji
// cartridges have none that fits.
namespace {
using B = sim::Board;
const MsxBoard kMsxBoards[] = {
    {"", 0, std::nullopt}, // a plain ROM: placed as its size and header say
    {"konami_scc", 2, B::MsxKonamiScc},
    {"konami", 3, B::MsxKonami},
    {"ascii8", 4, B::MsxAscii8},
    {"ascii16", 5, B::MsxAscii16},
    {"gamemaster2", 6, B::MsxGameMaster2},
    {"ascii8_sram", 7, B::MsxAscii8Sram},
    {"ascii16_sram", 8, B::MsxAscii16Sram},
    {"rtype", 9, B::MsxRType},
    {"majutsushi", 10, B::MsxKonamiMahjong2},
    {"fmpac", 11, B::MsxFmPac},
    {"superloderunner", 12, B::MsxSuperLoadRunner},
    {"synthesizer", 13, B::MsxSynthesizer},
    {"cross_blaim", 14, B::MsxCrossBlaim},
    {"disk_vy0010", 15, B::MsxDiskRom},   // Philips
    {"disk_nms1200", 15, B::MsxDiskRom},  // Philips
    {"disk_hbd50", 15, B::MsxDiskRom},    // Sony
    {"disk_hbd20w", 15, B::MsxDiskRom},   // Sony
    {"disk_hbdf1", 15, B::MsxDiskRom},    // Sony
    {"korean_80in1", 16, B::MsxKorean80in1},
    {"korean_126in1", 17, B::MsxKorean126in1},
    // Known boards without a fitting MMC type.
    {"korean_90in1", std::nullopt, std::nullopt},
    {"super_swangi", std::nullopt, std::nullopt},
    {"msxwrite", std::nullopt, std::nullopt},
    {"kanji", std::nullopt, std::nullopt},
    {"msxaud_nms1205", std::nullopt, std::nullopt},
    {"msxaud_hxmu900", std::nullopt, std::nullopt},
    {"msxaud_fsca1", std::nullopt, std::nullopt},
    {"keyboard_master", std::nullopt, std::nullopt},
    {"ink", std::nullopt, std::nullopt},
    {"holy_quran", std::nullopt, std::nullopt},
    {"hfox", std::nullopt, std::nullopt},
    {"fs_sr022", std::nullopt, std::nullopt},
    {"ec701", std::nullopt, std::nullopt},
    {"easispeech", std::nullopt, std::nullopt},
    {"dooly", std::nullopt, std::nullopt},
    {"disk_avdpf550", std::nullopt, std::nullopt},
    {"disk_cdx2", std::nullopt, std::nullopt},
    {"disk_ddx3", std::nullopt, std::nullopt},
    {"disk_fd03", std::nullopt, std::nullopt},
    {"disk_fd051", std::nullopt, std::nullopt},
    {"disk_fsfd1", std::nullopt, std::nullopt},
    {"disk_fsfd1a", std::nullopt, std::nullopt},
    {"disk_fscf351", std::nullopt, std::nullopt},
    {"disk_hb3600", std::nullopt, std::nullopt},
    {"disk_hxf101pe", std::nullopt, std::nullopt},
    {"disk_mfd001", std::nullopt, std::nullopt},
    {"disk_ml30dc", std::nullopt, std::nullopt},
    {"disk_tadpf550", std::nullopt, std::nullopt},
};

// Super Famicom boards by family: the LoROM and HiROM boards with their coprocessors.
// A HiROM board with more than 4 MiB is the extended HiROM layout.
struct SfcBoard {
    const char *prefix; // the name, or the family prefix with '_'
    int mmcType;
};
const SfcBoard kSfcBoards[] = {
    {"lorom", 1},
    {"hirom", 2},
    {"exhirom", 3},
    {"bsxrom", 0},  // Satellaview memory pack contents, not a cartridge of its own
    {"pfest94", 0}, // competition cartridge with a board of its own
};

// Game Boy Advance save types; longer names first, since a board name may carry a suffix
// ("gba_flash_1m_rtc" is a 1 Mbit flash with a clock).
const char *const kGbaSaveTags[] = {
    "gba_sram", "gba_eeprom_4k", "gba_eeprom_64k", "gba_eeprom", "gba_flash_512", "gba_flash_1m", "gba_flash",
};
// Boards with sensors or gadgets whose names say nothing about their save memory.
const char *const kGbaOtherBoards[] = {
    "gba_rom", "gba_3dmatrix", "gba_boktai", "gba_drilldoz", "gba_wariotws", "gba_yoshiug",
};
} // namespace

const MsxBoard *msx_board(const QString &slot)
{
    for (const MsxBoard &b : kMsxBoards)
        if (slot == QLatin1String(b.slot))
            return &b;
    return nullptr;
}

std::optional<int> sfc_mmc_type(const QString &slot, std::uint64_t romSize)
{
    for (const SfcBoard &b : kSfcBoards) {
        const QLatin1String name(b.prefix);
        if (slot == name || slot.startsWith(name + QLatin1Char('_'))) {
            if (b.mmcType == 2 && romSize > 0x400000)
                return 3;
            return b.mmcType;
        }
    }
    return std::nullopt;
}

std::optional<QString> gba_save_tag(const QString &slot)
{
    if (slot.isEmpty())
        return QString();
    for (const char *tag : kGbaSaveTags)
        if (slot.contains(QLatin1String(tag)))
            return QString::fromLatin1(tag);
    for (const char *board : kGbaOtherBoards)
        if (slot == QLatin1String(board))
            return QString();
    return std::nullopt;
}

} // namespace dbgen
