#pragma once
// MSX / MSX2 driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class msxThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    Table<MsxRecord> database = msx_database(); // tests bring their own rows

protected:
    void identify() override;
};

class msxThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x14; }
};
