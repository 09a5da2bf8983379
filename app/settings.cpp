// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "drivers/consoles.h"

#include "preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The Alt+letter of each field's caption, and where a translated caption lacks the letter, the
// letter in brackets after it, as Japanese menus write it ("ROMサイズ(&S):").
const char kFieldKeys[FieldCount] = {'M', 'S', 'A', 'E'};

QString withMnemonic(const QString &caption, char key)
{
    const int at = caption.indexOf(QLatin1Char(key), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return caption.left(at) + QLatin1Char('&') + caption.mid(at);
    QString text = caption;
    const int end = text.endsWith(QLatin1Char(':')) ? text.size() - 1 : text.size();
    return text.insert(end, QStringLiteral("(&") + QLatin1Char(key) + QLatin1Char(')'));
}

const char *const kFieldTips[FieldCount] = {
    QT_TRANSLATE_NOOP("Settings", "The cartridge's mapper: how it switches its ROM banks. Info fills it in "
                                  "when it can tell."),
    QT_TRANSLATE_NOOP("Settings", "How much ROM the cartridge holds: the dump reads this much."),
    QT_TRANSLATE_NOOP("Settings", "The kind of save memory the cartridge carries."),
    QT_TRANSLATE_NOOP("Settings", "How much save memory the cartridge carries."),
};
} // namespace

Settings::Settings(QWidget *parent) : QGroupBox(tr("Settings"), parent)
{
    labelColumn = new QVBoxLayout;
    comboColumn = new QVBoxLayout;
    fieldsRow = new QHBoxLayout;
    groupLayout = new QVBoxLayout;

    const char *const captions[FieldCount] = {QT_TR_NOOP("MMC TYPE:"), QT_TR_NOOP("ROM SIZE:"),
                                              QT_TR_NOOP("RAM TYPE:"), QT_TR_NOOP("RAM SIZE:")};
    const char *const names[FieldCount] = {"mmc", "romSize", "ramType", "ramSize"};
    for (int f = 0; f < FieldCount; ++f) {
        labels[f] = new QLabel(tr(captions[f]));
        labels[f]->setObjectName(QLatin1String(names[f]) + QLatin1String("Label"));
        labelColumn->addWidget(labels[f]);
    }
    for (int f = 0; f < FieldCount; ++f) {
        combos[f] = new QComboBox;
        combos[f]->setObjectName(QLatin1String(names[f]) + QLatin1String("Combo"));
        comboColumn->addWidget(combos[f]);
        labels[f]->setBuddy(combos[f]); // the caption's Alt+letter goes to its box
    }
    // Each box is as wide as the longest entry any console lists in it (the MSX mapper names),
    // so that it neither cuts an entry short nor changes width from console to console.
    for (int f = 0; f < FieldCount; ++f) {
        QComboBox *combo = combos[f];
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const OptionEntry &entry : kNotUsedOptions)
            combo->addItem(tr(entry.text));
        for (const ConsoleDescriptor &console : consoles())
            for (const OptionEntry &entry : console.options(Field(f)))
                combo->addItem(tr(entry.text));
        combo->setMinimumWidth(combo->sizeHint().width());
        combo->clear();
    }
    fieldsRow->addLayout(labelColumn);
    fieldsRow->addLayout(comboColumn);

    groupLayout->addLayout(fieldsRow);
    // Dirty contacts flip a bit now and then: every chunk read twice finds it. The report is a
    // text file beside the image with everything the log says of the dump.
    readTwice = new QCheckBox(withMnemonic(tr("Read every chunk twice"), 'T'));
    readTwice->setObjectName(QStringLiteral("readTwice"));
    readTwice->setToolTip(tr("For dirty or worn contacts: every chunk is read twice and read again until two "
                             "reads agree. Slower."));
    readTwice->setChecked(preferences::readTwice());
    saveReport = new QCheckBox(withMnemonic(tr("Save a report beside the image"), 'P'));
    saveReport->setObjectName(QStringLiteral("saveReport"));
    saveReport->setToolTip(tr("A text file beside the image with everything the log says of the dump: hashes, "
                              "verdict and settings."));
    saveReport->setChecked(preferences::saveReport());
    groupLayout->addWidget(readTwice);
    groupLayout->addWidget(saveReport);
    connect(readTwice, &QCheckBox::toggled, this, [](bool on) { preferences::setReadTwice(on); });
    connect(saveReport, &QCheckBox::toggled, this, [](bool on) { preferences::setSaveReport(on); });
    setLayout(groupLayout);

    setConsole(consoles().front().code);

    connect(combos[MmcField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setMMCType);
    connect(combos[RomSizeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRomSize);
    connect(combos[RamTypeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRamType);
    connect(combos[RamSizeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRamSize);
}

void Settings::setConsole(int code)
{
    if (code == consoleCode)
        return;
    const ConsoleDescriptor *console = console_by_code(code);
    if (!console)
        return; // not one of the six consoles: keep what is shown
    for (int f = 0; f < FieldCount; ++f) {
        const FieldLayout &field = console->fields[f];
        const bool used = !field.options.empty();
        // An unused field takes no key: its box is disabled.
        labels[f]->setText(used ? withMnemonic(tr(field.caption), kFieldKeys[f]) : tr(field.caption));
        combos[f]->setEnabled(used);
        const QString tip = used ? tr(kFieldTips[f]) : tr("The cartridges of this console have no such setting.");
        labels[f]->setToolTip(tip);
        combos[f]->setToolTip(tip);
        options[f] = field.options.empty() ? kNotUsedOptions : field.options;
    }
    for (int f = 0; f < FieldCount; ++f) {
        QComboBox *combo = combos[f];
        combo->clear();
        for (const OptionEntry &entry : options[f])
            combo->addItem(tr(entry.text)); // words translated; other texts have no translation
        combo->setCurrentIndex(0);
    }
    for (int f = 0; f < FieldCount; ++f) {
        member(Field(f)) = options[f][0].value;
        origin[f] = QStringLiteral("default");
    }
    consoleCode = code;
}

int &Settings::member(Field field)
{
    switch (field) {
    case MmcField:
        return mmcType;
    case RomSizeField:
        return romSize;
    case RamTypeField:
        return ramType;
    case RamSizeField:
    case FieldCount:
        break;
    }
    return ramSize;
}

void Settings::pick(Field field, int index)
{
    // The row the user picked always lies within the list; stay safe if it does not.
    if (index < 0 || index >= options[field].count)
        return;
    member(field) = options[field][index].value;
    origin[field] = QStringLiteral("given by hand");
}

void Settings::select(Field field, int value)
{
    const int row = options[field].find(value);
    if (row < 0)
        return;
    combos[field]->setCurrentIndex(row);
    member(field) = value;
    origin[field] = QStringLiteral("identified");
}

void Settings::setMMCType(int index) { pick(MmcField, index); }
void Settings::setRomSize(int index) { pick(RomSizeField, index); }
void Settings::setRamType(int index) { pick(RamTypeField, index); }
void Settings::setRamSize(int index) { pick(RamSizeField, index); }

void Settings::selectMMCType(int value) { select(MmcField, value); }
void Settings::selectRomSize(int value) { select(RomSizeField, value); }
void Settings::selectRamType(int value) { select(RamTypeField, value); }
void Settings::selectRamSize(int value) { select(RamSizeField, value); }
