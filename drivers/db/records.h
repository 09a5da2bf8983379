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

// The texts of the generated tables, one after another, each ended by a NUL (text_table.cpp).
extern const char kTableText8[];
extern const char16_t kTableText16[];

// A text of a cartridge table: the generated rows name theirs by offset in the texts above, so
// that a row holds no address and the tables need no relocation when the program loads (with
// an address in every text, 75,000 of them cost every start some 4 ms). Rows made at run time
// (a test's) and the few rows keyed from images name theirs by address. It reads as a
// `const Char *` either way (null: no text).
template <typename Char>
class TableText {
public:
    constexpr TableText() = default;
    TableText(const Char *text) : v_(std::uint64_t(reinterpret_cast<std::uintptr_t>(text))) {}
    static constexpr TableText at(std::uint32_t offset)
    {
        TableText t;
        t.v_ = kPooled | offset;
        return t;
    }
    const Char *get() const
    {
        return (v_ & kPooled) ? pool() + std::uint32_t(v_) : reinterpret_cast<const Char *>(std::uintptr_t(v_));
    }
    operator const Char *() const { return get(); }

private:
    // A user-space address stays far below the top bit of 64, on every host we build for.
    static constexpr std::uint64_t kPooled = std::uint64_t(1) << 63;
    static const Char *pool();
    std::uint64_t v_ = 0;
};
template <>
inline const char *TableText<char>::pool() { return kTableText8; }
template <>
inline const char16_t *TableText<char16_t>::pool() { return kTableText16; }
using Utf8Text = TableText<char>;
using Utf16Text = TableText<char16_t>;
// What the generated rows write for a text.
constexpr Utf8Text utf8_at(std::uint32_t offset) { return Utf8Text::at(offset); }
constexpr Utf16Text utf16_at(std::uint32_t offset) { return Utf16Text::at(offset); }

// Mega Drive: keyed by the CRC-32 of the first 8 KiB of the ROM.
struct MdRecord {
    Utf8Text title;     // with region, e.g. "(Jpn)"
    Utf8Text year;      // "?" for uncertain digits
    Utf8Text publisher;
    Utf8Text altTitle;  // may be empty
    std::uint32_t size; // bytes
    std::uint32_t key;
};

// Master System: keyed by the CRC-32 of the first 8 KiB of the cartridge space.
struct SmsRecord {
    Utf8Text title;
    std::uint32_t size;
    std::uint32_t key;
};

// MSX: keyed by the CRC-32 of the 8 KiB at 0x4000, or at 0x8000 when 0x4000 is empty.
struct MsxRecord {
    std::uint32_t size; // 0 counts as not detected
    std::uint32_t key;
    Utf16Text name;
    Utf16Text company;
    Utf16Text year;
    MsxMapper mmcType;
};

// Super Famicom: keyed by the CRC-32 of the 8 KiB the cartridge shows at bus 0x00E000.
struct SfcRecord {
    Utf16Text title;
    Utf16Text year;
    Utf16Text company;
    Utf16Text altName; // the Japanese title, or empty
    std::uint32_t romSize;
    std::uint32_t ramSize;
    SfcMapper mmcType; // LoROM, HiROM or extended HiROM
    std::uint32_t key;
};

// Game Boy Advance: searched by the game code in the serial list.
struct GbaRecord {
    Utf16Text title;
    Utf16Text year;
    Utf16Text company;
    Utf16Text serials;     // "AGB-AXVE-USA, AGB-AXVP-EUR"
    std::uint32_t romSize; // bytes
    GbaSaveType save;      // the save memory the board carries
};

// Names the software lists give to a serial that cartridges carry in their own header: the
// Mega Drive's product code, the Master System's product number, the Super Famicom's game
// code. `code` is the serial as the console's driver reads it from a header (see each
// driver's *_serial_codes); an entry with several serials has a row for each.
struct SerialRecord {
    Utf8Text code;
    Utf8Text title; // UTF-8, as the list's description
    Utf8Text year;
    Utf8Text publisher;
};

// Reference list of whole images, for the verification after a dump.
struct ReferenceRecord {
    std::uint8_t console; // console code
    std::uint32_t crc;    // CRC-32 of the whole image
    Utf8Text sha1;        // 40 hex digits, or empty when only the CRC-32 is known
    std::uint32_t size;   // bytes
    Utf8Text description; // UTF-8
    Utf8Text year;
    Utf8Text publisher;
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
