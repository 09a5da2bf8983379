#include "sfc.h"

// Not built yet: the console's driver arrives with its own change.
void sfcThreadInfo::identify() { notDetected(); }

bool sfcThreadDump::dump(DumpJob &job) { return job.refuse(); }

bool sfc_read_identification_block(DeviceIo &, std::uint8_t *) { return false; }
