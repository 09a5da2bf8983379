#pragma once
// Mega Drive / Genesis driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class mdThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~mdThreadInfo() override { stop(); }
    Table<MdRecord> database = md_database(); // tests bring their own rows

protected:
    void identify() override;
};

class mdThreadDump : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;
    ~mdThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x13; }
};

// The block whose CRC-32 keys the database, read exactly as the identify worker reads it.
// Sends the console start command and reads the first 8 KiB of the ROM.
// False when the reader failed; io.fault() says how.
bool md_read_identification_block(DeviceIo &io, std::uint8_t *block);
