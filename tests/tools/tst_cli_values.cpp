// SPDX-License-Identifier: GPL-3.0-or-later
// What carvex-cli makes of its words and of the workers' lines: ROM sizes and MMC types read
// against each console's option lists, values shown by their option texts, log lines as plain
// text, and the progress line.
#include "tools/cli/output.h"
#include "tools/cli/values.h"

#include "drivers/consoles.h"

#include <QtTest>

// Each table calls one free function with plain values, so no reader or process is needed. The
// tables carry console codes and fields as int, and -1 marks input that must be refused. The test
// methods share their names with some of the functions they test, so those calls need a leading
// "::"; without it the method itself would be found first.
class TestCliValues : public QObject {
    Q_OBJECT
private slots:
    void romSize_data();
    void romSize();
    void mmcType_data();
    void mmcType();
    void refusalsListTheValidValues();
    void settingText_data();
    void settingText();
    void plainLogLine_data();
    void plainLogLine();
    void progressLine_data();
    void progressLine();
};

void TestCliValues::romSize_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes"); // -1: refused

    // Option texts, without regard to case and blanks.
    QTest::newRow("gb option text") << int(kConsoleGb) << "512KB" << 0x80000;
    QTest::newRow("gb option text, blanks and case") << int(kConsoleGb) << " 512 kb " << 0x80000;
    // Mbit counts bits: 16 * 1048576 / 8 is 2097152 bytes, or 0x200000.
    QTest::newRow("sfc option text") << int(kConsoleSfc) << "16 Mbit" << 0x200000;
    QTest::newRow("sfc option text without the blank") << int(kConsoleSfc) << "16mbit" << 0x200000;
    QTest::newRow("gba option text with a blank") << int(kConsoleGba) << "16 MBIT" << 0x200000;
    QTest::newRow("md option text") << int(kConsoleMd) << "256 Kbytes" << 0x40000;
    QTest::newRow("sfc 12 Mbit, which only the sfc list has") << int(kConsoleSfc) << "12 Mbit" << 0x180000;
    QTest::newRow("12 Mbit is no gb size") << int(kConsoleGb) << "12 Mbit" << -1;
    // Numbers with a unit name one of the console's sizes.
    QTest::newRow("K unit") << int(kConsoleGb) << "512K" << 0x80000;
    // K and M count bytes, so 1M is 0x100000, eight times what 1 Mbit would be.
    QTest::newRow("M unit") << int(kConsoleGb) << "1M" << 0x100000;
    QTest::newRow("Mbit unit on a list counted in KB") << int(kConsoleGb) << "16Mbit" << 0x200000;
    QTest::newRow("Kbytes unit on a list counted in KB") << int(kConsoleGb) << "256 Kbytes" << 0x40000;
    // With a unit the size has to be one of the console's options. The same 98304 bytes are listed
    // in settingText_data as having none for MSX.
    QTest::newRow("96K is no msx option") << int(kConsoleMsx) << "96K" << -1;
    // Half of 1M would be 0x80000, a size that the gb list has, so it is the form that is refused
    // and not the size.
    QTest::newRow("fractions are not read") << int(kConsoleGb) << "0.5M" << -1;
    QTest::newRow("unknown unit") << int(kConsoleGb) << "512Q" << -1;
    // A plain byte count may be any size a cartridge can have.
    QTest::newRow("odd byte count") << int(kConsoleMsx) << "49152" << 0xC000;
    QTest::newRow("hexadecimal byte count") << int(kConsoleMsx) << "0xC000" << 0xC000;
    QTest::newRow("smallest byte count") << int(kConsoleGb) << "1024" << 1024;
    QTest::newRow("just below it: a forgotten unit") << int(kConsoleGb) << "1023" << -1;
    QTest::newRow("32 alone is not 32 KiB") << int(kConsoleMsx) << "32" << -1;
    QTest::newRow("zero") << int(kConsoleGb) << "0" << -1;
    // The largest cartridge is a 256 Mbit GBA one: its bus ends at 32 MiB.
    QTest::newRow("largest cartridge") << int(kConsoleGb) << "33554432" << 0x2000000;
    QTest::newRow("one byte more") << int(kConsoleGb) << "33554433" << -1;
    QTest::newRow("past 64 bits") << int(kConsoleGb) << "99999999999999999999999" << -1;
    // 4294967296 is 2 to the 32nd. Cut to 32 bits it would be 0, so the range has to be checked on
    // the wide value.
    QTest::newRow("unit past 32 bits") << int(kConsoleGb) << "4294967296K" << -1;
    QTest::newRow("negative") << int(kConsoleGb) << "-1" << -1;
    QTest::newRow("empty") << int(kConsoleGb) << "" << -1;
}

