// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line's words mean for one console: the console names of --console, and ROM
// sizes and MMC types read against the console's option lists, the same lists the window's
// settings box offers.

#include "drivers/consoles.h"
#include "drivers/options.h"

#include <QString>

// The console's name as the window shows it ("GB/GBC").
QString consoleTitle(int code);

struct ParsedValue {
    bool ok = false;
    int value = 0;
    QString error; // why not, with the values that are valid
};

// The largest ROM size that any console's list offers: no cartridge of the reader holds more.
int largestRomSize();
// Plain byte counts below this are taken for a forgotten unit ("32" meant as 32K).
constexpr int kSmallestByteCount = 1024;

// A ROM size: an option text of the console ("16 Mbit", "512KB", "256 Kbytes"; case and blanks
// do not matter), a number with a unit (512K, 2M, 8Mbit) that one of its options carries, or a
// plain byte count (decimal or 0x hexadecimal), which may be any size a cartridge can have.
ParsedValue parseRomSize(int code, const QString &text);
struct ParsedMapper {
    bool ok = false;
    MapperId mapper;
    QString error; // why not, with the values that are valid
};
// An MMC type: the number or the text of one of the console's MMC type options, or a name of
// its alias table ("r-type", "mbc1m"); texts and names without regard to case.
ParsedMapper parseMmcType(int code, const QString &text);

// How a chosen value reads: the option's text, or the number with a note when the console's
// list carries no such option ("393216 bytes (...)").
QString settingText(int code, Field field, int value);
// The caption of a field on the command line: "ROM size", "MMC type", "RAM type", "RAM size".
QString fieldName(Field field);
