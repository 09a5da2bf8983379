// SPDX-License-Identifier: GPL-3.0-or-later
#include "dumprequest.h"

// Settles a dump setting by precedence: a value given by hand, then identify's last usable
// proposal, then the caller's fallback. Source Default doubles as the mark for "nothing proposed",
// which is how chosen_setting knows to fall back.
ChosenSetting proposed_setting(const Identification &found, Field field)
{
    if (!found.usable())
        return {};
    // A ROM size of 0 says "not detected": it chooses nothing.
    for (int i = found.proposals.size() - 1; i >= 0; --i) {
        const SettingProposal &p = found.proposals[i];
        if (p.field == field && !(field == RomSizeField && p.value <= 0))
            return {p.value, p.source};
    }
    return {};
}

ChosenSetting chosen_setting(const Identification &found, Field field, std::optional<int> given, int otherwise)
{
    if (given)
        return {*given, SettingSource::Hand};
    const ChosenSetting proposed = proposed_setting(found, field);
    // Tests the source, not the value: a mapper proposed as 0 from the header is a real choice and
    // must not give way to `otherwise`.
    return proposed.source == SettingSource::Default ? ChosenSetting{otherwise, SettingSource::Default} : proposed;
}

DumpRequest dump_request(DumpRequest how, ConsoleCode console, const Identification &found, ChosenSetting romSize,
                         ChosenSetting mapper)
{
    how.console = console;
    how.found = found;
    how.romSize = romSize;
    how.mapper = mapper;
    return how;
}
