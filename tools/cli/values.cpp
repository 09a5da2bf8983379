#include "values.h"

#include "drivers/consoles.h"

#include <QRegularExpression>
#include <QStringList>

const CliConsole kCliConsoles[] = {
    {"md", kCodeMd}, {"sms", kCodeSms}, {"msx", kCodeMsx}, {"sfc", kCodeSfc}, {"gb", kCodeGb}, {"gba", kCodeGba},
};
const int kCliConsoleCount = int(sizeof kCliConsoles / sizeof kCliConsoles[0]);

namespace {

// Units a size may carry, in bytes. "Mbit" is how cartridge makers count.
struct Unit {
    const char *name;
    int bytes;
};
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

const OptionEntry *optionsOf(int code, Field field)
{
    const ConsoleFields *layout = consoleFields(code);
    return layout ? layout->fields[field].options : nullptr;
}

const OptionEntry *byText(const OptionEntry *table, const QString &text)
{
    const QString want = folded(text);
    for (int i = 0; table && i < kMaxOptions && table[i].index >= 0; ++i)
        if (folded(QString::fromUtf8(table[i].text)) == want)
            return &table[i];
    return nullptr;
}

const OptionEntry *byValue(const OptionEntry *table, int value)
{
    const int at = table ? findOptionByValue(table, value) : -1;
    return at < 0 ? nullptr : &table[at];
}

ParsedValue accepted(int value)
{
    ParsedValue p;
    p.ok = true;
    p.value = value;
    return p;
}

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
    const OptionEntry *table = optionsOf(code, RomSizeField);
    for (int i = 0; table && i < kMaxOptions && table[i].index >= 0; ++i)
        texts << QString::fromUtf8(table[i].text);
    return QStringLiteral("ROM sizes of %1: %2; or a byte count such as %3")
        .arg(consoleTitle(code), texts.join(QStringLiteral(", ")))
        .arg(table ? table[0].value : 0);
}

QString validTypes(int code)
{
    QStringList texts;
    const OptionEntry *table = optionsOf(code, MmcField);
    for (int i = 0; table && i < kMaxOptions && table[i].index >= 0; ++i)
        texts << QStringLiteral("%1 (%2)").arg(table[i].value).arg(QString::fromUtf8(table[i].text));
    return QStringLiteral("MMC types of %1: %2").arg(consoleTitle(code), texts.join(QStringLiteral(", ")));
}

} // namespace

const CliConsole *cliConsoleByName(const QString &name)
{
    for (const CliConsole &c : kCliConsoles)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString cliConsoleNames()
{
    QStringList names;
    for (const CliConsole &c : kCliConsoles)
        names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

QString consoleTitle(int code)
{
    const ConsoleRow *row = consoleByCode(code);
    return row ? QString::fromUtf8(row->name) : QString::number(code);
}

int largestRomSize()
{
    int largest = 0;
    for (const CliConsole &c : kCliConsoles) {
        const OptionEntry *table = optionsOf(c.code, RomSizeField);
        for (int i = 0; table && i < kMaxOptions && table[i].index >= 0; ++i)
            largest = qMax(largest, table[i].value);
    }
    return largest;
}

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
        const qulonglong bytes = given.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? given.mid(2).toULongLong(&ok, 16)
                                     : given.toULongLong(&ok, 10);
        if (!ok || bytes > qulonglong(largestRomSize()))
            return rejected(QStringLiteral("ROM size %1 is more than any cartridge holds (at most %2 bytes)")
                                .arg(quoted(given))
                                .arg(largestRomSize()));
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
            const qulonglong bytes = m.captured(1).toULongLong(&ok) * qulonglong(u.bytes);
            if (ok && m.captured(1).size() < 10 && bytes <= qulonglong(largestRomSize()) &&
                byValue(optionsOf(code, RomSizeField), int(bytes)))
                return accepted(int(bytes));
            break;
        }
    }
    return rejected(QStringLiteral("%1 is not a ROM size of %2. Valid %3")
                        .arg(quoted(given), consoleTitle(code), validSizes(code)));
}

ParsedValue parseMmcType(int code, const QString &text)
{
    const OptionEntry *table = optionsOf(code, MmcField);
    if (!table)
        return rejected(QStringLiteral("%1 takes no MMC type").arg(consoleTitle(code)));
    const QString given = text.trimmed();
    if (const OptionEntry *option = byText(table, given))
        return accepted(option->value);
    bool isNumber = false;
    const int value = given.toInt(&isNumber, 10);
    if (isNumber && byValue(table, value))
        return accepted(value);
    return rejected(QStringLiteral("%1 is not an MMC type of %2. Valid %3")
                        .arg(quoted(given), consoleTitle(code), validTypes(code)));
}

QString fieldName(Field field)
{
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
    if (const OptionEntry *option = byValue(optionsOf(code, field), value))
        return QString::fromUtf8(option->text);
    const bool size = field == RomSizeField || field == RamSizeField;
    return QStringLiteral("%1%2 (no %3 option of %4 carries this value)")
        .arg(value)
        .arg(size ? QStringLiteral(" bytes") : QString())
        .arg(fieldName(field), consoleTitle(code));
}
