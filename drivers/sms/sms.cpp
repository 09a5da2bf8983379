#include "sms.h"

// Not built yet: the console's driver arrives with its own change.
void smsThreadInfo::identify() { notDetected(); }

bool smsThreadDump::dump(DumpJob &job) { return job.refuse(); }

bool sms_read_identification_block(DeviceIo &, std::uint8_t *) { return false; }
