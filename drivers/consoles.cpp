#include "consoles.h"

#include <cstring>

const ConsoleRow kConsoles[kConsoleCount] = {
    {0, kCodeMd, ":/images/md.png", "MD/GEN"},
    {1, kCodeSms, ":/images/sms.png", "SMS"},
    {2, kCodeMsx, ":/images/msx.png", "MSX/MSX2"},
    {3, kCodeSfc, ":/images/sfc.png", "SFC/SNES"},
    {4, kCodeGb, ":/images/gb.png", "GB/GBC"},
    {5, kCodeGba, ":/images/gba.png", "GBA"},
};

const ConsoleRow *consoleByCode(int code)
{
    for (const ConsoleRow &row : kConsoles)
        if (row.code == code)
            return &row;
    return nullptr;
}

const ConsoleRow *consoleByName(const char *name)
{
    if (!name)
        return nullptr;
    for (const ConsoleRow &row : kConsoles)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}
