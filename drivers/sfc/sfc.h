#pragma once
// Super Famicom / SNES driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class sfcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    Table<SfcRecord> database = sfc_database(); // tests bring their own rows

protected:
    void identify() override;
};

class sfcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x0F; }
};
