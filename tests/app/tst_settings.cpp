// SPDX-License-Identifier: GPL-3.0-or-later
// The cartridge settings box: the lists each console shows, user picks, and presets by value.

#include "drivers/consoles.h"
#include "app/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {
// The order is the order of the field numbers, so fieldNames[RomSizeField] is "romSize" and its
// widgets are looked up as "romSizeCombo" and "romSizeLabel". Reordering the entries or renaming
// the widgets breaks every lookup in Box.
const char *const fieldNames[FieldCount] = {"mmc", "romSize", "ramType", "ramSize"};

// Reaches the widgets of one Settings through their object names. findChild gives null when no
// child has the name, and the tests use the result unchecked, so a wrong name ends in a crash
// rather than a failed check.
struct Box {
    Settings settings;
    QComboBox *combo(int f)
    {
        return settings.findChild<QComboBox *>(QLatin1String(fieldNames[f]) + QLatin1String("Combo"));
    }
    QLabel *label(int f) { return settings.findChild<QLabel *>(QLatin1String(fieldNames[f]) + QLatin1String("Label")); }
    // The caption as it reads, without its Alt+letter mark ("ROM &SIZE:", "ROMサイズ(&S):").
    QString caption(int f)
    {
        // The bracketed form comes first in the pattern so that "(&S)" goes as a whole and leaves
        // "ROMサイズ:". Otherwise only the & would go and "(S)" would stay. The second form turns
        // "ROM &SIZE:" into "ROM SIZE:".
        static const QRegularExpression mark(QStringLiteral("\\(&.\\)|&(?=.)"));
        return label(f)->text().remove(mark);
    }
    // Lays the box out now: its sizes are final, whatever the event loop has done so far.
    void settle()
    {
        // The null receiver means that waiting layout requests of all objects are delivered,
        // nested widgets included. Only then does activate() compute the geometry, from size hints
        // that are up to date.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settings.layout()->activate();
    }
};
} // namespace

// Tests that need a settings box build their own, so a pick made in one does not reach the next
// through the widget. What they do share is the application, and with it any installed translator.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheMegaDriveLists();
    // Qt Test pairs the two by name: the _data slot fills a table, then the slot without the
    // suffix runs once for each row and reads it with QFETCH.
    void consoleSelectionLoadsItsLists_data();
    void consoleSelectionLoadsItsLists();
    void everyListIsWellFormed();
    void userPickIsKeptWhenAnotherConsoleIsShownAndBack();
    void aHandPickIsMarkedAndGoesBackToTheDetectedValue_data();
    void aHandPickIsMarkedAndGoesBackToTheDetectedValue();
    void anotherCartridgeDropsTheHandPicks();
    void selectByValue_data();
    void selectByValue();
    void everyEntryFitsItsBox();
    void wordsAreTranslated_data();
    void wordsAreTranslated();
    void everyFieldHasAKeyAndATip_data();
    void everyFieldHasAKeyAndATip();
};

// No setConsole call here: this checks what the constructor alone leaves in the lists and in the
// public values.
void TestSettings::startsWithTheMegaDriveLists()
{
    Box box;
    QCOMPARE(box.settings.title(), QStringLiteral("Settings"));
    const QStringList captions = {"MMC TYPE:", "ROM SIZE:", "RAM TYPE:", "RAM SIZE:"};
    // These are the first entries of the four lists. The values below must agree with them: 128
    // Kbytes is 0x20000 (131072) and 16 K is 0x4000 (16384).
    const QStringList shown = {"Normal", "128 Kbytes", "SRAM", "16 K"};
    for (int f = 0; f < FieldCount; ++f) {
        QCOMPARE(box.caption(f), captions[f]);
        QCOMPARE(box.combo(f)->currentText(), shown[f]);
        QVERIFY(box.combo(f)->isEnabled());
    }
    QCOMPARE(box.settings.consoleCode, 0x13);
    QCOMPARE(box.settings.mmcType, 0);
    QCOMPARE(box.settings.romSize, 0x20000);
    QCOMPARE(box.settings.ramType, 0);
    QCOMPARE(box.settings.ramSize, 0x4000);
    // No controls that do nothing: the only check boxes are the three dump options.
    QStringList checks;
    // The names are compared in order, so this also depends on the order of the check boxes in the
    // object tree, not only on which ones exist.
    for (const QCheckBox *check : box.settings.findChildren<QCheckBox *>())
        checks << check->objectName();
    QCOMPARE(checks, (QStringList{"readTwice", "singleRead", "saveReport"}));
}

