#include "msx.h"

// Not built yet: the console's driver arrives with its own change.
void msxThreadInfo::identify() { notDetected(); }

bool msxThreadDump::dump(DumpJob &job) { return job.refuse(); }
