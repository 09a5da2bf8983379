// Placeholder until the generator writes this table.
#include "records.h"

Table<MsxRecord> msx_database() { return {}; }
