#pragma once
// The console families the generator knows: which lists describe each, its console code, and
// the board names of its lists that decide a row's mapper or save type.

#include "sim/reader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace dbgen {

enum class Family { Md, Sms, Msx, Sfc, Gb, Gba };

struct FamilyInfo {
    Family family;
    const char *id;           // "md", used in file names
    std::uint8_t code;        // console code of the reader
    QStringList lists;        // list files, in the order their rows are written
    bool keyed;               // database keyed by the identification block
    sim::Console console;     // for the simulated reader
};

const QVector<FamilyInfo> &families();
const FamilyInfo &family_info(Family f);
// Every list file the generator reads, in order.
QStringList all_lists();

// What an MSX board name (the list's "slot" feature) means for the reader.
struct MsxBoard {
    const char *slot;
    std::optional<int> mmcType;       // nullopt: no MMC type fits, the entry gets no row
    std::optional<sim::Board> board;  // the board the simulated reader models, when it has one
};
// nullptr for a board name that the table does not know.
const MsxBoard *msx_board(const QString &slot);

// Super Famicom board name to MMC type: 1 LoROM, 2 HiROM, 3 extended HiROM; 0 when the board
// has no MMC type (no row); nullopt when the name is not known.
std::optional<int> sfc_mmc_type(const QString &slot, std::uint64_t romSize);

// Game Boy Advance board name to save-type tag ("" when the board has no save memory of these
// kinds); nullopt when the name is not known.
std::optional<QString> gba_save_tag(const QString &slot);

} // namespace dbgen
