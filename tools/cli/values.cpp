// SPDX-License-Identifier: GPL-3.0-or-later
#include "values.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Units a size may carry, in bytes. "Mbit" is how cartridge makers count.
struct Unit {
    // Lower case, because parseRomSize lowers the typed unit before it compares the two exactly.
    const char *name;
    int bytes;
};
// Each name stands here once, so parseRomSize can stop at the first match. Mbit is 1 << 17 =
// 131072 bytes, an eighth of the megabyte's 1 << 20.
const Unit units[] = {
    {"k", 1 << 10},     {"kb", 1 << 10},    {"kib", 1 << 10},   {"kbyte", 1 << 10}, {"kbytes", 1 << 10},
    {"m", 1 << 20},     {"mb", 1 << 20},    {"mib", 1 << 20},   {"mbyte", 1 << 20}, {"mbytes", 1 << 20},
    {"mbit", 1 << 17},
};

// Option texts compare without case and without blanks: "16 mbit" is "16 Mbit".
QString folded(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c.toLower();
    return out;
}

// A code without a descriptor gives an empty list, so the lookups below find nothing instead of
// following a null pointer.
OptionList optionsOf(int code, Field field)
{
    const ConsoleDescriptor *console = console_by_code(code);
    return console ? console->options(field) : OptionList();
}

// Folds both sides and returns the first entry whose text agrees, or null when none does.
const OptionEntry *byText(const OptionList &table, const QString &text)
{
    const QString want = folded(text);
    for (const OptionEntry &e : table)
        if (folded(QString::fromUtf8(e.text)) == want)
            return &e;
    return nullptr;
}

ParsedValue accepted(int value)
{
    ParsedValue p;
    p.ok = true;
    p.value = value;
    return p;
}

// ok stays false and value stays 0 from the struct's defaults, so a caller must look at ok before
// it uses value.
ParsedValue rejected(const QString &why)
{
    ParsedValue p;
    p.error = why;
    return p;
}

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString validSizes(int code)
{
    QStringList texts;
    const OptionList table = optionsOf(code, RomSizeField);
    for (const OptionEntry &e : table)
        texts << QString::fromUtf8(e.text);
    // The byte count shown as an example is the value of the console's first size option, or 0
    // when it has none.
    return QStringLiteral("ROM sizes of %1: %2; or a byte count such as %3")
        .arg(consoleTitle(code), texts.join(QStringLiteral(", ")))
        .arg(table.empty() ? 0 : table[0].value);
}

QString validTypes(int code)
{
    QStringList texts;
    for (const OptionEntry &e : optionsOf(code, MmcField))
        texts << QStringLiteral("%1 (%2)").arg(e.value).arg(QString::fromUtf8(e.text));
    return QStringLiteral("MMC types of %1: %2").arg(consoleTitle(code), texts.join(QStringLiteral(", ")));
}

} // namespace

QString consoleTitle(int code)
{
    const ConsoleDescriptor *console = console_by_code(code);
    return console ? QString::fromUtf8(console->title) : QString::number(code);
}

// The maximum runs over all consoles, not just the one being parsed, so a byte count beyond this
// console's own list can still pass parseRomSize.
int largestRomSize()
{
    std::uint32_t largest = 0;
    for (const ConsoleDescriptor &c : consoles())
        largest = std::max(largest, c.largestRomSize());
    return int(largest);
}

