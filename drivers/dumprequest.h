// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One dump, as asked for: the cartridge identify found, the ROM size and mapper it is read with
// (each with where it came from), and how it is read and saved. Built here from an
// Identification and the settings, the same way for the window and the command line; a dump
// worker takes it whole (DumpThread::take).

#include "identification.h"
#include "mapper.h"
#include "report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A setting's value and where it came from.
struct ChosenSetting {
    int value = 0;
    SettingSource source = SettingSource::Default;
};

struct DumpRequest {
    ConsoleCode console = ConsoleCode(0);
    Identification found; // what identify found (its size candidates are checked against the image)
    ChosenSetting romSize;
    ChosenSetting mapper; // an MMC option value of the console; ignored where the dump takes none
    QString fileName;
    QByteArray fileNameBytes; // the path in the file system's bytes; empty: fileName encoded
    bool verifyReads = false; // read every chunk twice
    bool singleRead = false;  // no second read where nothing confirms the first
    bool keepBlank = false;   // save an image of one repeated byte
    ReportFormat report = ReportFormat::Text;
    QStringList datFiles; // DATs for this run besides the user's folder
};

// The proposal identify made for `field`, with its source: the last one, a ROM size of 0 ("not
// detected") left out. Source Default and value 0 when identify proposed none, or did not reach
// the cartridge.
ChosenSetting proposed_setting(const Identification &found, Field field);

// A setting given by hand where `given` holds one, else as identify proposed it, else
// `otherwise` (the settings' first entry, source Default).
ChosenSetting chosen_setting(const Identification &found, Field field, std::optional<int> given, int otherwise = 0);

// `how` (the file, and how to read and save) made the request to dump the cartridge of `found`
// (a `console` cartridge) with these settings, each with its source (ChosenSetting).
DumpRequest dump_request(DumpRequest how, ConsoleCode console, const Identification &found, ChosenSetting romSize,
                         ChosenSetting mapper);
