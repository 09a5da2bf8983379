// placeholder until scripts/regen-db writes it
#include "records.h"

Table<SerialRecord> sms_serials() { return {}; }
