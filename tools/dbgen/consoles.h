// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console families the generator knows: which software lists describe each, and what the
// lists' board names mean. Everything else about a console (its code, name, whether it has a
// keyed database, its mapper types) comes from the console descriptors of drivers/.

#include "drivers/consoles.h"
#include "drivers/gba/saves.h"
#include "drivers/msx/mappers.h"
#include "drivers/sfc/mappers.h"
#include "sim/reader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace dbgen {

enum class Family { Md, Sms, Msx, Sfc, Gb, Gba };

struct FamilyInfo {
    Family family;
    ConsoleCode code;
    QStringList lists; // list files, in the order their rows are written

    const ConsoleDescriptor &descriptor() const { return *console_by_code(code); }
    const char *id() const { return descriptor().name(); } // "md", used in file names
    bool keyed() const { return descriptor().driver.readKey != nullptr; }
    sim::Console console() const; // for the simulated reader
};

const QVector<FamilyInfo> &families();
const FamilyInfo &family_info(Family f);
// Every list file the generator reads, in order.
QStringList all_lists();

// What an MSX board name (the list's "slot" feature) means: the mapper type that reads it, or
// nullopt when no type fits (the entry gets no row). `known` is false for a name the generator
// has never seen.
std::optional<MsxMapper> msx_mapper_of(const QString &slot, bool *known = nullptr);
// Super Famicom board name to mapper type: a HiROM board above 4 MiB is the extended HiROM
// layout; Homebrew when the board has no type (no row); nullopt when the name is not known.
std::optional<SfcMapper> sfc_mmc_type(const QString &slot, std::uint64_t romSize);

// The serials a cartridge of the family carries in its own header, as its driver reads them,
// that a software list's serial field names ("MK-1401 (USA), MK-1401-50 (Euro)" gives
// "MK-1401" for the Mega Drive). Empty for a family whose headers carry none the lists name.
QStringList header_serial_codes(Family family, const QString &serials);
// The families whose headers carry such serials: Mega Drive, Master System, Super Famicom.
bool has_header_serials(Family family);

// Game Boy Advance board name to save type (None when the board has no save memory of these
// kinds); nullopt when the name is not known.
std::optional<GbaSaveType> gba_save_of(const QString &slot);

} // namespace dbgen
