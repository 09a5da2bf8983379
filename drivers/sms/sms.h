#pragma once
// Master System driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

#include <array>
#include <cstdint>

class smsThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~smsThreadInfo() override { stop(); }
    Table<SmsRecord> database = sms_database(); // tests bring their own rows

protected:
    void identify() override;
};

class smsThreadDump : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;
    ~smsThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x12; }
};

// The block whose CRC-32 keys the database, read exactly as the identify worker reads it.
// Sends the console start command and the bank register writes, then reads the first 8 KiB
// of the cartridge space.
// False when the reader failed; io.fault() says how.
bool sms_read_identification_block(DeviceIo &io, std::uint8_t *block);

// What the reader's identity record says about Master System support. Only boards named
// "GEN_PCB02_" take Master System cartridges; the firmware version is the decimal number
// from byte 12 on (GEN_PCB02_FW310 is 310; no digit there is 0).
struct SmsDevice {
    bool supported = false;
    int firmware = 0;
};
SmsDevice sms_device(const std::array<std::uint8_t, 16> &identity);

// Firmware from this version on has a Master System start command of its own; older firmware
// reads Master System cartridges in Mega Drive mode.
constexpr int kSmsFirmwareWithOwnMode = 310;
