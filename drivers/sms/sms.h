#pragma once
// Master System driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class smsThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    Table<SmsRecord> database = sms_database(); // tests bring their own rows

protected:
    void identify() override;
};

class smsThreadDump : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x12; }
};
