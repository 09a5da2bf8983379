#pragma once
// Mega Drive / Genesis driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class mdThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    Table<MdRecord> database = md_database(); // tests bring their own rows

protected:
    void identify() override;
};

class mdThreadDump : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x13; }
};
