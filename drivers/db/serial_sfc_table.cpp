// placeholder until scripts/regen-db writes it
#include "records.h"

Table<SerialRecord> sfc_serials() { return {}; }
