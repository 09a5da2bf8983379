// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Record layouts of the built-in cartridge databases. The rows are generated from the CC0
// software lists of Debian's mame-data by tools/dbgen; see the header of each generated file.
// Texts are UTF-8 (char) or UTF-16 (char16_t), so that every title shows the same on every host.

#include "drivers/frame.h"
#include "drivers/gba/saves.h"
#include "drivers/msx/mappers.h"
#include "drivers/sfc/mappers.h"

#include <cstdint>

// Mega Drive: keyed by the CRC-32 of the first 8 KiB of the ROM.
struct MdRecord {
    const char *title;     // with region, e.g. "(Jpn)"
    const char *year;      // "?" for uncertain digits
    const char *publisher;
    const char *altTitle;  // may be empty
    std::uint32_t size;    // bytes
    std::uint32_t key;
};

// Master System: keyed by the CRC-32 of the first 8 KiB of the cartridge space.
struct SmsRecord {
    const char *title;
    std::uint32_t size;
    std::uint32_t key;
};

// MSX: keyed by the CRC-32 of the 8 KiB at 0x4000, or at 0x8000 when 0x4000 is empty.
struct MsxRecord {
    std::uint32_t size; // 0 counts as not detected
    std::uint32_t key;
    const char16_t *name;
    const char16_t *company;
    const char16_t *year;
    MsxMapper mmcType;
};

// Super Famicom: keyed by the CRC-32 of the 8 KiB the cartridge shows at bus 0x00E000.
struct SfcRecord {
    const char16_t *title;
    const char16_t *year;
    const char16_t *company;
    const char16_t *altName; // the Japanese title, or empty
    std::uint32_t romSize;
    std::uint32_t ramSize;
    SfcMapper mmcType; // LoROM, HiROM or extended HiROM
    std::uint32_t key;
};

// Game Boy Advance: searched by the game code in the serial list.
struct GbaRecord {
    const char16_t *title;
    const char16_t *year;
    const char16_t *company;
    const char16_t *serials; // "AGB-AXVE-USA, AGB-AXVP-EUR"
    std::uint32_t romSize;   // bytes
    GbaSaveType save;        // the save memory the board carries
};

// Names the software lists give to a serial that cartridges carry in their own header: the
// Mega Drive's product code, the Master System's product number, the Super Famicom's game
// code. `code` is the serial as the console's driver reads it from a header (see each
// driver's *_serial_codes); an entry with several serials has a row for each.
struct SerialRecord {
    const char *code;
    const char *title; // UTF-8, as the list's description
    const char *year;
    const char *publisher;
};

// Reference list of whole images, for the verification after a dump.
struct ReferenceRecord {
    std::uint8_t console;     // console code
    std::uint32_t crc;        // CRC-32 of the whole image
    const char *sha1;         // 40 hex digits, or empty when only the CRC-32 is known
    std::uint32_t size;       // bytes
    const char *description;  // UTF-8
    const char *year;
    const char *publisher;
};

// The shipped tables.
Table<MdRecord> md_database();
Table<SmsRecord> sms_database();
Table<MsxRecord> msx_database();
Table<SfcRecord> sfc_database();
Table<GbaRecord> gba_database();
Table<ReferenceRecord> reference_table();
// The rows of one console code, where they lie (no copy: a dump needs only its own console's).
Table<ReferenceRecord> reference_table(int console);
Table<SerialRecord> md_serials();
Table<SerialRecord> sms_serials();
Table<SerialRecord> sfc_serials();

// The tables an identify run looks cartridges up in: the shipped ones unless a test brings
// its own rows.
struct Databases {
    Table<MdRecord> md = md_database();
    Table<SmsRecord> sms = sms_database();
    Table<MsxRecord> msx = msx_database();
    Table<SfcRecord> sfc = sfc_database();
    Table<GbaRecord> gba = gba_database();
    // Probable names by the serial in a cartridge's header.
    Table<SerialRecord> mdSerials = md_serials();
    Table<SerialRecord> smsSerials = sms_serials();
    Table<SerialRecord> sfcSerials = sfc_serials();
};
