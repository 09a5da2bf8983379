// Placeholder until the generator writes this table.
#include "records.h"

Table<GbaRecord> gba_database() { return {}; }