void TestSettings::consoleSelectionLoadsItsLists_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shown"); // "" marks a disabled "NOT USED" field
    QTest::addColumn<QList<int>>("values");  // mmcType, romSize, ramType, ramSize
    QTest::addColumn<QList<int>>("counts");  // entries listed per field

    // A field that is not used still has one entry, the placeholder, so its count is 1 and its
    // value 0. The used one starts at 256 Kbytes, 256 * 1024 = 0x40000.
    QTest::newRow("SMS") << 0x12 << QStringList{"Not Used:", "ROM SIZE:", "Not Used:", "Not Used:"}
                         << QStringList{"", "256 Kbytes", "", ""} << QList<int>{0, 0x40000, 0, 0}
                         << QList<int>{1, 11, 1, 1};
    QTest::newRow("MSX") << 0x14 << QStringList{"MMC TYPE:", "ROM SIZE:", "Not Used:", "Not Used:"}
                         << QStringList{"standard (no mapper)", "8 Kbytes", "", ""}
                         << QList<int>{0, 0x2000, 0, 0} << QList<int>{18, 10, 1, 1};
    // The first mapper has the value 1, not 0: a value is not the row number. The size is given in
    // bits, and 1 Mbit is 131072 bytes, 0x20000.
    QTest::newRow("SFC") << 0x0F << QStringList{"MMC TYPE:", "ROM SIZE:", "Not Used:", "RAM SIZE:"}
                         << QStringList{"LOROM", "1 Mbit", "", "NONE"} << QList<int>{1, 0x20000, 0, 0}
                         << QList<int>{4, 12, 1, 8};
    QTest::newRow("GB") << 0x02 << QStringList{"MBC TYPE:", "ROM SIZE:", "Not Used:", "RAM SIZE:"}
                        << QStringList{"NONE", "32KB", "", "NONE"} << QList<int>{0, 0x8000, 0, 0}
                        << QList<int>{7, 9, 1, 6};
    QTest::newRow("GBA") << 0x03 << QStringList{"Not Used:", "ROM SIZE:", "RAM TYPE:", "RAM SIZE:"}
                         << QStringList{"", "8Mbit", "NONE", "NONE"} << QList<int>{0, 0x100000, 0, 0}
                         << QList<int>{1, 6, 4, 6};
    // A new box already shows this console. The test goes to 0x12 first, so this row checks that
    // the lists are filled again on the way back.
    QTest::newRow("MD again") << 0x13 << QStringList{"MMC TYPE:", "ROM SIZE:", "RAM TYPE:", "RAM SIZE:"}
                              << QStringList{"Normal", "128 Kbytes", "SRAM", "16 K"}
                              << QList<int>{0, 0x20000, 0, 0x4000} << QList<int>{3, 14, 2, 4};
}

void TestSettings::consoleSelectionLoadsItsLists()
{
    QFETCH(int, code);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, counts);

    Box box;
    // The console before must differ from the one under test, or lists left over from it would go
    // unnoticed. Code 0x12 is therefore reached from 0x03, and the others from 0x12.
    box.settings.setConsole(0x12 == code ? 0x03 : 0x12); // come from another console
    box.settings.setConsole(code);
    for (int f = 0; f < FieldCount; ++f) {
        QCOMPARE(box.caption(f), captions[f]);
        const bool used = !shown[f].isEmpty();
        QCOMPARE(box.combo(f)->isEnabled(), used);
        QCOMPARE(box.combo(f)->currentText(), used ? shown[f] : QStringLiteral("NOT USED"));
        QCOMPARE(box.combo(f)->currentIndex(), 0);
        // Nothing was picked by hand in this box, so the count has no extra row for going back to
        // the detected value.
        QCOMPARE(box.combo(f)->count(), counts[f]);
    }
    QCOMPARE(QList<int>({box.settings.mmcType, box.settings.romSize, box.settings.ramType,
                         box.settings.ramSize}),
             values);
    QCOMPARE(box.settings.consoleCode, code);
}

