// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "drivers/consoles.h"

#include "preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The Alt+letter of each field's caption, and where a translated caption lacks the letter, the
// letter in brackets after it, as Japanese menus write it ("ROMサイズ(&S):").
const char kFieldKeys[FieldCount] = {'M', 'S', 'A', 'E'};

// Marks the first place where the letter occurs, in either case, and keeps the caption's own
// spelling: "ROM SIZE:" with 'S' gives "ROM &SIZE:", "RAM SIZE:" with 'E' gives "RAM SIZ&E:".
QString withMnemonic(const QString &caption, char key)
{
    const int at = caption.indexOf(QLatin1Char(key), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return caption.left(at) + QLatin1Char('&') + caption.mid(at);
    QString text = caption;
    // The bracketed letter goes before a closing colon; a caption without one gets it at the very
    // end.
    const int end = text.endsWith(QLatin1Char(':')) ? text.size() - 1 : text.size();
    return text.insert(end, QStringLiteral("(&") + QLatin1Char(key) + QLatin1Char(')'));
}

// Indexed by Field, like kFieldKeys. The macro names the "Settings" context because the table
// stands outside the class; the texts are translated only when shown.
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

    // Both tables follow the order of Field. These captions last only until the setConsole call
    // below puts in the console's own.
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
        // The width has to be read while the entries of all consoles are still in the box. They
        // are there for measuring only; showField puts in the real ones.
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
    // Set before toggled is connected, so that loading a saved choice does not write it back. The
    // same holds for the two boxes below.
    readTwice->setChecked(preferences::readTwice());
    // A dump that the reference list does not confirm is read a second time by itself; this
    // leaves that read out.
    singleRead = new QCheckBox(withMnemonic(tr("Read once, even where the list does not confirm the image"), 'O'));
    singleRead->setObjectName(QStringLiteral("singleRead"));
    singleRead->setToolTip(tr("An image that the reference list does not confirm is read a second time to compare "
                              "(a cartridge's own checksum can agree over two bits read wrong). Checked, it is read "
                              "once: faster, but a bit read wrong through dirty contacts can go unseen."));
    singleRead->setChecked(preferences::singleRead());
    saveReport = new QCheckBox(withMnemonic(tr("Save a report beside the image"), 'P'));
    saveReport->setObjectName(QStringLiteral("saveReport"));
    saveReport->setToolTip(tr("A text file beside the image with everything the log says of the dump: hashes, "
                              "verdict and settings."));
    saveReport->setChecked(preferences::saveReport());
    groupLayout->addWidget(readTwice);
    groupLayout->addWidget(singleRead);
    groupLayout->addWidget(saveReport);
    connect(readTwice, &QCheckBox::toggled, this, [](bool on) { preferences::setReadTwice(on); });
    connect(singleRead, &QCheckBox::toggled, this, [](bool on) { preferences::setSingleRead(on); });
    connect(saveReport, &QCheckBox::toggled, this, [](bool on) { preferences::setSaveReport(on); });
    setLayout(groupLayout);

    // Needs the labels and boxes built above, since it writes to them. consoleCode is still -1, so
    // the call is not taken for a repeat.
    setConsole(consoles().front().code);

    // activated comes only from the user, not from setCurrentIndex or a refill, so showField can
    // rebuild a box without ending up in pick again.
    connect(combos[MmcField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setMMCType);
    connect(combos[RomSizeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRomSize);
    connect(combos[RamTypeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRamType);
    connect(combos[RamSizeField], QOverload<int>::of(&QComboBox::activated), this, &Settings::setRamSize);
}

// Both checks come before any change, so a repeated or unknown code leaves the lists, texts and
// consoleCode agreeing with each other.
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
        // An unused field gets the "NOT USED" list rather than an empty one, so that showField and
        // pick have a first entry to fall back on.
        options[f] = field.options.empty() ? kNotUsedOptions : field.options;
    }
    // Changed before showState, which looks up the values under consoleCode, and after the lists,
    // in which it finds the rows.
    consoleCode = code;
    showState();
}

// Finds a console's values or creates them on first use, each at its list's first entry with
// source Default. The reference points into the map, so it must not be used after forget has
// removed the entry.
Settings::ConsoleState &Settings::stateOf(int code)
{
    auto it = states.find(code);
    if (it != states.end())
        return *it;
    ConsoleState fresh;
    if (const ConsoleDescriptor *console = console_by_code(code))
        for (int f = 0; f < FieldCount; ++f) {
            // The same replacement as in setConsole, so that the stored value belongs to the list
            // the box will show.
            const OptionList &list = console->fields[f].options.empty() ? kNotUsedOptions : console->fields[f].options;
            fresh[f].value = list[0].value;
        }
    return *states.insert(code, fresh);
}

// Searches the map itself instead of calling stateOf, which would add an entry for a console that
// has none.
SettingSource Settings::sourceOf(int code, Field field) const
{
    auto it = states.find(code);
    return it == states.end() ? SettingSource::Default : (*it)[field].source;
}

// Only sizes can lie off a list, since apply turns away such types, so wording in bytes fits and
// the field is not looked at.
QString Settings::detectedText(Field, int value) const { return tr("%1 bytes (detected)").arg(value); }

// Reads the lists now shown, so it fits the loaded console only; apply and forget, which accept
// any code, search that console's own list.
QString Settings::valueText(Field field, int value) const
{
    const OptionEntry *entry = options[field].byValue(value);
    return entry ? tr(entry->text) : detectedText(field, value);
}

// Must match the order in which showField adds rows. With 8 listed entries they are rows 0 to 7; a
// detected size takes row 8 and the way back row 9, or row 8 where there is no detected size.
int Settings::backRow(Field field) const
{
    const auto it = states.find(consoleCode);
    if (it == states.end() || (*it)[field].source != SettingSource::Hand)
        return -1;
    return options[field].count + ((*it)[field].detected ? 1 : 0);
}

void Settings::showState()
{
    for (int f = 0; f < FieldCount; ++f)
        showField(Field(f));
}

// Rebuilds one box from the stored state, then copies value and source to the public members.
// Loading a console, apply, forget, pick and select all end here, which keeps box and members in
// step.
void Settings::showField(Field field)
{
    const FieldState &state = stateOf(consoleCode)[field];
    QComboBox *combo = combos[field];
    const int listed = options[field].count;
    const bool byHand = state.source == SettingSource::Hand;
    // The list, the extra entry that follows what was found, and under a hand pick the entry
    // that goes back to what was detected.
    // Rebuilt quietly: only a change of the row shown is signalled, as a user's pick would be.
    const int shownBefore = combo->currentIndex();
    QSignalBlocker quiet(combo);
    combo->clear();
    for (const OptionEntry &entry : options[field])
        combo->addItem(tr(entry.text)); // words translated; other texts have no translation
    // Lands at row `listed`, right after the list's own entries, where pick expects it.
    if (state.detected)
        combo->addItem(detectedText(field, *state.detected));
    int row = options[field].find(state.value);
    // A size off the list has no row of its own there; if it is the detected one, its row is the
    // extra entry.
    if (row < 0 && state.detected && *state.detected == state.value)
        row = listed;
    if (row < 0)
        row = 0;
    const QString detected = state.found ? valueText(field, *state.found) : QString();
    if (byHand) {
        combo->setItemText(row, tr("%1 (chosen by hand)").arg(combo->itemText(row)));
        combo->addItem(state.found ? tr("Back to detected: %1").arg(detected)
                                   : tr("Back to %1 (nothing detected)").arg(valueText(field, options[field][0].value)));
    }
    // The old row is restored while signals are blocked, so the call after unblock signals only a
    // real move: from row 2 to 5 it signals once, from 2 to 2 not at all. On the first fill
    // shownBefore is -1, so the new row is set silently.
    combo->setCurrentIndex(shownBefore >= 0 && shownBefore < combo->count() ? shownBefore : row);
    quiet.unblock();
    combo->setCurrentIndex(row);
    // isEnabledTo leaves out the state of the group box itself, so disabling the whole group does
    // not make a used field count as unused.
    if (combo->isEnabledTo(this)) { // an unused field keeps the tip that says so
        const QString tip = !byHand        ? tr(kFieldTips[field])
                            : state.found ? tr("Chosen by hand. Identifying the cartridge found %1.").arg(detected)
                                          : tr("Chosen by hand. Nothing was detected for this cartridge.");
        combo->setToolTip(tip);
    }
    // The one place where the public value and its origin are written.
    member(field) = state.value;
    origin[field] = state.source;
}

// Every accepted proposal is remembered in found and foundBy, but value and source change only
// where the user has not picked by hand. For example, a ROM size of 98304 that the list lacks sets
// detected, found and value to 98304, and showField adds and selects "98304 bytes (detected)". An
// unknown console or an unusable result changes nothing.
QStringList Settings::apply(int code, const Identification &found)
{
    const ConsoleDescriptor *console = console_by_code(code);
    QStringList kept;
    if (!console || !found.usable())
        return kept;
    ConsoleState &state = stateOf(code);
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        const SettingProposal *p = found.setting(field);
        // The console's own list, not options, because `code` may be a console that is not on
        // show.
        const OptionList &list = console->fields[f].options;
        if (!p || list.empty())
            continue;
        const bool size = field == RomSizeField || field == RamSizeField;
        // Applies to ROM only: a save size of 0 passes on and is taken if the list has an entry
        // for it.
        if (field == RomSizeField && p->value <= 0)
            continue; // not detected: the value stays
        const bool onList = list.find(p->value) >= 0;
        if (!onList && !(size && p->value > 0))
            continue; // a type the list does not offer means nothing to the dump
        FieldState &s = state[f];
        // A size that is on the list clears the extra entry left by an earlier run.
        if (size)
            s.detected = onList ? std::nullopt : std::optional<int>(p->value);
        // Stored ahead of the hand check, so that the "Back to detected" entry has a value to
        // return to even when the proposal is not taken.
        s.found = p->value;
        s.foundBy = p->source;
        if (s.source == SettingSource::Hand) {
            // A proposal equal to the hand pick needs no log line, yet the source stays Hand.
            if (s.value != p->value) {
                const OptionEntry *mine = list.byValue(s.value);
                const OptionEntry *theirs = list.byValue(p->value);
                kept << tr("%1 %2 is kept as chosen by hand; the cartridge was identified as %3.")
                            .arg(tr(console->fields[f].caption).remove(QLatin1Char(':')).trimmed(),
                                 mine ? tr(mine->text) : detectedText(field, s.value),
                                 theirs ? tr(theirs->text) : detectedText(field, p->value));
            }
            continue;
        }
        s.value = p->value;
        s.source = p->source;
    }
    // For a console not on show the stored state is enough; setConsole shows it later.
    if (code == consoleCode)
        for (int f = 0; f < FieldCount; ++f)
            showField(Field(f));
    return kept;
}

