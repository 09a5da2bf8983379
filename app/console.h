// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log view of the operations tab: read-only, and follows the last line. Lines come from the
// tab itself, from the reader and from cartridge headers and databases; they are shown exactly
// as they stand. Only the tab's separator draws a rule. Its context menu copies, saves the log
// to a text file, and clears it. A saved image's name in it is a link that shows the file in its
// folder.

#include <QColor>
#include <QTextEdit>

#include <functional>

class QMenu;

class Console : public QTextEdit {
    Q_OBJECT
public:
    explicit Console(QWidget *parent = nullptr);

    // Appends one entry as a new paragraph and scrolls to it. The separator "<hr><br>" becomes
    // a horizontal rule; any other text is plain text, its line breaks paragraph breaks.
    void appendLog(const QString &text);

    // Appends `text` followed by `shown` as a link to `target`: a click on it emits linkActivated.
    void appendLink(const QString &text, const QString &shown, const QString &target);

    // The log as plain text, one line per paragraph, a rule as a line of dashes.
    QString plainLog() const;
    // Writes plainLog() to `path` (UTF-8), replacing it whole or not at all; on failure
    // `error` says why.
    bool saveTo(const QString &path, QString *error);

    // The context menu: Copy and Select All, then Save Log and Clear Log (caller owns it).
    QMenu *createLogMenu();

    // Asks for the file a log is saved to; "" when the user cancels. Replaceable by tests.
    using SaveDialog = std::function<QString(QWidget *parent, const QString &caption,
                                             const QString &dir, const QString &filter)>;
    static SaveDialog saveDialog;

    static const QString separator; // "<hr><br>"
    // The log's colours: its background, its text and its links.
    static const QColor kBackground, kText, kLink;

signals:
    // A link of the log was clicked.
    void linkActivated(const QString &target);

public slots:
    // Asks for a file and saves the log to it; a failure is told in the log.
    void saveLog();
    void clearLog();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
