// Placeholder until the generator writes this table.
#include "records.h"

Table<SfcRecord> sfc_database() { return {}; }