void TestCliValues::romSize()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, bytes);
    const ParsedValue p = parseRomSize(code, text);
    // A refusal is told by ok alone, and its value is not looked at; it must come with a message.
    QCOMPARE(p.ok, bytes >= 0);
    if (p.ok)
        QCOMPARE(p.value, bytes);
    else
        QVERIFY(!p.error.isEmpty());
}

// A type may be given by the option's text, by its number or by an alias. All of them must end in
// the same option value, and a number counts only if the console's list has it.
void TestCliValues::mmcType_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: refused

    QTest::newRow("gb by name") << int(kConsoleGb) << "MBC5" << 4;
    QTest::newRow("gb by name, lower case") << int(kConsoleGb) << "mbc5" << 4;
    QTest::newRow("gb by number") << int(kConsoleGb) << "4" << 4;
    QTest::newRow("gb 7 is no MBC type value") << int(kConsoleGb) << "7" << -1;
    QTest::newRow("gb the multicart by name, any case") << int(kConsoleGb) << "mbc1 MULTICART" << 6;
    QTest::newRow("sfc LOROM") << int(kConsoleSfc) << "lorom" << 1;
    QTest::newRow("sfc EX-HIROM") << int(kConsoleSfc) << "ex-hirom" << 3;
    QTest::newRow("sfc homebrew boards are not offered: no reader for them") << int(kConsoleSfc) << "HomebrewMulti" << -1;
    QTest::newRow("sfc homebrew board of the lists: no reader either") << int(kConsoleSfc) << "BSXROM" << -1;
    QTest::newRow("sfc 0 is no type") << int(kConsoleSfc) << "0" << -1;
    QTest::newRow("sfc 96M ROM") << int(kConsoleSfc) << "4" << 4;
    QTest::newRow("msx Ascii/8kb") << int(kConsoleMsx) << "Ascii/8kb" << 4;
    // The option's own text ends in a blank, which the user does not have to type.
    QTest::newRow("msx text ending in a blank") << int(kConsoleMsx) << "ascii/8kb with 8kb sram" << 7;
    QTest::newRow("msx blank-separated text") << int(kConsoleMsx) << "msx-dos 2" << 1;
    QTest::newRow("msx last") << int(kConsoleMsx) << "17" << 17;
    QTest::newRow("msx one past the last") << int(kConsoleMsx) << "18" << -1;
    // Names of each console's alias table, in any case; a name of another console's table is
    // no mapper of this one.
    QTest::newRow("msx alias, the list's spelling") << int(kConsoleMsx) << "RTYPE" << 9;
    QTest::newRow("msx alias, the board's spelling") << int(kConsoleMsx) << "R-Type" << 9;
    QTest::newRow("msx alias with an underscore") << int(kConsoleMsx) << "Konami_SCC" << 2;
    QTest::newRow("gb alias") << int(kConsoleGb) << "Rom-Only" << 0;
    QTest::newRow("gb alias of a controller banked as another") << int(kConsoleGb) << "HUC1" << 1;
    QTest::newRow("sfc alias") << int(kConsoleSfc) << "ExHiROM" << 3;
    QTest::newRow("an msx name is no gb mapper") << int(kConsoleGb) << "ascii8" << -1;
    QTest::newRow("a gb name is no sfc mapper") << int(kConsoleSfc) << "mbc5" << -1;
    QTest::newRow("an sfc name is no msx mapper") << int(kConsoleMsx) << "lorom" << -1;
    // 0 is a real type for gb and msx, so this refusal is due to the console having no list and
    // not to the number.
    QTest::newRow("gba has no MMC list") << int(kConsoleGba) << "0" << -1;
    QTest::newRow("sms has no MMC list") << int(kConsoleSms) << "0" << -1;
    QTest::newRow("empty") << int(kConsoleGb) << "" << -1;
}

void TestCliValues::mmcType()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, value);
    const ParsedMapper p = parseMmcType(code, text);
    QCOMPARE(p.ok, value >= 0);
    if (p.ok) {
        // The result also carries its console, since the same number means different mappers: 4 is
        // MBC5 on gb and Ascii/8kb on msx.
        QCOMPARE(p.mapper.console(), code);
        QCOMPARE(p.mapper.option(), value);
    }
}

// The first and the last options are both looked for, so a list cut short would fail. "ascii" is
// refused although "Ascii/8kb" begins with it: part of a name is not enough.
void TestCliValues::refusalsListTheValidValues()
{
    const QString size = parseRomSize(kConsoleSfc, "64 Mbit").error;
    QVERIFY2(size.contains("SFC/SNES") && size.contains("1 Mbit, 2 Mbit") && size.contains("96 Mbit"), qPrintable(size));
    const QString type = parseMmcType(kConsoleMsx, "ascii").error;
    QVERIFY2(type.contains("0 (standard (no mapper))") && type.contains("17 (Korean 126-in-1)"), qPrintable(type));
}

