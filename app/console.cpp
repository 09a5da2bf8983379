// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include "dialogs.h"
#include "preferences.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// Keeps the log as paragraphs of a read-only text document and writes it out as plain text. Every
// entry passes through appendLog(), which opens a block at the end; appendLink() then adds an
// anchor to that same block. The mouse handlers find such anchors again under the pointer and turn
// a click into linkActivated. plainLog() walks the blocks for saveTo(), which the context menu
// reaches through saveLog().
const QString Console::separator = QStringLiteral("<hr><br>");
// The log's blue-grey, its text, and a navy for links that reads on it (WCAG AA: at least 4.5:1).
const QColor Console::kBackground(112, 146, 190);
const QColor Console::kText(0, 0, 0);
const QColor Console::kLink(0, 0, 128);
// Empty by default, in which case saveLog() asks through dialogs().
Console::SaveDialog Console::saveDialog;

Console::Console(QWidget *parent) : QTextEdit(parent)
{
    setMinimumWidth(400);
    setReadOnly(true); // selectable with the mouse, not editable
    QPalette palette;
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Link, kLink);
    setPalette(palette);
    setFont(QFont(QStringLiteral("Courier"), 9));
    // Without tracking, move events come only while a button is held, and mouseMoveEvent() would
    // miss a plain hover.
    viewport()->setMouseTracking(true); // the pointer becomes a hand over a link
}

// Writes with a cursor of its own, so text the user has selected is not overwritten. Moving the
// visible cursor to the end afterwards scrolls there and drops that selection.
void Console::appendLog(const QString &text)
{
    QTextCursor end(document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    // A fresh block: never inherit the rule of the separator before it.
    if (!document()->isEmpty())
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // Only an entry that equals the separator as a whole is read as HTML; one that merely contains
    // it stays text.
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

// Relies on appendLog() leaving `text` at the very end, so that the link continues its paragraph.
// The next entry starts with a plain format and does not inherit the link's.
void Console::appendLink(const QString &text, const QString &shown, const QString &target)
{
    appendLog(text);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(target);
    link.setFontUnderline(true);
    link.setForeground(palette().color(QPalette::Link));
    end.insertText(shown, link);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void Console::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(anchorAt(event->pos()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(event);
}

void Console::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first, so that the selection is final when it is tested below: a drag
    // that ends on a link selects text and opens nothing.
    QTextEdit::mouseReleaseEvent(event);
    const QString target = anchorAt(event->pos());
    // A click, not the end of a selection.
    if (event->button() == Qt::LeftButton && !target.isEmpty() && !textCursor().hasSelection())
        emit linkActivated(target);
}

// Each block ends in one line break: entries "a" and "b" give two lines. An empty document still
// has one block and gives a single line break.
QString Console::plainLog() const
{
    QStringList lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            lines << QString(40, QLatin1Char('-'));
        else
            lines << b.text().remove(QChar(QChar::LineSeparator)); // the separator's line break
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A short write counts as a failure, and nothing replaces `path` before commit(). `error` is
// written without a test, so it must point to a string.
bool Console::saveTo(const QString &path, QString *error)
{
    QSaveFile file(path);
    const QByteArray bytes = plainLog().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QMenu *Console::createLogMenu()
{
    QMenu *menu = createStandardContextMenu(); // Copy, Select All (the log is read-only)
    menu->addSeparator();
    QAction *save = menu->addAction(tr("&Save Log..."), this, &Console::saveLog);
    save->setObjectName(QStringLiteral("saveLogAction"));
    QAction *clear = menu->addAction(tr("C&lear Log"), this, &Console::clearLog);
    clear->setObjectName(QStringLiteral("clearLogAction"));
    // Read once, as the menu is made, so each opening needs a fresh menu.
    const bool empty = document()->isEmpty();
    save->setEnabled(!empty);
    clear->setEnabled(!empty);
    return menu;
}

void Console::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createLogMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void Console::saveLog()
{
    QString folder = preferences::lastFolder();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QString caption = tr("Save Log");
    const QString start = QDir(folder).filePath(QStringLiteral("carvex-log.txt"));
    const QString filter = tr("Text files (*.txt)");
    const QString path = saveDialog ? saveDialog(this, caption, start, filter)
                                    : dialogs().saveFile(this, caption, start, filter, QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QString error;
    // The failure is logged after the attempt and so becomes part of the log that a later save
    // writes.
    if (!saveTo(path, &error))
        appendLog(tr("The log could not be saved to %1: %2").arg(path, error));
}

void Console::clearLog() { clear(); }