QStringList Settings::forget(int code)
{
    const ConsoleDescriptor *console = console_by_code(code);
    QStringList dropped;
    if (!console)
        return dropped;
    // A copy, not a reference: the next line destroys the stored state, and the log lines still
    // need the old picks.
    const ConsoleState before = stateOf(code);
    states.remove(code);
    // Creates the state anew at the first entries, without detected or found, so the extra entry
    // and the way back disappear too.
    const ConsoleState &fresh = stateOf(code);
    for (int f = 0; f < FieldCount; ++f) {
        if (before[f].source != SettingSource::Hand)
            continue;
        const OptionList &list = console->fields[f].options;
        const OptionEntry *mine = list.byValue(before[f].value);
        const OptionEntry *first = list.byValue(fresh[f].value);
        dropped << tr("%1 %2 was chosen by hand for the cartridge before: it goes back to %3.")
                       .arg(tr(console->fields[f].caption).remove(QLatin1Char(':')).trimmed(),
                            mine ? tr(mine->text) : detectedText(Field(f), before[f].value),
                            first ? tr(first->text) : QString::number(fresh[f].value));
    }
    if (code == consoleCode)
        showState();
    return dropped;
}

// Worked out at each call, because the same mmcType can only be read together with the console it
// belongs to.
MapperId Settings::mapper() const { return mapper_from_option(consoleCode, mmcType); }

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

