// SPDX-License-Identifier: GPL-3.0-or-later
#include "identification.h"

// Maps each source to a static string that callers must not free; a value outside the enum reads
// as "default".
const char *setting_source_name(SettingSource source)
{
    switch (source) {
    case SettingSource::Default: return "default";
    case SettingSource::Database: return "database";
    case SettingSource::Header: return "header";
    case SettingSource::Probe: return "probe";
    case SettingSource::Hand: return "given by hand";
    }
    return "default";
}