// Every field a console uses lists entries, and a preset of any entry's value finds an entry
// at or before it (two entries may share a value: the first is selected).
void TestSettings::everyListIsWellFormed()
{
    for (int code : {0x13, 0x12, 0x14, 0x0F, 0x02, 0x03}) {
        const ConsoleDescriptor *console = console_by_code(code);
        QVERIFY(console);
        for (const FieldLayout &field : console->fields) {
            // A field without options of its own is checked with the shared "not used" table, so
            // the count check below holds for unused fields as well.
            const OptionList table = field.options.empty() ? kNotUsedOptions : field.options;
            QVERIFY(table.count > 0);
            for (int i = 0; i < table.count; ++i)
                QVERIFY(table.find(table[i].value) <= i);
        }
    }
    // A code that belongs to no console gives a null pointer, which callers have to check before
    // using the descriptor.
    QVERIFY(!console_by_code(0x55));
}

void TestSettings::userPickIsKeptWhenAnotherConsoleIsShownAndBack()
{
    Box box;
    QComboBox *rom = box.combo(RomSizeField);
    // Key presses go to the combo box as they would from a user, so the window is shown and
    // exposed before the box gets the focus.
    box.settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box.settings));
    rom->setFocus();
    // Each Down moves one row and emits activated, so every step already counts as a pick by hand.
    // Nine steps from row 0 end on row 9, well before the extra last row that would take the pick
    // back.
    for (int i = 0; i < 9; ++i) // a user walks down the list to "2048 Kbytes"
        QTest::keyClick(rom, Qt::Key_Down);
    QCOMPARE(rom->currentText(), QStringLiteral("2048 Kbytes (chosen by hand)"));
    QCOMPARE(box.settings.romSize, 0x200000);

    // Selecting the console that is already shown must not load its first entries again over the
    // pick.
    box.settings.setConsole(0x13);
    QCOMPARE(rom->currentText(), QStringLiteral("2048 Kbytes (chosen by hand)"));
    QCOMPARE(box.settings.romSize, 0x200000);

    QCOMPARE(box.settings.origin[RomSizeField], SettingSource::Hand);

    // Another console shows its own lists and first entries; coming back shows the pick again.
    box.settings.setConsole(0x0F);
    // The public values and origin describe the console on show, so here they read as untouched
    // defaults (1 Mbit, 0x20000). The pick is remembered per console and comes back with 0x13
    // below.
    QCOMPARE(box.settings.romSize, 0x20000);
    QCOMPARE(box.settings.origin[RomSizeField], SettingSource::Default);
    box.settings.setConsole(0x13);
    QCOMPARE(rom->currentText(), QStringLiteral("2048 Kbytes (chosen by hand)"));
    QCOMPARE(box.settings.romSize, 0x200000);
    QCOMPARE(box.settings.origin[RomSizeField], SettingSource::Hand);
}

namespace {
// What identifying a Game Boy cartridge proposes: MBC5, 512 KB (an off-list size when `odd`).
Identification gameBoy(int romSize)
{
    Identification found;
    found.console = ConsoleCode(0x02);
    // The value 4 selects MBC5. Nothing is proposed for the RAM size, so applying this leaves that
    // field without a detected value.
    found.proposals = {{MmcField, 4, SettingSource::Header}, {RomSizeField, romSize, SettingSource::Header}};
    return found;
}
} // namespace

// A value picked by hand reads so in its box, its tip says what was detected, and the box's last
// entry goes back to that (or to the first entry where nothing was detected); picking it makes
// the value the detected one again, no longer the user's.
void TestSettings::aHandPickIsMarkedAndGoesBackToTheDetectedValue_data()
{
    // 0 makes the test skip apply() altogether, so the box has only its first entry to go back to.
    QTest::addColumn<int>("detected"); // 0: nothing identified
    QTest::addColumn<QString>("back");
    QTest::addColumn<int>("value");    // after going back
    QTest::addColumn<int>("source");
    QTest::newRow("detected on the list") << 0x80000 << "Back to detected: 512KB" << 0x80000 << int(SettingSource::Header);
    // 110592 is 108 * 1024, which no entry of the list has. The value must still come back
    // exactly, under a text made from the number, and not as a neighbouring size.
    QTest::newRow("detected off the list") << 110592 << "Back to detected: 110592 bytes (detected)" << 110592
                                           << int(SettingSource::Header);
    QTest::newRow("nothing detected") << 0 << "Back to 32KB (nothing detected)" << 0x8000 << int(SettingSource::Default);
}

