#include "msx.h"

// Not built yet: the console's driver arrives with its own change.
void msxThreadInfo::identify() { notDetected(); }

bool msxThreadDump::dump(DumpJob &job) { return job.refuse(); }

bool msx_read_identification_block(DeviceIo &, std::uint8_t *, std::uint32_t *) { return false; }
