#pragma once
// Super Famicom / SNES driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

class sfcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~sfcThreadInfo() override { stop(); }
    Table<SfcRecord> database = sfc_database(); // tests bring their own rows

protected:
    void identify() override;

private:
    // Logs the record's lines and presets its sizes and mapper. False when it gives no ROM size.
    bool reportRecord(const SfcRecord &record);
    // Decodes the cartridge's own header; reads the RAM size code. False when a read failed.
    bool reportHeader(DeviceIo &io, const std::uint8_t *block);
};

class sfcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;
    ~sfcThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x0F; }
};

// The block whose CRC-32 keys the database, read exactly as the identify worker reads it.
// Sends the console start command and the bus-half select, then reads the 8 KiB at bus
// 0x00E000.
// False when the reader failed; io.fault() says how.
bool sfc_read_identification_block(DeviceIo &io, std::uint8_t *block);
