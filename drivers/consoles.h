#pragma once
// The six cartridge families of the reader, in the order of the buttons on screen.
// The console code is the byte that names the family in the reader's command words.

#include <cstddef>

struct ConsoleRow {
    int index;
    int code;
    const char *icon; // path in the resource bundle
    const char *name; // button tool tip, tab text, name in the log
};

constexpr int kConsoleCount = 6;
extern const ConsoleRow kConsoles[kConsoleCount];

// First row with this console code or this exact (case-sensitive) name; nullptr when none.
const ConsoleRow *consoleByCode(int code);
const ConsoleRow *consoleByName(const char *name);

// Console codes.
constexpr int kCodeMd = 0x13;
constexpr int kCodeSms = 0x12;
constexpr int kCodeMsx = 0x14;
constexpr int kCodeSfc = 0x0F;
constexpr int kCodeGb = 0x02;
constexpr int kCodeGba = 0x03;
