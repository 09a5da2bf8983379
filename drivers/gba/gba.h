#pragma once
// Game Boy Advance driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class gbaThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    Table<GbaRecord> database = gba_database(); // tests bring their own rows

protected:
    void identify() override;
};

class gbaThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x03; }
};
