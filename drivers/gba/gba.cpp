#include "gba.h"

// Not built yet: the console's driver arrives with its own change.
void gbaThreadInfo::identify() { notDetected(); }

bool gbaThreadDump::dump(DumpJob &job) { return job.refuse(); }
