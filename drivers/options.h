// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cartridge settings vocabulary: per console, the entries each of the four settings fields
// lists (mapper type, ROM size, save-RAM type, save-RAM size) and what a chosen entry means to
// the drivers (a size in bytes or a type number). The lists themselves live with each console's
// driver; the console descriptor (consoles.h) says which list each field shows.

#include <cstddef>
#include <vector>

struct OptionEntry {
    int value;        // bytes for sizes, a type number for types
    const char *text; // shown as it stands, never translated
};

// A list of entries in the order the settings box shows them; empty for a field the console
// does not use.
struct OptionList {
    const OptionEntry *rows = nullptr;
    int count = 0;

    OptionList() = default;
    OptionList(const OptionEntry *first, int n) : rows(first), count(n) {}
    template <std::size_t N>
    OptionList(const OptionEntry (&table)[N]) : rows(table), count(int(N)) {}
    explicit OptionList(const std::vector<OptionEntry> &table) : rows(table.data()), count(int(table.size())) {}

    bool empty() const { return count == 0; }
    const OptionEntry &operator[](int i) const { return rows[i]; }
    const OptionEntry *begin() const { return rows; }
    const OptionEntry *end() const { return rows + count; }
    // Position of the first entry carrying `value`, or -1.
    int find(int value) const;
    // The first entry carrying `value`, or nullptr.
    const OptionEntry *byValue(int value) const;
};

// The single entry a field that the console does not use shows.
extern const OptionList kNotUsedOptions;

enum Field { MmcField, RomSizeField, RamTypeField, RamSizeField, FieldCount };

struct FieldLayout {
    const char *caption = nullptr; // untranslated source text of the caption (context "Settings")
    OptionList options;            // empty: the field is not used (disabled, "NOT USED")
};

// The captions the fields take (translated where they are shown, context "Settings").
namespace caption {
extern const char *const kMmc;
extern const char *const kMbc;
extern const char *const kRomSize;
extern const char *const kRamType;
extern const char *const kRamSize;
extern const char *const kUnused;
} // namespace caption

// The layout of a field the console does not use.
FieldLayout unusedField();
