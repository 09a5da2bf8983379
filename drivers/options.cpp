#include "options.h"

// Marks a text for the translation tools, which find it by this name; the text stays as it is
// (the window translates it where it shows it). No Qt here: the tables build without it.
#define QT_TRANSLATE_NOOP(scope, text) text

namespace {
const OptionEntry notUsed[] = {{0, "NOT USED"}};
}

const OptionList kNotUsedOptions(notUsed);

int OptionList::find(int value) const
{
    for (int i = 0; i < count; ++i)
        if (rows[i].value == value)
            return i;
    return -1;
}

const OptionEntry *OptionList::byValue(int value) const
{
    const int at = find(value);
    return at < 0 ? nullptr : &rows[at];
}

namespace caption {
const char *const kMmc = QT_TRANSLATE_NOOP("Settings", "MMC TYPE:");
const char *const kMbc = QT_TRANSLATE_NOOP("Settings", "MBC TYPE:");
const char *const kRomSize = QT_TRANSLATE_NOOP("Settings", "ROM SIZE:");
const char *const kRamType = QT_TRANSLATE_NOOP("Settings", "RAM TYPE:");
const char *const kRamSize = QT_TRANSLATE_NOOP("Settings", "RAM SIZE:");
const char *const kUnused = QT_TRANSLATE_NOOP("Settings", "Not Used:");
} // namespace caption

FieldLayout unusedField() { return {caption::kUnused, {}}; }
