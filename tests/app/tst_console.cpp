// The log view: the separator draws a rule, every other text stays as it stands, the view
// follows the last line, and the user cannot change the log.

#include "app/console.h"
#include "logview.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

namespace {
bool anyBold(const QTextDocument *doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() > QFont::Normal)
                return true;
    return false;
}
} // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void separatorIsARuleAndNothingElseIsMarkup_data();
    void separatorIsARuleAndNothingElseIsMarkup();
    void followsTheLastLine();
    void userCanSelectAndCopyButNotEdit();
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
    log.appendLog(line);
    log.appendLog(QStringLiteral("last"));

    // One rule, and the lines after it do not inherit it.
    QCOMPARE(logLines(log.document()), QStringList{">Success!"} + kSeparator + shown + QStringList{"last"});
    QVERIFY(!anyBold(log.document()));
}

void TestConsole::followsTheLastLine()
{
    Console log;
    log.resize(400, 120);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 100; ++i)
        log.appendLog(QStringLiteral("line %1").arg(i));
    QScrollBar *bar = log.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0); // the user scrolls up
    log.appendLog(QStringLiteral("newest"));
    QVERIFY(log.textCursor().atEnd());
    QVERIFY(bar->value() > 0);
    QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
}

void TestConsole::userCanSelectAndCopyButNotEdit()
{
    Console log;
    log.appendLog(QStringLiteral("Select : GBA"));
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.setFocus();
    QTest::keyClicks(&log, QStringLiteral("typed"));
    QTest::keyClick(&log, Qt::Key_Backspace);
    QTest::keyClick(&log, Qt::Key_Return);
    QCOMPARE(log.toPlainText(), QStringLiteral("Select : GBA"));

    QVERIFY(log.textInteractionFlags() & Qt::TextSelectableByMouse);
    log.selectAll();
    log.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Select : GBA"));
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
