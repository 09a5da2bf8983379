#pragma once
// Game Boy Advance: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "saves.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class gbaThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit gbaThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleGba, parent) {}
};

class gbaThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit gbaThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleGba, parent) {}
};

// What the identify run takes from the cartridge header (the first 0xB0 bytes of the ROM).
struct GbaHeader {
    bool logoOk = false;
    QString gameCode;          // the four bytes at 0xAC up to the first zero, as UTF-8
    bool codeComplete = false; // no zero byte among the four
};
constexpr std::size_t kGbaHeaderEnd = 0xB0;
GbaHeader gba_decode_header(const std::uint8_t *rom);

// Every record whose serial list holds `gameCode`, in table order.
std::vector<const GbaRecord *> gba_find(const Table<GbaRecord> &table, const QString &gameCode);
