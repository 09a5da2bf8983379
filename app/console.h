#pragma once
// The log view of the operations tab: read-only, grows for the life of the window, and follows
// the last line. Lines come from the tab itself, from the reader and from cartridge headers and
// databases; they are shown exactly as they stand. Only the tab's separator draws a rule.

#include <QTextEdit>

class Console : public QTextEdit {
    Q_OBJECT
public:
    explicit Console(QWidget *parent = nullptr);

    // Appends one entry as a new paragraph and scrolls to it. The separator "<hr><br>" becomes
    // a horizontal rule; any other text is plain text, its line breaks paragraph breaks.
    void appendLog(const QString &text);

    static const QString separator; // "<hr><br>"
};
