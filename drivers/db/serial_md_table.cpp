// placeholder until scripts/regen-db writes it
#include "records.h"

Table<SerialRecord> md_serials() { return {}; }
