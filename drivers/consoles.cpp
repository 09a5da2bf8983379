// SPDX-License-Identifier: GPL-3.0-or-later
#include "consoles.h"

#include <QStringList>

#include <algorithm>

// Holds the table of the reader's consoles and the lookups that start from it. consoles() builds
// the rows once, on its first call, and they do not change afterwards, so the pointers that
// console_by_code and console_by_name return stay valid while the program runs. A lookup that
// finds nothing gives nullptr, which the mapper functions turn into MapperId() or nullopt.
const std::vector<ConsoleDescriptor> &consoles()
{
    static const std::vector<ConsoleDescriptor> rows = {
        md_console(), sms_console(), msx_console(), sfc_console(), gb_console(), gba_console(),
    };
    return rows;
}

const ConsoleDescriptor *console_by_code(int code)
{
    for (const ConsoleDescriptor &c : consoles())
        if (c.code == code)
            return &c;
    return nullptr;
}

const ConsoleDescriptor *console_by_name(const QString &name)
{
    for (const ConsoleDescriptor &c : consoles())
        if (name.compare(QLatin1String(c.name()), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString console_names()
{
    QStringList names;
    for (const ConsoleDescriptor &c : consoles())
        names << QString::fromLatin1(c.name());
    return names.join(QStringLiteral(", "));
}

std::uint32_t ConsoleDescriptor::smallestRomSize() const
{
    // Zero means that nothing was found yet. Entries of zero or less are skipped: a list of 0,
    // 0x8000 and 0x4000 gives 0x4000, and a list without a positive size falls back to 0x2000.
    std::uint32_t smallest = 0;
    for (const OptionEntry &e : options(RomSizeField))
        if (e.value > 0 && (smallest == 0 || std::uint32_t(e.value) < smallest))
            smallest = std::uint32_t(e.value);
    return smallest ? smallest : 0x2000;
}

std::uint32_t ConsoleDescriptor::largestRomSize() const
{
    std::uint32_t largest = 0;
    for (const OptionEntry &e : options(RomSizeField))
        largest = std::max(largest, std::uint32_t(std::max(e.value, 0)));
    return largest;
}

MapperId mapper_from_option(int code, int value)
{
    const ConsoleDescriptor *console = console_by_code(code);
    if (!console || !console->dumpTakesMmcType || !console->options(MmcField).byValue(value))
        return MapperId();
    return MapperId(code, value);
}

namespace {
// What people type: case and blanks do not matter ("Ascii/8kb with 8kb SRAM " is "ascii/8kbwith8kbsram").
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c.toCaseFolded();
    return out;
}
} // namespace

std::optional<MapperId> mapper_named(int code, const QString &name)
{
    const ConsoleDescriptor *console = console_by_code(code);
    if (!console || !console->dumpTakesMmcType)
        return std::nullopt;
    const QString want = folded(name);
    if (want.isEmpty())
        return std::nullopt;
    for (const OptionEntry &e : console->options(MmcField))
        if (folded(QString::fromUtf8(e.text)) == want)
            return mapper_from_option(code, e.value);
    // The alias table may know a mapper that the settings do not offer, so its answer counts only
    // when the option list carries it and it belongs to this console.
    if (console->mapperNamed)
        if (const std::optional<MapperId> m = console->mapperNamed(name.trimmed()))
            if (console->options(MmcField).byValue(m->option()) && m->belongsTo(code))
                return m;
    return std::nullopt;
}