void TestSettings::aHandPickIsMarkedAndGoesBackToTheDetectedValue()
{
    QFETCH(int, detected);
    QFETCH(QString, back);
    QFETCH(int, value);
    QFETCH(int, source);
    Box box;
    box.settings.setConsole(0x02);
    if (detected)
        box.settings.apply(0x02, gameBoy(detected));
    QComboBox *rom = box.combo(RomSizeField);
    // Counted after apply(), so that an entry needed for a detected size off the list is already
    // in the number. The pick must then add exactly one row, and going back must remove it.
    const int listed = rom->count();
    // findText looks for the exact text, so the row has to be found before the pick changes that
    // entry to "64KB (chosen by hand)".
    const int row = rom->findText(QStringLiteral("64KB"));
    // Only the signal is sent and the current row is not set, so the settings must move the box to
    // the picked row themselves. activated is what marks a value as the user's.
    emit rom->activated(row);
    QCOMPARE(box.settings.origin[RomSizeField], SettingSource::Hand);
    QCOMPARE(rom->currentText(), QStringLiteral("64KB (chosen by hand)"));
    QCOMPARE(rom->count(), listed + 1);
    QCOMPARE(rom->itemText(rom->count() - 1), back);
    QVERIFY2(rom->toolTip().startsWith(QStringLiteral("Chosen by hand.")), qPrintable(rom->toolTip()));
    // Checked in both directions: the tip names 512KB when that was detected, and must not name it
    // for the off-list size or when nothing was detected.
    QCOMPARE(rom->toolTip().contains(QStringLiteral("found 512KB")), detected == 0x80000);
    // Another identify of the same cartridge keeps the pick, and what it found for the way back.
    if (detected)
        QCOMPARE(box.settings.apply(0x02, gameBoy(detected)).size(), 1);
    // 64KB is 0x10000. Where a cartridge was identified, its size has just been proposed a second
    // time, and the pick still wins over it.
    QCOMPARE(box.settings.romSize, 0x10000);

    // The last row is a command, not a size. With 0x80000 detected, picking it turns 0x10000 into
    // 0x80000 and the origin from Hand into Header.
    emit rom->activated(rom->count() - 1);
    QCOMPARE(box.settings.romSize, value);
    QCOMPARE(int(box.settings.origin[RomSizeField]), source);
    QCOMPARE(rom->count(), listed);
    QVERIFY(!rom->currentText().contains(QStringLiteral("by hand")));
    QVERIFY(!rom->toolTip().startsWith(QStringLiteral("Chosen by hand.")));
}

// A cartridge swap: each hand pick goes with one line, and every value goes back to its first
// entry (found values too), for the new cartridge's identification to fill in. Another
// console's values stay.
void TestSettings::anotherCartridgeDropsTheHandPicks()
{
    Box box;
    box.settings.setConsole(0x13);
    // A pick on another console, made so that the last check can show forget(0x02) does not reach
    // it.
    emit box.combo(RomSizeField)->activated(3);
    box.settings.setConsole(0x02);
    box.settings.apply(0x02, gameBoy(0x80000));
    emit box.combo(RomSizeField)->activated(1); // 64KB
    emit box.combo(RamSizeField)->activated(2);
    // Three Game Boy fields differ from their defaults here, but only the two picked by hand are
    // reported. The mapper found by identification is reset without a line.
    const QStringList dropped = box.settings.forget(0x02);
    QCOMPARE(dropped.size(), 2);
    // The ROM line comes before the RAM line. It names 32KB, the first entry, and not the 512KB
    // detected before: that belonged to the old cartridge too.
    QCOMPARE(dropped.first(), QStringLiteral("ROM SIZE 64KB was chosen by hand for the cartridge before: it goes back "
                                             "to 32KB."));
    for (int f = 0; f < FieldCount; ++f)
        QCOMPARE(box.settings.origin[f], SettingSource::Default);
    QCOMPARE(box.settings.mmcType, 0);
    QCOMPARE(box.combo(RomSizeField)->currentText(), QStringLiteral("32KB"));
    // origin covers only the console on show, now 0x02, so the pick on 0x13 has to be read through
    // sourceOf.
    QCOMPARE(box.settings.sourceOf(0x13, RomSizeField), SettingSource::Hand);
}