void TestCliValues::settingText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("gb ROM size") << int(kConsoleGb) << int(RomSizeField) << 0x80000 << "512KB";
    QTest::newRow("gb MBC type") << int(kConsoleGb) << int(MmcField) << 4 << "MBC5";
    QTest::newRow("sfc HIROM") << int(kConsoleSfc) << int(MmcField) << 2 << "HIROM";
    QTest::newRow("gba RAM type") << int(kConsoleGba) << int(RamTypeField) << 3 << "EEP";
    // A value that no option carries is still shown, as a number with a note. 0x18000 prints as
    // 98304 bytes, while an MMC type has no unit.
    QTest::newRow("msx 96 KiB, no option")
        << int(kConsoleMsx) << int(RomSizeField) << 0x18000 << "98304 bytes (no ROM size option of MSX/MSX2 carries this value)";
    QTest::newRow("gb type 9, no option") << int(kConsoleGb) << int(MmcField) << 9
                                          << "9 (no MMC type option of GB/GBC carries this value)";
}

void TestCliValues::settingText()
{
    QFETCH(int, code);
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(::settingText(code, Field(field), value), text);
}

void TestCliValues::plainLogLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printed");
    // The separator counts only when it is the whole line, as the row with "A" before it shows; it
    // becomes 40 dashes.
    QTest::newRow("the separator is a rule") << "<hr><br>" << QString(40, '-');
    // Alone, CR LF gives an empty line, but after text it leaves one newline, as in the next row.
    QTest::newRow("a line of CR LF is empty") << "\r\n" << "";
    QTest::newRow("CR LF inside a line breaks it") << "Default is MD\r\n" << "Default is MD\n";
    QTest::newRow("other markup stays text") << "Title: <b>X</b> &amp;" << "Title: <b>X</b> &amp;";
    QTest::newRow("a rule inside a line stays text") << "A<hr><br>" << "A<hr><br>";
    // The escape character and a CR without LF each become "?", so a title can neither clear the
    // screen nor overwrite its own line. The printable rest of the sequence stays.
    QTest::newRow("terminal escapes from a header") << QString("T\x1b[2JX\rY") << "T?[2JX?Y";
    // U+009B is the one-character form of ESC [, so filtering only the codes below 0x20 would let
    // it through.
    QTest::newRow("C1 control") << QString("A") + QChar(0x9B) + "B" << "A?B";
    QTest::newRow("tab and non-ASCII stay") << QString::fromUtf8("Alt\tドクターマリオ") << QString::fromUtf8("Alt\tドクターマリオ");
}

void TestCliValues::plainLogLine()
{
    QFETCH(QString, line);
    QFETCH(QString, printed);
    QCOMPARE(::plainLogLine(line), printed);
}

// The bar has 30 cells. The rows give the bytes done, the total and the milliseconds passed.
void TestCliValues::progressLine_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("line");
    QTest::newRow("start") << qint64(1) << qint64(0x100000) << qint64(0) << "[..............................]   0%";
    QTest::newRow("no speed before half a second")
        << qint64(0x80000) << qint64(0x100000) << qint64(499) << "[###############...............]  50%";
    // 0x80000 bytes in one second are 512 KiB/s, and the other 512 KiB take one more second. At
    // 499 ms, in the row above, the same progress shows neither figure.
    QTest::newRow("half of 1 MiB in a second")
        << qint64(0x80000) << qint64(0x100000) << qint64(1000)
        << "[###############...............]  50%  512 KiB/s  0:01 left";
    // 1 KiB of 4096 is done in one second, so 4095 seconds are left: 1 hour, 8 minutes and 15
    // seconds. The share is below one percent and shows as 0%.
    QTest::newRow("an hour and more left")
        << qint64(0x400) << qint64(0x400000) << qint64(1000)
        << "[..............................]   0%  1 KiB/s  1:08:15 left";
    // More done than the total is held at 100% and a full bar, so the line does not grow past its
    // width.
    QTest::newRow("past the end is the end") << qint64(5) << qint64(4) << qint64(0)
                                             << "[##############################] 100%";
}

void TestCliValues::progressLine()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, ms);
    QFETCH(QString, line);
    QCOMPARE(::progressLine(done, total, ms), line);
}

QTEST_GUILESS_MAIN(TestCliValues)
#include "tst_cli_values.moc"
