// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Settings" group box: what the user (or an identify run) says about the cartridge in the
// reader — mapper type, ROM size, save-RAM type and size. Each field lists the entries of the
// selected console; a field the console does not use shows "NOT USED" and is disabled. Entries
// that are words ("Normal", "NONE") are shown translated; sizes and chip names as they stand.
//
// Each console keeps its own values, with where each came from, while the program runs:
// choosing another console and coming back shows them again. A size an identify run found that
// the list does not carry (an odd-sized cartridge) is shown as one more entry, "N bytes
// (detected)", and is the value a dump takes. A value picked by hand reads so in its box, its
// tool tip says what was detected, and a last entry goes back to that.

#include "drivers/identification.h"
#include "drivers/mapper.h"
#include "drivers/options.h"

#include <QGroupBox>
#include <QMap>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Settings : public QGroupBox {
    Q_OBJECT
public:
    explicit Settings(QWidget *parent = nullptr);

    // Loads the console's lists and the values it had when it was last shown (the first
    // entries, the first time), unless that console is loaded.
    void setConsole(int consoleCode);

    // Takes what an identify run of console `code` proposed into that console's settings, shown
    // or kept. A ROM size of 0 ("not detected") changes nothing; a size off the list becomes
    // the extra "(detected)" entry; a type off the list changes nothing. A value the user chose
    // by hand always stays, with its origin. Returns a line for the log per value it did not take
    // (what the run would have proposed instead).
    QStringList apply(int code, const Identification &found);
    // Another cartridge is in the slot: every value of console `code` goes back to its first
    // entry, found values and hand picks alike (a value picked by hand belongs to the cartridge
    // it was picked for). Returns a line for the log per hand pick dropped.
    QStringList forget(int code);
    // The source of a field's value for console `code` (Default for a console never shown).
    SettingSource sourceOf(int code, Field field) const;

    // The chosen values. Written only by this box; a dump copies romSize and mapper() at its start.
    int consoleCode = -1; // no console before the constructor loads MD
    int mmcType = 0;
    int romSize = 0;
    int ramType = 0;
    int ramSize = 0;
    // How each value was found.
    SettingSource origin[FieldCount] = {};
    // The mapper mmcType stands for on the loaded console (none where it takes none).
    MapperId mapper() const;
    // Dump options, kept between runs.
    QCheckBox *readTwice;
    QCheckBox *singleRead;
    QCheckBox *saveReport;

public slots:
    // A user pick: the value of entry `index` of the field's current list.
    void setMMCType(int index);
    void setRomSize(int index);
    void setRamType(int index);
    void setRamSize(int index);

    // A preset: selects the first entry carrying `value` and stores it as found by the
    // cartridge's header; no entry, no change. The combo box changes without emitting activated().
    void selectMMCType(int value);
    void selectRomSize(int value);
    void selectRamType(int value);
    void selectRamSize(int value);

private:
    struct FieldState {
        int value = 0;
        SettingSource source = SettingSource::Default;
        std::optional<int> detected; // a found value the list does not carry: the extra entry
        // What identifying the cartridge proposed, kept under a hand pick: the value the box's
        // last entry goes back to (nothing found: the list's first entry).
        std::optional<int> found;
        SettingSource foundBy = SettingSource::Default;
    };
    using ConsoleState = std::array<FieldState, FieldCount>;

    void pick(Field field, int index);
    void select(Field field, int value);
    int &member(Field field);
    ConsoleState &stateOf(int code);
    // Shows the loaded console's state: every combo box's entries, rows and the members.
    void showState();
    // Shows one field of the loaded console (its extra entry, its row, its member).
    void showField(Field field);
    QString detectedText(Field field, int value) const;
    // An entry's text as the box shows it: the list's (translated), or the detected size's.
    QString valueText(Field field, int value) const;
    // The row of the entry that goes back to the detected value (-1: the value is not a hand pick).
    int backRow(Field field) const;

    QMap<int, ConsoleState> states; // by console code

    QComboBox *combos[FieldCount];
    QLabel *labels[FieldCount];
    QVBoxLayout *labelColumn;
    QVBoxLayout *comboColumn;
    QHBoxLayout *fieldsRow;
    QVBoxLayout *groupLayout;
    // The list each combo box shows now. Per box, so that two boxes never share a console.
    OptionList options[FieldCount];
};
