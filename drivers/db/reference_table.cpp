// Placeholder until the generator writes this table.
#include "records.h"

Table<ReferenceRecord> reference_table() { return {}; }
