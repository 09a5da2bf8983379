#pragma once
// MSX / MSX2 driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class msxThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~msxThreadInfo() override { stop(); }
    Table<MsxRecord> database = msx_database(); // tests bring their own rows

protected:
    void identify() override;
};

class msxThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;
    ~msxThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x14; }
};

// The block whose CRC-32 keys the database, read exactly as the identify worker reads it.
// Sends the console start command and reads the 8 KiB at 0x4000, or at 0x8000 when that is
// empty; *where is 0x4000, 0x8000, or 0 when both are empty (no database key).
// False when the reader failed; io.fault() says how.
bool msx_read_identification_block(DeviceIo &io, std::uint8_t *block, std::uint32_t *where);
