#pragma once
// Game Boy Advance driver: the identify worker and the dump worker.

#include "drivers/db/records.h"
#include "drivers/worker.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class gbaThreadInfo : public InfoThread {
    Q_OBJECT
public:
    using InfoThread::InfoThread;
    ~gbaThreadInfo() override { stop(); }
    Table<GbaRecord> database = gba_database(); // tests bring their own rows

protected:
    void identify() override;
};

class gbaThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    using MappedDumpThread::MappedDumpThread;
    ~gbaThreadDump() override { stop(); }

protected:
    bool dump(DumpJob &job) override;
    int consoleCode() const override { return 0x03; }
};

// What the identify run takes from the cartridge header (the first 0xB0 bytes of the ROM).
struct GbaHeader {
    bool logoOk = false;
    QString gameCode;          // the four bytes at 0xAC up to the first zero, as UTF-8
    bool codeComplete = false; // no zero byte among the four
};
constexpr std::size_t kGbaHeaderEnd = 0xB0;
GbaHeader gba_decode_header(const std::uint8_t *rom);

// Save memory named by a database save-type tag.
struct GbaSave {
    int ramType = 0;           // 0 NONE, 1 SRAM, 2 FLASH, 3 EEP
    std::uint32_t ramSize = 0; // bytes
};
GbaSave gba_save_of(const QString &tag);

// The decimal number at the start of a database ROM size text; 0 when there is none.
std::uint32_t gba_rom_size_of(const QString &text);

// Every record whose serial list holds `gameCode`, in table order.
std::vector<const GbaRecord *> gba_find(const Table<GbaRecord> &table, const QString &gameCode);
