#include "md.h"

// Not built yet: the console's driver arrives with its own change.
void mdThreadInfo::identify() { notDetected(); }

bool mdThreadDump::dump(DumpJob &job) { return job.refuse(); }

bool md_read_identification_block(DeviceIo &, std::uint8_t *) { return false; }
