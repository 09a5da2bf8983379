#include "console.h"

#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

const QString Console::separator = QStringLiteral("<hr><br>");

Console::Console(QWidget *parent) : QTextEdit(parent)
{
    setMinimumWidth(400);
    setReadOnly(true); // selectable with the mouse, not editable
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(112, 146, 190, 255));
    setPalette(palette);
    setFont(QFont(QStringLiteral("Courier"), 9));
}

void Console::appendLog(const QString &text)
{
    QTextCursor end(document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    // A fresh block: never inherit the rule of the separator before it.
    if (!document()->isEmpty())
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    if (text == separator) {
        end.insertHtml(text);
    } else if (text != QLatin1String("\r\n")) { // CR LF alone: the fresh block is the empty line
        // Never markup: a cartridge title such as "<b>X" keeps its brackets.
        end.insertText(text, QTextCharFormat());
    }
    end.endEditBlock();

    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}
