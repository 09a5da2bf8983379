// SPDX-License-Identifier: GPL-3.0-or-later
// The log view: the separator draws a rule, every other text stays as it stands, the view
// follows the last line, and the user cannot change the log; its menu copies, saves and clears.

#include "app/console.h"
#include "logview.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {
// Walks the document block by block and fragment by fragment, stopping at the first run of text
// heavier than normal. A fragment with no weight of its own counts as normal, so only formatting
// that came from a parsed tag such as <b> or <h1> is found.
bool anyBold(const QTextDocument *doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() > QFont::Normal)
                return true;
    return false;
}
} // namespace

// Each test builds its own Console, so the documents are independent. What they share is the
// static Console::saveDialog, which a test that sets it must empty again before it ends.
class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void separatorIsARuleAndNothingElseIsMarkup_data();
    void separatorIsARuleAndNothingElseIsMarkup();
    void followsTheLastLine();
    void userCanSelectAndCopyButNotEdit();
    void menuCopiesSavesAndClears();
    void savingWhereNoFileCanBeWrittenSaysWhy();
    void linksAndTextReadOnTheLogsColours();
};

void TestConsole::separatorIsARuleAndNothingElseIsMarkup_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("cartridge title with a tag") << "<b>X" << QStringList{"<b>X"};
    QTest::newRow("a whole html document") << "<html><body><h1>T</h1></body></html>"
                                          << QStringList{"<html><body><h1>T</h1></body></html>"};
    QTest::newRow("entity") << "A &amp; B" << QStringList{"A &amp; B"};
    QTest::newRow("rule inside a longer text") << "x<hr><br>" << QStringList{"x<hr><br>"};
    QTest::newRow("line breaks become paragraphs") << "Reading data from ROM to file:\n/tmp/a.md"
                                                  << QStringList{"Reading data from ROM to file:", "/tmp/a.md"};
    // Taken as a plain separator, the break would give two empty paragraphs; the log is to show
    // one. In the next row the same break follows text and does open an empty paragraph after it.
    QTest::newRow("CR LF alone is one empty line") << "\r\n" << QStringList{""};
    QTest::newRow("CR LF at the end: the text, then an empty line") << "Default is MD\r\n"
                                                                     << QStringList{"Default is MD", ""};
}

void TestConsole::separatorIsARuleAndNothingElseIsMarkup()
{
    QFETCH(QString, line);
    QFETCH(QStringList, shown);
    Console log;
    log.appendLog(QStringLiteral(">Success!"));
    log.appendLog(QStringLiteral("<hr><br>"));
    // The tested line stands between the rule and a plain last line, so formatting that leaks into
    // it or out of it shows up.
    log.appendLog(line);
    log.appendLog(QStringLiteral("last"));

    // One rule, and the lines after it do not inherit it.
    QCOMPARE(logLines(log.document()), QStringList{">Success!"} + kSeparator + shown + QStringList{"last"});
    // The comparison above sees only texts and rules; a weight left on a character format needs
    // this check.
    QVERIFY(!anyBold(log.document()));
}

void TestConsole::followsTheLastLine()
{
    Console log;
    // Small enough that the hundred lines below overflow the view and give the scroll bar a range.
    log.resize(400, 120);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 100; ++i)
        log.appendLog(QStringLiteral("line %1").arg(i));
    QScrollBar *bar = log.verticalScrollBar();
    // Without a range, setting the bar to 0 would move nothing and the test would prove nothing.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0); // the user scrolls up
    log.appendLog(QStringLiteral("newest"));
    QVERIFY(log.textCursor().atEnd());
    QVERIFY(bar->value() > 0);
    // Both rectangles are in viewport coordinates, so this holds only if the last line is really
    // in sight, not merely nearer.
    QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
}

void TestConsole::userCanSelectAndCopyButNotEdit()
{
    Console log;
    log.appendLog(QStringLiteral("Select : GBA"));
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.setFocus();
    // Were the log editable, these keys would leave "type" and a new paragraph behind: they do not
    // cancel each other out.
    QTest::keyClicks(&log, QStringLiteral("typed"));
    QTest::keyClick(&log, Qt::Key_Backspace);
    QTest::keyClick(&log, Qt::Key_Return);
    QCOMPARE(log.toPlainText(), QStringLiteral("Select : GBA"));

    // The calls below select and copy from code, so the mouse's own permission is checked
    // separately.
    QVERIFY(log.textInteractionFlags() & Qt::TextSelectableByMouse);
    log.selectAll();
    log.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Select : GBA"));
}

