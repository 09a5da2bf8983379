#pragma once
// Master System: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <array>
#include <cstdint>

class smsThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit smsThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleSms, parent) {}
};

class smsThreadDump : public DumpThread {
    Q_OBJECT
public:
    explicit smsThreadDump(QObject *parent = nullptr) : DumpThread(kConsoleSms, parent) {}
};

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

// The chunk at image offset a. Up to 48 KiB the three slots at banks 0..2 show the whole ROM;
// above that, each pass maps banks n and n+1 into slots 1 and 2 and reads both at once.
ChunkPlan sms_plan(const DumpSettings &settings, std::uint32_t a);
