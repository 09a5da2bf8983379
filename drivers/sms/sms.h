#pragma once
// Master System: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The "TMR SEGA" header, at 0x7FF0, else 0x3FF0 or 0x1FF0.
struct SmsHeader {
    bool present = false;
    std::uint32_t at = 0;
    std::uint16_t checksum = 0;
    std::uint32_t productCode = 0; // five BCD digits
    std::uint8_t version = 0;
    std::uint8_t region = 0;       // 3 SMS Japan, 4 SMS Export, 5 GG Japan, 6 GG Export, 7 GG International
    std::uint8_t sizeCode = 0;
    // The end of the range the checksum covers, which the size code names; 0 for a code that
    // names none.
    std::uint32_t checksumEnd() const;
};
// `rom` holds the first `size` bytes of the cartridge space (at least 0x8000 to see them all).
SmsHeader sms_decode_header(const std::uint8_t *rom, std::size_t size);
// The header's product code as the software lists write it ("7054"); empty without a header.
QString sms_serial_code(const SmsHeader &header);
// The product numbers of a software list's serial field ("G-1305, 5055, 41008" gives "5055"
// and "41008"): the numbers a header can carry, without leading zeros.
QStringList sms_list_serial_codes(const QString &serials);

// The ROM size from what the mapper shows: `banks` is the first bank count (a power of two) at
// which the banks repeat the first ones, `openBanks` how many banks just below it read nothing,
// `halfBank` true when bank 0's two halves are the same (an 8 KiB ROM).
std::uint32_t sms_rom_size(std::uint32_t banks, std::uint32_t openBanks, bool halfBank);

// The header checksum over the range its size code names (the image's end where that comes
// first), the header's own 16 bytes left out. Empty without a header.
std::vector<ImageChecksum> sms_check_image(const std::uint8_t *image, std::size_t size);
// The size rule of that checksum: true when the header's range is exactly `size` and the sum
// over it agrees.
bool sms_checksum_at(const std::uint8_t *image, std::size_t size);