// Each row gives a value and the list row it must select. With -1 the preset has to leave both the
// box and the stored value alone.
void TestSettings::selectByValue_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("row"); // -1: nothing changes

    QTest::newRow("MD 1024 Kbytes") << 0x13 << int(RomSizeField) << 0x100000 << 6;
    // 0x110000 lies just above 1024 Kbytes (0x100000), which has an entry. The preset must not
    // round to it: only an equal value counts.
    QTest::newRow("MD size no entry has") << 0x13 << int(RomSizeField) << 0x110000 << -1;
    QTest::newRow("MD size 0") << 0x13 << int(RomSizeField) << 0 << -1;
    // Row 13 is the last of 14, the one the test picks to begin with, so here the preset has to
    // keep the row instead of moving it.
    QTest::newRow("MD last size") << 0x13 << int(RomSizeField) << 0x500000 << 13;
    QTest::newRow("MD EEP") << 0x13 << int(RamTypeField) << 1 << 1;
    QTest::newRow("SFC 0: no such type (the homebrew boards are not offered)") << 0x0F << int(MmcField) << 0 << -1;
    // Value 2 sits on row 1, because the values of this list begin at 1. A preset that took the
    // value for a row would choose the wrong mapper.
    QTest::newRow("SFC HIROM") << 0x0F << int(MmcField) << 2 << 1;
    QTest::newRow("SFC RAM 8 Kbytes") << 0x0F << int(RamSizeField) << 0x2000 << 3;
    // 0xC000 is 48 KB, yet it comes on row 7, after the 256 Kbytes of row 0. The search cannot
    // rely on sizes that rise from row to row.
    QTest::newRow("SMS unordered list") << 0x12 << int(RomSizeField) << 0xC000 << 7;
    QTest::newRow("SMS not-used field") << 0x12 << int(MmcField) << 3 << -1;
    QTest::newRow("GB MBC5") << 0x02 << int(MmcField) << 4 << 4;
    QTest::newRow("GBA 256Mbit, the last") << 0x03 << int(RomSizeField) << 0x2000000 << 5;
    QTest::newRow("GBA 512Mbit: beyond the bus, no entry") << 0x03 << int(RomSizeField) << 0x4000000 << -1;
    QTest::newRow("GBA negative") << 0x03 << int(RamSizeField) << -1 << -1;
}

void TestSettings::selectByValue()
{
    QFETCH(int, code);
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(int, row);

    Box box;
    box.settings.setConsole(code);
    QComboBox *combo = box.combo(field);
    combo->setCurrentIndex(combo->count() - 1); // a row the preset must move away from
    emit combo->activated(combo->count() - 1);
    const int rowBefore = combo->currentIndex();
    // Listed in the order of the field numbers, like fieldNames, so that one index gives both the
    // box and the value behind it.
    int *const members[FieldCount] = {&box.settings.mmcType, &box.settings.romSize,
                                      &box.settings.ramType, &box.settings.ramSize};
    const int valueBefore = *members[field];
    // Made after the signal sent above, so it counts only what the preset itself emits.
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));

    // Unlike a proposal given to apply(), these calls replace a value picked by hand: the box
    // holds such a pick at this point.
    switch (field) {
    case MmcField: box.settings.selectMMCType(value); break;
    case RomSizeField: box.settings.selectRomSize(value); break;
    case RamTypeField: box.settings.selectRamType(value); break;
    default: box.settings.selectRamSize(value); break;
    }

    // activated stands for the user. A preset that emitted it would be recorded as a pick by hand.
    QCOMPARE(activated.count(), 0);
    if (row < 0) {
        QCOMPARE(combo->currentIndex(), rowBefore);
        QCOMPARE(*members[field], valueBefore);
    } else {
        QCOMPARE(combo->currentIndex(), row);
        QCOMPARE(*members[field], value);
    }
}

// A box shows its longest entry whole, whichever console is selected (the MSX mapper names are
// the longest), and keeps its width from console to console.
void TestSettings::everyEntryFitsItsBox()
{
    Box box;
    box.settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box.settings));
    box.settle();
    // Measured on the console a new box starts with. The other consoles must give the same widths,
    // even where their entries are longer.
    int widths[FieldCount];
    for (int f = 0; f < FieldCount; ++f)
        widths[f] = box.combo(f)->width();
    // Goes through the whole console table, so the entries of a console added there are measured
    // without a change here.
    for (const ConsoleDescriptor &console : consoles()) {
        box.settings.setConsole(console.code);
        box.settle();
        for (int f = 0; f < FieldCount; ++f) {
            QComboBox *combo = box.combo(f);
            QCOMPARE(combo->width(), widths[f]);
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = false;
            // The style says how much of the box is left for text once the frame and the arrow are
            // taken off. Comparing with the full width would let the arrow cover the end of a long
            // entry.
            const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            for (int row = 0; row < combo->count(); ++row)
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(row)) <= text.width(),
                         qPrintable(console.title + QStringLiteral(": ") + combo->itemText(row)));
        }
    }
}

