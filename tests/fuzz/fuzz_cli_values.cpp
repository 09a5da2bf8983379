// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's words: ROM sizes, MMC types and console names as a user may type them,
// and the bytes of file names that are not text.

#include "drivers/consoles.h"
#include "tools/cli/arguments.h"
#include "tools/cli/values.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);
    for (const ConsoleDescriptor &c : consoles()) {
        const ParsedValue rom = parseRomSize(c.code, text);
        if (rom.ok)
            (void)settingText(c.code, RomSizeField, rom.value);
        const ParsedMapper mmc = parseMmcType(c.code, text);
        if (mmc.ok && !mmc.mapper.belongsTo(c.code))
            __builtin_trap(); // a name of one console never gives another's mapper
        if (mmc.ok)
            (void)settingText(c.code, MmcField, mmc.mapper.option());
    }
    (void)console_by_name(text);
    // A word's bytes survive the trip through text.
    const QString word = argumentText(bytes);
    if (argumentBytes(word) != bytes)
        __builtin_trap();
    (void)shownText(word);
    return 0;
}
