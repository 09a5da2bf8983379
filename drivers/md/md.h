// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mega Drive / Genesis: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

class mdThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit mdThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleMd, parent) {}
};

class mdThreadDump : public DumpThread {
    Q_OBJECT
public:
    explicit mdThreadDump(QObject *parent = nullptr) : DumpThread(kConsoleMd, parent) {}
};

// The chunk at image offset a: 128 KiB read straight from the linear window.
ChunkPlan md_plan(const DumpSettings &settings, std::uint32_t a);

// The cartridge header at ROM 0x100..0x1FF.
struct MdHeader {
    bool sega = false;        // "SEGA" in the system text, as the console's security check wants
    QString system;           // "SEGA MEGA DRIVE", "SEGA GENESIS"
    QString domesticName, overseasName;
    QString serial;           // "GM MK-1401 -00"
    std::uint16_t checksum = 0;
    std::uint32_t romStart = 0, romEnd = 0; // inclusive
    bool saveRam = false;     // "RA" at 0x1B0
    std::uint32_t saveRamStart = 0, saveRamEnd = 0;
    QString region;           // "JUE"
    // The ROM size the header gives (romEnd + 1), 0 when its range is not one a cartridge has.
    std::uint32_t romSize() const;
};
constexpr std::size_t kMdHeaderEnd = 0x200;
MdHeader md_decode_header(const std::uint8_t *rom);

// The product code of the header's serial at 0x180 ("GM MK-1401 -00" gives "MK-1401"); empty
// when it holds none.
QString md_serial_code(const std::uint8_t *rom);
// The product codes of a software list's serial field ("MK-1401 (USA), MK-1401-50 (Euro)"
// gives "MK-1401"): remarks and region suffixes dropped, each code once.
QStringList md_list_serial_codes(const QString &serials);

// What the identify run learns by reading the cartridge, and the size it makes of it.
struct MdProbe {
    std::uint32_t headerSize = 0; // MdHeader::romSize()
    std::uint32_t mirrorAt = 0;   // the first power of two at which the ROM's start shows again, 0: none
    std::uint32_t dataEnd = 0;    // one past the last byte below mirrorAt (or the space) that is not 0xFF
};
// The most the console's cartridges hold: 4 MiB without a mapper, 5 MiB on the one board with
// one (a header that says more names no cartridge).
constexpr std::uint32_t kMdBus = 0x500000;
// The ROM size: the header's when the cartridge confirms it, else what the probe found.
std::uint32_t md_rom_size(const MdProbe &probe);

// The header checksum: the 16-bit sum of the big-endian words from 0x200 to the header's ROM
// end (the image's end where that comes first). Empty for an image without a header.
std::vector<ImageChecksum> md_check_image(const std::uint8_t *image, std::size_t size);
// The size rule of that checksum: true when the sum of the words from 0x200 up to `size` is the
// header's (where the image ends in 0xFF, it is so at every 128 KiB step of it: such words add
// nothing, and the checksum can not tell padding from an empty bus).
bool md_checksum_at(const std::uint8_t *image, std::size_t size);