void TestSettings::wordsAreTranslated_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    QTest::newRow("MD mapper") << 0x13 << int(MmcField) << 0 << QString::fromUtf8("標準");
    QTest::newRow("MD homebrew") << 0x13 << int(MmcField) << 2 << QString::fromUtf8("自作ソフト");
    QTest::newRow("MSX no mapper") << 0x14 << int(MmcField) << 0 << QString::fromUtf8("標準 (マッパーなし)");
    QTest::newRow("MSX with SCC") << 0x14 << int(MmcField) << 2 << QString::fromUtf8("konami5 (SCC あり)");
    QTest::newRow("GB no RAM") << 0x02 << int(RamSizeField) << 0 << QString::fromUtf8("なし");
    QTest::newRow("unused field") << 0x12 << int(MmcField) << 0 << QString::fromUtf8("未使用");
    // Sizes and chip names stand as they are.
    QTest::newRow("size") << 0x13 << int(RomSizeField) << 0 << "128 Kbytes";
    QTest::newRow("chip") << 0x02 << int(MmcField) << 4 << "MBC5";
}

void TestSettings::wordsAreTranslated()
{
    QFETCH(int, code);
    QFETCH(int, field);
    QFETCH(int, row);
    QFETCH(QString, shown);
    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE)));
    // Installed before the box is made, because a text is looked up at the moment tr() runs and
    // those set in the constructor would otherwise be in English.
    QCoreApplication::installTranslator(&japanese);
    Box box;
    box.settings.setConsole(code);
    QCOMPARE(box.combo(field)->itemText(row), shown);
    // The other tests compare English texts. Should a check above fail and return early, the
    // destructor of QTranslator removes it from the application as well.
    QCoreApplication::removeTranslator(&japanese);
}

void TestSettings::everyFieldHasAKeyAndATip_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("English") << false;
    QTest::newRow("Japanese") << true;
}

// Each field in use: a caption with its own Alt+letter that goes to its box, and a tool tip on
// both; the two options too. No two share a letter.
void TestSettings::everyFieldHasAKeyAndATip()
{
    QFETCH(bool, japanese);
    QTranslator translator;
    if (japanese) {
        QVERIFY(translator.load(QStringLiteral(CARVEX_QM_FILE)));
        QCoreApplication::installTranslator(&translator);
    }
    Box box;
    for (const ConsoleDescriptor &console : consoles()) {
        box.settings.setConsole(console.code);
        // Starts empty for each console: only captions shown together can clash, so two consoles
        // may use the same letter for different fields.
        QSet<int> keys;
        for (int f = 0; f < FieldCount; ++f) {
            QLabel *label = box.label(f);
            // Comes before the test for unused fields, so a "Not Used" field needs a tip too,
            // though it needs no key.
            QVERIFY2(!label->toolTip().isEmpty() && label->toolTip() == box.combo(f)->toolTip(),
                     qPrintable(console.title + QStringLiteral(": ") + label->text()));
            if (!box.combo(f)->isEnabled())
                continue;
            // A label cannot take the focus. Its Alt+letter works only through the buddy, and
            // without one the & would be drawn as plain text.
            QCOMPARE(label->buddy(), box.combo(f));
            const QKeySequence key = QKeySequence::mnemonic(label->text());
            // An empty sequence means that the caption has no & mark. This is checked first
            // because key[0] below is the letter's key combination, Alt included.
            QVERIFY2(!key.isEmpty(), qPrintable(label->text()));
            QVERIFY2(!keys.contains(key[0]), qPrintable(label->text()));
            keys.insert(key[0]);
        }
        // The check boxes stay on show for every console, so their letters are held against the
        // field letters of each one in turn.
        for (QCheckBox *option : {box.settings.readTwice, box.settings.singleRead, box.settings.saveReport}) {
            const QKeySequence key = QKeySequence::mnemonic(option->text());
            QVERIFY2(!key.isEmpty() && !keys.contains(key[0]), qPrintable(option->text()));
            keys.insert(key[0]);
            QVERIFY(!option->toolTip().isEmpty());
        }
    }
    // In the English row nothing was installed, and the call then only returns false.
    QCoreApplication::removeTranslator(&translator);
}

// Makes the QApplication that widgets need before any test runs. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
