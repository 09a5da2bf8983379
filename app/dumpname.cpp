// SPDX-License-Identifier: GPL-3.0-or-later
#include "dumpname.h"

#include "tabgui.h"

#include "drivers/consoles.h"

#include <QCoreApplication>

namespace {
// A product code of zeros ("0", "00-000") is what an unnamed cartridge carries, not a name.
bool namesSomething(const QString &name)
{
    for (const QChar c : name)
        if (c.isLetter() || (c.isDigit() && c != QLatin1Char('0')))
            return true;
    return false;
}
} // namespace

QString dumpFileName(int code, const QString &cartridgeName, const QString &extension, const QDate &day)
{
    const ConsoleDescriptor *console = console_by_code(code);
    const QString ext = !extension.isEmpty() ? extension : console ? QString::fromUtf8(console->extension) : QString();
    if (namesSomething(cartridgeName)) {
        const QString name = TabGui::proposedFileName(cartridgeName, ext);
        if (!name.isEmpty())
            return name;
    }
    const QString base = (console ? QString::fromLatin1(console->name()).toUpper() : QStringLiteral("ROM")) +
                         QLatin1Char(' ') + day.toString(Qt::ISODate);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString dumpFilters(int code)
{
    const ConsoleDescriptor *console = console_by_code(code);
    const QString all = QCoreApplication::translate("TabGui", "All files (*)");
    return console ? QCoreApplication::translate("TabGui", console->filter) + QStringLiteral(";;") + all : all;
}
