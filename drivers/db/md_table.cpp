// Placeholder until the generator writes this table.
#include "records.h"

Table<MdRecord> md_database() { return {}; }