// Tries three readings in turn: an option's text, a plain byte count, then a number with a unit.
// The option text goes first so that whatever the console's list prints is accepted as it stands.
ParsedValue parseRomSize(int code, const QString &text)
{
    const QString given = text.trimmed();
    if (const OptionEntry *option = byText(optionsOf(code, RomSizeField), given))
        return accepted(option->value);

    // A plain byte count: any size a cartridge can have.
    static const QRegularExpression count(QStringLiteral("^(0x[0-9a-f]+|[0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (count.match(given).hasMatch()) {
        bool ok = false;
        // The base is fixed by the prefix, so a leading zero does not mean octal: 0x80000 gives
        // 524288 and 0100000 gives 100000.
        const qulonglong bytes = given.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? given.mid(2).toULongLong(&ok, 16)
                                     : given.toULongLong(&ok, 10);
        // ok is false when the digits overflow 64 bits. Checking the upper limit here also keeps
        // the conversion to int at the end within range.
        if (!ok || bytes > qulonglong(largestRomSize()))
            return rejected(QStringLiteral("ROM size %1 is more than any cartridge holds (at most %2 bytes)")
                                .arg(quoted(given))
                                .arg(largestRomSize()));
        // For "32" the message reads that it would be 32 bytes and suggests 32K; 1024 itself is
        // accepted.
        if (bytes < qulonglong(kSmallestByteCount))
            return rejected(QStringLiteral("ROM size %1 would be %2 bytes: give a unit (such as %2K) or a byte "
                                           "count of %3 or more")
                                .arg(quoted(given))
                                .arg(bytes)
                                .arg(kSmallestByteCount));
        return accepted(int(bytes));
    }

    // A number with a unit names one of the console's sizes.
    static const QRegularExpression withUnit(QStringLiteral("^([0-9]+)\\s*([a-z]+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = withUnit.match(given);
    if (m.hasMatch()) {
        const QString unit = m.captured(2).toLower();
        for (const Unit &u : units) {
            if (unit != QLatin1String(u.name))
                continue;
            bool ok = false;
            // With "8Mbit" this is 8 * 131072 = 1048576. The product may wrap for a very long
            // number, which the digit limit in the next condition catches.
            const qulonglong bytes = m.captured(1).toULongLong(&ok) * qulonglong(u.bytes);
            // At most nine digits times 1 << 20 stays far below 64 bits, so the product is exact
            // once the length test holds. The size limit must come before byValue, whose argument
            // is narrowed to int. Unlike a plain byte count, the result has to be one of the
            // console's options.
            if (ok && m.captured(1).size() < 10 && bytes <= qulonglong(largestRomSize()) &&
                optionsOf(code, RomSizeField).byValue(int(bytes)))
                return accepted(int(bytes));
            break;
        }
    }
    // All three texts go in through one arg call, so a percent sign and digit typed by the user
    // are not taken for a placeholder.
    return rejected(QStringLiteral("%1 is not a ROM size of %2. Valid %3")
                        .arg(quoted(given), consoleTitle(code), validSizes(code)));
}

ParsedMapper parseMmcType(int code, const QString &text)
{
    ParsedMapper p;
    const ConsoleDescriptor *console = console_by_code(code);
    // The null test has to come first, since the other two read the descriptor. consoleTitle copes
    // with an unknown code by printing its number.
    if (!console || !console->dumpTakesMmcType || console->options(MmcField).empty()) {
        p.error = QStringLiteral("%1 takes no MMC type").arg(consoleTitle(code));
        return p;
    }
    const QString given = text.trimmed();
    std::optional<MapperId> mapper = mapper_named(code, given);
    bool isNumber = false;
    const int value = given.toInt(&isNumber, 10);
    // A name found by mapper_named wins over the number. isNumber matters because toInt returns 0
    // for text that is no number, and 0 could be an option's value.
    if (!mapper && isNumber && console->options(MmcField).byValue(value))
        mapper = mapper_from_option(code, value);
    if (mapper) {
        p.ok = true;
        p.mapper = *mapper;
        return p;
    }
    p.error = QStringLiteral("%1 is not an MMC type of %2. Valid %3").arg(quoted(given), consoleTitle(code), validTypes(code));
    return p;
}

QString fieldName(Field field)
{
    // There is no default label, so compilers that check enum switches can point out a new Field
    // that has no caption here.
    switch (field) {
    case MmcField: return QStringLiteral("MMC type");
    case RomSizeField: return QStringLiteral("ROM size");
    case RamTypeField: return QStringLiteral("RAM type");
    case RamSizeField:
    case FieldCount: break;
    }
    return QStringLiteral("RAM size");
}

QString settingText(int code, Field field, int value)
{
    if (const OptionEntry *option = optionsOf(code, field).byValue(value))
        return QString::fromUtf8(option->text);
    // Only the two size fields count bytes; a type number is printed bare.
    const bool size = field == RomSizeField || field == RamSizeField;
    return QStringLiteral("%1%2 (no %3 option of %4 carries this value)")
        .arg(value)
        .arg(size ? QStringLiteral(" bytes") : QString())
        .arg(fieldName(field), consoleTitle(code));
}