void TestConsole::menuCopiesSavesAndClears()
{
    QTemporaryDir dir;
    Console log;
    log.appendLog(QStringLiteral("Select : GB/GBC"));
    log.appendLog(QStringLiteral("Title: ポケモン"));
    log.appendLog(QStringLiteral(">Success!"));
    log.appendLog(Console::separator);
    log.appendLog(QStringLiteral("after"));

    // The caller owns the menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(log.createLogMenu());
    QStringList texts;
    // Reduces an action's text to its bare label: "&Copy\tCtrl+C" becomes "Copy", without the
    // mnemonic mark and the shortcut after the tab.
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(texts.contains(QStringLiteral("Copy")) && texts.contains(QStringLiteral("Select All")),
             qPrintable(texts.join(", ")));

    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QString asked;
    // Stands in for the file dialog, which would otherwise wait for a user. It holds references to
    // this function's locals, so it is emptied right after the trigger, before any check that
    // could return early.
    Console::saveDialog = [&](QWidget *, const QString &, const QString &start, const QString &filter) {
        asked = start + QLatin1Char('|') + filter;
        return path;
    };
    menu->findChild<QAction *>(QStringLiteral("saveLogAction"))->trigger();
    Console::saveDialog = {};
    QVERIFY(asked.endsWith(QLatin1String("carvex-log.txt|Text files (*.txt)")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The rule is saved as 40 dashes with an empty line on either side, the Japanese title as
    // UTF-8, and the last line ends with a newline too.
    QCOMPARE(QString::fromUtf8(saved.readAll()),
             QStringLiteral("Select : GB/GBC\nTitle: ポケモン\n>Success!\n\n%1\n\nafter\n").arg(QString(40, '-')));

    menu->findChild<QAction *>(QStringLiteral("clearLogAction"))->trigger();
    QVERIFY(log.document()->isEmpty());
    // A second menu, built after the clear, because the state of its save action is read from a
    // log that is now empty.
    std::unique_ptr<QMenu> empty(log.createLogMenu());
    QVERIFY(!empty->findChild<QAction *>(QStringLiteral("saveLogAction"))->isEnabled());
    log.appendLog(QStringLiteral("next")); // the log goes on after a clear
    QCOMPARE(logLines(log.document()), QStringList{"next"});
}

void TestConsole::savingWhereNoFileCanBeWrittenSaysWhy()
{
    QTemporaryDir dir;
    Console log;
    log.appendLog(QStringLiteral("line"));
    // The folder "missing" is never created, so opening the file for writing fails.
    const QString path = dir.filePath(QStringLiteral("missing/log.txt"));
    Console::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    log.saveLog();
    Console::saveDialog = {};
    QVERIFY(!QFile::exists(path));
    const QStringList lines = logLines(log.document());
    // The failure is reported in the log itself, as a second line after the one that was to be
    // saved.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith(QStringLiteral("The log could not be saved to ") + path + QStringLiteral(": ")),
             qPrintable(lines[1]));
    // The reason's wording depends on the system, so only its presence after the colon is
    // required.
    QVERIFY(lines[1].size() > QString(QStringLiteral("The log could not be saved to ") + path + QStringLiteral(": ")).size());
}

QTEST_MAIN(TestConsole)
// WCAG AA for normal text: a contrast of at least 4.5:1 between the text and its background,
// for the log's own text and for the link of a saved image.
void TestConsole::linksAndTextReadOnTheLogsColours()
{
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted. The
    // weights add up to 1, so black gives 0 and white 1.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives (1 + 0.05) / (0 + 0.05) = 21, the highest possible value.
    auto contrast = [&](const QColor &a, const QColor &b) {
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    Console log;
    const QColor base = log.palette().color(QPalette::Base);
    QCOMPARE(base, Console::kBackground);
    log.appendLink(QStringLiteral("Saved as "), QStringLiteral("game.gb"), QStringLiteral("file:///tmp/game.gb"));
    QTextBlock last = log.document()->lastBlock();
    // Stays invalid unless the last block holds an anchor, which the isValid() check below turns
    // into a failure instead of a contrast measured on no colour.
    QColor link;
    for (auto it = last.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            link = it.fragment().charFormat().foreground().color();
    QVERIFY(link.isValid());
    QVERIFY2(contrast(link, base) >= 4.5, qPrintable(QString::number(contrast(link, base))));
    QVERIFY2(contrast(log.palette().color(QPalette::Text), base) >= 4.5, "the log's text");
}

#include "tst_console.moc"
