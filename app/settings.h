// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Settings" group box: what the user (or an identify run) says about the cartridge in the
// reader — mapper type, ROM size, save-RAM type and size. Each field lists the entries of the
// selected console; a field the console does not use shows "NOT USED" and is disabled. Entries
// that are words ("Normal", "NONE") are shown translated; sizes and chip names as they stand.

#include "drivers/options.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Settings : public QGroupBox {
    Q_OBJECT
public:
    explicit Settings(QWidget *parent = nullptr);

    // Loads the console's lists and resets the four values, unless that console is loaded.
    void setConsole(int consoleCode);

    // The chosen values. Written only by this box; a dump copies romSize and mmcType at its start.
    int consoleCode = -1; // no console before the constructor loads MD
    int mmcType = 0;
    int romSize = 0;
    int ramType = 0;
    int ramSize = 0;
    // How each value was found: "identified" (a preset of Info), "given by hand", "default".
    QString origin[FieldCount];
    // Dump options, kept between runs.
    QCheckBox *readTwice;
    QCheckBox *saveReport;

public slots:
    // A user pick: the value of entry `index` of the field's current list.
    void setMMCType(int index);
    void setRomSize(int index);
    void setRamType(int index);
    void setRamSize(int index);

    // A preset: selects the first entry carrying `value` and stores it; no entry, no change.
    // The combo box changes without emitting activated().
    void selectMMCType(int value);
    void selectRomSize(int value);
    void selectRamType(int value);
    void selectRamSize(int value);

private:
    void pick(Field field, int index);
    void select(Field field, int value);
    int &member(Field field);

    QComboBox *combos[FieldCount];
    QLabel *labels[FieldCount];
    QVBoxLayout *labelColumn;
    QVBoxLayout *comboColumn;
    QHBoxLayout *fieldsRow;
    QVBoxLayout *groupLayout;
    // The list each combo box shows now. Per box, so that two boxes never share a console.
    OptionList options[FieldCount];
};
