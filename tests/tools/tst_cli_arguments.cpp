// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's words as text and back: any bytes return as themselves, UTF-8 reads as
// the text it is, and what is not UTF-8 shows as U+FFFD.
#include "tools/cli/arguments.h"

#include <QtTest>

// A row gives the raw bytes of one word and the form it prints in. The test turns the bytes into
// text once, then checks two uses of that text: argumentBytes must give the same bytes back, and
// shownText must give the printable form.
class TestCliArguments : public QObject {
    Q_OBJECT
private slots:
    void wordsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // as it prints
        QTest::newRow("plain") << QByteArray("game.gb") << "game.gb";
        QTest::newRow("UTF-8 of two, three and four bytes")
            << QByteArray("\xC3\xA9\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xF0\x9F\x8E\xAE.gb")
            << QString::fromUtf8("\xC3\xA9\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xF0\x9F\x8E\xAE.gb");
        // U+FFFD stands for one byte here, not for one bad run: two bad bytes print two of them.
        QTest::newRow("bytes that start nothing") << QByteArray("bad\xFF\xFE.gb") << QString("bad\uFFFD\uFFFD.gb");
        QTest::newRow("a sequence cut short, at the end") << QByteArray("a\xE3\x82") << QString("a\uFFFD\uFFFD");
        QTest::newRow("a sequence cut short, in the middle") << QByteArray("\xE3\x82" "b") << QString("\uFFFD\uFFFD" "b");
        QTest::newRow("an overlong slash") << QByteArray("x\xC0\xAF" "y") << QString("x\uFFFD\uFFFD" "y");
        // ED B2 80 would decode to U+DC80, a lone low surrogate, which UTF-8 does not allow, so
        // its three bytes show as three U+FFFD.
        QTest::newRow("an encoded surrogate") << QByteArray("\xED\xB2\x80") << QString("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString("\uFFFD\uFFFD\uFFFD\uFFFD");
        // F0 90 82 80 is U+10080, in UTF-16 the pair D800 DC80. The stray 0x80 after it must still
        // be told apart from that DC80, or the bytes would not come back.
        QTest::newRow("a character whose low half looks like an escaped byte")
            << QByteArray("\xF0\x90\x82\x80\x80") << QString::fromUtf8("\xF0\x90\x82\x80") + QString("\uFFFD");
    }
    void wordsKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString text = argumentText(bytes);
        // Compared as hex so that a failure prints the differing bytes legibly.
        QCOMPARE(argumentBytes(text).toHex(), bytes.toHex());
        QCOMPARE(shownText(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
