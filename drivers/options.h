#pragma once
// The cartridge settings vocabulary: per console, the entries each of the four settings fields
// lists (mapper type, ROM size, save-RAM type, save-RAM size) and what a chosen entry means to
// the drivers (a size in bytes or a type number).

struct OptionEntry {
    int index;        // row in the combo box; -1 ends the table
    int value;        // bytes for sizes, a type number for types
    const char *text; // shown as it stands, never translated
};

// Scans stop at the end entry or after this many entries, whichever comes first.
constexpr int kMaxOptions = 256;

// A single "NOT USED" entry for a field that a console does not use.
extern const OptionEntry kNotUsedOptions[];

enum Field { MmcField, RomSizeField, RamTypeField, RamSizeField, FieldCount };

struct FieldLayout {
    const char *caption;        // untranslated source text of the caption
    const OptionEntry *options; // nullptr: the field is not used (disabled, "NOT USED")
};

struct ConsoleFields {
    int code;
    FieldLayout fields[FieldCount];
};

// What each console's settings box shows; nullptr for a code that is not a console.
const ConsoleFields *consoleFields(int code);

// Position of the first entry carrying `value` (end entry and kMaxOptions bound the scan), or -1.
int findOptionByValue(const OptionEntry *table, int value);
// Number of entries before the end entry.
int optionCount(const OptionEntry *table);
