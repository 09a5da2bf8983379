// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log as a test sees it: one string per paragraph, a horizontal rule as kRule.
// The separator "<hr><br>" renders as an empty paragraph, the rule, and its line break.

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

inline const QString kRule = QStringLiteral("=== rule ===");
inline const QStringList kSeparator = {QString(), kRule, QString()};

inline QStringList logLines(const QTextDocument *doc)
{
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            lines << kRule;
        else
            lines << b.text().remove(QChar(QChar::LineSeparator));
    }
    return lines;
}
