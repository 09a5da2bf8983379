// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Images and lines that every driver test uses.

#include "drivers/frame.h"
#include "sim/testroms.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <vector>

// `size` bytes in which every bank differs from every other (and `seed` changes them all), so a
// chunk read from the wrong place changes the CRC.
inline QByteArray pattern(int size, quint32 seed)
{
    const std::vector<std::uint8_t> image = sim::testrom::patterned(std::size_t(size), seed);
    return QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size()));
}

inline std::vector<std::uint8_t> bytes(const QByteArray &b) { return {b.begin(), b.end()}; }

inline quint32 crcOf(const QByteArray &b)
{
    return crc32(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
}

// What every identify run logs first, with the simulated reader's default label and firmware.
const QStringList kDeviceLines = {"--Device information--", "Driver label: CARVEX",
                                  "Device firmware: GEN_PCB02_FW310", "\r\n"};
const QStringList kNotDetected = {"Can not auto detect cartridge information",
                                  "Please set ROM SIZE by yourself to dump the ROM", "\r\n"};

// An earlier, complete dump at `path`: a failed run must leave it exactly as it was.
const QByteArray kEarlierDump("an earlier, complete dump");
inline bool writeEarlierDump(const QString &path)
{
    QFile old(path);
    return old.open(QIODevice::WriteOnly) && old.write(kEarlierDump) == kEarlierDump.size();
}
