// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an identify run found out about the cartridge in the reader, as one plain value: its
// name, each setting it proposes with where that value came from, the sizes that were
// considered and what speaks for each, notes for people, and why the run stopped short when it
// did. An identify run fills it in as it reads and hands it over once, at its end; the window,
// the command line and the dump report only render it.

#include "device/command.h"
#include "options.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Where a setting's value comes from, strongest first. Hand beats everything: a value the
// user gave is never replaced by one a run found.
enum class SettingSource : std::uint8_t {
    Default,  // the first entry of the console's list: nobody said anything
    Database, // a list of known cartridges (keyed by CRC-32 or by serial)
    Header,   // the cartridge's own header
    Probe,    // what reading the cartridge showed (mirrors, open bus, ...)
    Hand,     // the user chose it
};

// "default", "database", "header", "probe", "given by hand": the words the log, the command
// line and the report print (never translated: reports are compared across machines).
const char *setting_source_name(SettingSource source);
// True for the sources an identify run reports (database, header, probe).
inline bool identified_source(SettingSource s)
{
    return s == SettingSource::Database || s == SettingSource::Header || s == SettingSource::Probe;
}

// One value for one settings field, in the order the run proposed them. A field proposed twice
// keeps the later proposal (a probe that corrects a header).
struct SettingProposal {
    Field field = RomSizeField;
    int value = 0;
    SettingSource source = SettingSource::Header;
};

// A ROM size that was considered, and what speaks for it.
struct SizeCandidate {
    std::uint32_t size = 0;
    SettingSource source = SettingSource::Header; // who proposed it
    QString evidence;       // one line for people, in the program's language: what supports it
    QString plainEvidence;  // the same line untranslated, for the report (compared across machines)
};

// Why an identify run stopped before it had a full answer.
enum class IdentifyFailure : std::uint8_t {
    None,          // the run ended normally (what it found may still be partial)
    NoReader,      // no reader was found
    ReaderBusy,    // another operation holds the reader
    CommandFailed, // the reader did not accept a command
    ReadFailed,    // a read failed or came back short
    NoCartridge,   // the reader works, but no cartridge answers, or its firmware identifies none
    Canceled,      // the user canceled the run between two reads
    NotDetected,   // the cartridge answered but its ROM size could not be worked out
};

struct Identification {
    ConsoleCode console = ConsoleCode(0);
    QString name;      // the header's title or the list's name, as read; empty when unknown
    QString extension; // the extension the header asks for ("gbc"); empty: the console's usual one
    bool listed = false; // a list of known cartridges knows it
    // What tells this cartridge from another: a digest of the bytes it was identified by (its
    // header, or the block its database is keyed by), read as the run read them. Empty when the
    // run read no such bytes it could trust (no cartridge answered, two reads differed, a failed
    // read). Two runs with the same fingerprint met the same cartridge.
    QByteArray fingerprint;
    QVector<SettingProposal> proposals;
    QVector<SizeCandidate> sizeCandidates;
    QStringList notes;
    IdentifyFailure failure = IdentifyFailure::None;
    QString failureLine; // the log line that said why, when failure is not None

    // The proposal that stands for `field` (the last one made), or nullptr.
    const SettingProposal *setting(Field field) const
    {
        for (int i = proposals.size() - 1; i >= 0; --i)
            if (proposals[i].field == field)
                return &proposals[i];
        return nullptr;
    }
    // The run reached the cartridge and read what it meant to (its findings may be used).
    bool usable() const
    {
        return failure == IdentifyFailure::None || failure == IdentifyFailure::NotDetected ||
               failure == IdentifyFailure::NoCartridge;
    }
};

Q_DECLARE_METATYPE(Identification)
