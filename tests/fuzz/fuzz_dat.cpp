// SPDX-License-Identifier: GPL-3.0-or-later
// DAT files as the user's folder or --dat hands them over: any bytes, as XML, as the text format
// or as a .zip (the archive reader included), and a look-up in whatever was read.

#include "drivers/dat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const DatSet set = read_dat_bytes(bytes, QStringLiteral("fuzz.dat"));
    ImageHashes hashes;
    hashes.crc32 = size >= 4 ? std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                                   std::uint32_t(data[3]) << 24
                             : 0;
    hashes.sha1 = bytes.left(40);
    for (int console : {0, 0x02, 0x03, 0x0F, 0x12, 0x13, 0x14})
        (void)match_dats(set.dats, console, size, hashes);
    return 0;
}
