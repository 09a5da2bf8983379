#include "gbc.h"

// Not built yet: the console's driver arrives with its own change.
void gbcThreadInfo::identify() { notDetected(); }

bool gbcThreadDump::dump(DumpJob &job) { return job.refuse(); }
