// SPDX-License-Identifier: GPL-3.0-or-later
#include "dumpresult.h"

// Turns a dump's end into a fixed string literal, which the caller must not free.
const char *dump_end_name(DumpEnd end)
{
    switch (end) {
    case DumpEnd::Saved: return "saved";
    case DumpEnd::SavedInDoubt: return "saved, the ROM size in doubt";
    case DumpEnd::NoReader: return "no reader";
    case DumpEnd::ReaderBusy: return "reader busy";
    case DumpEnd::ReaderUnusable: return "reader unusable";
    case DumpEnd::NotSet: return "settings missing";
    case DumpEnd::TargetRefused: return "can not be saved there";
    case DumpEnd::ReadFailed: return "read failed";
    case DumpEnd::Canceled: return "canceled";
    case DumpEnd::NoCartridge: return "no cartridge";
    case DumpEnd::ReadWrong: return "read wrong";
    case DumpEnd::SaveFailed: return "save failed";
    // Leaves the switch for the shared return, which also catches a value outside the enum.
    // Without a default label, compilers can warn when a new end has no case.
    case DumpEnd::Failed: break;
    }
    return "failed";
}
