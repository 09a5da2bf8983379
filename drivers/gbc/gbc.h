#pragma once
// Game Boy / Game Boy Color driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class gbcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;

protected:
    void identify() override;
};

class gbcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x02; }
};