// Turns a row into a value, using the row order that showField builds. activated also fires when
// the entry already shown is chosen again, so that alone turns a default or detected value into a
// hand pick.
void Settings::pick(Field field, int index)
{
    FieldState &state = stateOf(consoleCode)[field];
    const int listed = options[field].count;
    // The row the user picked always lies within the list; stay safe if it does not.
    if (index >= 0 && index == backRow(field)) {
        // Back to what identifying the cartridge found, or to the first entry where it found
        // nothing: the value is no longer the user's.
        state.value = state.found ? *state.found : options[field][0].value;
        // With the source no longer Hand, the next apply may replace the value again.
        state.source = state.found ? state.foundBy : SettingSource::Default;
    } else if (index >= 0 && index < listed) {
        state.value = options[field][index].value;
        state.source = SettingSource::Hand;
    } else if (index == listed && state.detected) {
        state.value = *state.detected;
        state.source = SettingSource::Hand;
    } else {
        return;
    }
    showField(field);
}

// Unlike apply, this does not spare a hand pick: the value and its source are overwritten. found
// and detected stay as they were.
void Settings::select(Field field, int value)
{
    if (options[field].find(value) < 0)
        return;
    FieldState &state = stateOf(consoleCode)[field];
    state.value = value;
    state.source = SettingSource::Header;
    showField(field);
}

// One slot per field, since activated passes on only the row and not which box it came from.
void Settings::setMMCType(int index) { pick(MmcField, index); }
void Settings::setRomSize(int index) { pick(RomSizeField, index); }
void Settings::setRamType(int index) { pick(RamTypeField, index); }
void Settings::setRamSize(int index) { pick(RamSizeField, index); }

void Settings::selectMMCType(int value) { select(MmcField, value); }
void Settings::selectRomSize(int value) { select(RomSizeField, value); }
void Settings::selectRamType(int value) { select(RamTypeField, value); }
void Settings::selectRamSize(int value) { select(RamSizeField, value); }
