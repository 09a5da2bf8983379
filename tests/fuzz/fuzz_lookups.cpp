// SPDX-License-Identifier: GPL-3.0-or-later
// The database lookups with keys and codes taken from a cartridge: a GBA game code from the
// header, an identification block's CRC-32, a whole image against the reference list.

#include "drivers/db/records.h"
#include "drivers/gba/gba.h"
#include "drivers/verify.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Databases db;
    static const Table<ReferenceRecord> references = reference_table();
    const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size < 8 ? size : 8));
    (void)gba_find(db.gba, code);
    const std::uint32_t key = crc32(data, size);
    (void)lookup(db.md, key);
    (void)lookup(db.sms, key);
    (void)lookup(db.msx, key);
    (void)lookup(db.sfc, key);
    const QByteArray sha1 = QByteArray(reinterpret_cast<const char *>(data), int(size < 40 ? size : 40));
    for (int console : {0x02, 0x03, 0x0F, 0x12, 0x13, 0x14})
        (void)verify_image(references, console, size, key, sha1);
    (void)repeat_period(data, size, 1);
    return 0;
}
