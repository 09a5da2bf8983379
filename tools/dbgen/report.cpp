// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

namespace dbgen {

// Formats the messages of a run and prints them as they come; a note is only printed, while add()
// also stores the line, which is what failed() looks at for errors.
void Report::note(const QString &text)
{
    if (out_)
        std::fprintf(out_, "%s\n", text.toLocal8Bit().constData());
}

void Report::add(QStringList &to, const char *kind, const Where &where, const QString &text)
{
    QString line = where.file;
    if (where.line > 0)
        line += QLatin1Char(':') + QString::number(where.line);
    line += QStringLiteral(": %1: %2").arg(QLatin1String(kind), text);
    to << line;
    if (out_)
        std::fprintf(out_, "%s\n", line.toLocal8Bit().constData());
}

} // namespace dbgen
