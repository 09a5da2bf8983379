// Placeholder until the generator writes this table.
#include "records.h"

Table<SmsRecord> sms_database() { return {}; }
