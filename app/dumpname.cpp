// SPDX-License-Identifier: GPL-3.0-or-later
#include "dumpname.h"

#include "tabgui.h"

#include "drivers/consoles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// A product code of zeros ("0", "00-000") is what an unnamed cartridge carries, not a name.
bool namesSomething(const QString &name)
{
    // One letter or one digit from 1 to 9 is enough: "00-105" counts because of its 1, while
    // "00-000" and an empty name do not.
    for (const QChar c : name)
        if (c.isLetter() || (c.isDigit() && c != QLatin1Char('0')))
            return true;
    return false;
}
} // namespace

QString dumpFileName(int code, const QString &cartridgeName, const QString &extension, const QDate &day)
{
    const ConsoleDescriptor *console = console_by_code(code);
    // An unknown console code with no extension given leaves this empty, and the name then ends
    // without a dot.
    const QString ext = !extension.isEmpty() ? extension : console ? QString::fromUtf8(console->extension) : QString();
    if (namesSomething(cartridgeName)) {
        // The cleaning can leave nothing of the name, in which case the console and date name
        // below is used.
        const QString name = TabGui::proposedFileName(cartridgeName, ext);
        if (!name.isEmpty())
            return name;
    }
    const QString base = (console ? QString::fromLatin1(console->name()).toUpper() : QStringLiteral("ROM")) +
                         QLatin1Char(' ') + day.toString(Qt::ISODate);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString free_file_name(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    auto taken = [&dir](const QString &candidate) {
        // exists() follows links and is false for a dangling one, so the link itself is tested
        // too.
        for (const QString &file : {candidate, candidate + QStringLiteral(".txt"), candidate + QStringLiteral(".json")})
            if (QFileInfo::exists(dir.filePath(file)) || QFileInfo(dir.filePath(file)).isSymLink())
                return true;
        return false;
    };
    if (!taken(name))
        return name;
    // "Game.gb" becomes "Game (2).gb"; a name without an extension takes the number at its end.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".gb" becomes ".gb (2)", while
    // "Game.v1.gb" is split at its last dot.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n < 10000; ++n) {
        // Only the literal goes through arg(), so a "%1" within the cartridge's name stays as it
        // is.
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + ext;
        if (!taken(candidate))
            return candidate;
    }
    return name; // a folder that full: the save dialog asks before it replaces anything
}

QString dumpFilters(int code)
{
    const ConsoleDescriptor *console = console_by_code(code);
    const QString all = QCoreApplication::translate("TabGui", "All files (*)");
    return console ? QCoreApplication::translate("TabGui", console->filter) + QStringLiteral(";;") + all : all;
}
