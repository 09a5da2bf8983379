#pragma once
// Game Boy / Game Boy Color driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class gbcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~gbcThreadInfo() override { stop(); }

protected:
    void identify() override;
};

class gbcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;
    ~gbcThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x02; }
};

// What the cartridge's own header says (the Game Boy has no database).
struct GbcHeader {
    bool logoOk = false;
    QString title;
    int mmcType = 0;            // 0 NONE, 1 MBC1, 2 MBC2, 3 MBC3, 4 MBC5
    std::uint32_t romSize = 0;  // bytes
    std::uint32_t ramSize = 0;  // bytes
};

// The header fields end at 0x0149; the identify run reads the first 8 KiB.
constexpr std::size_t kGbcHeaderEnd = 0x150;

// Decodes the header from the first kGbcHeaderEnd bytes of the cartridge space.
GbcHeader gbc_decode_header(const std::uint8_t *cart);

// One GB write-byte command: a value written into the cartridge's address space.
struct GbWrite {
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const GbWrite &o) const { return address == o.address && value == o.value; }
};

// How the chunk at image offset `a` (a multiple of 16 KiB) is brought into view: the register
// writes before the read, the window offset the bank then shows at, and the writes after it.
struct GbBankPlan {
    std::vector<GbWrite> before;
    std::uint32_t window = 0;
    std::vector<GbWrite> after;
};
GbBankPlan gbc_bank_plan(int mmcType, std::uint32_t a);
