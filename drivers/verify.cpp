#include "verify.h"

#include <QCryptographicHash>

#include <cstring>

Verification verify_image(const Table<ReferenceRecord> &table, int consoleCode, const std::uint8_t *image,
                          std::size_t size, std::uint32_t crc)
{
    Verification result;
    QByteArray sha1;
    for (std::size_t i = 0; i < table.count; ++i) {
        const ReferenceRecord &r = table.rows[i];
        if (r.console != consoleCode || r.crc != crc || r.size != size)
            continue;
        if (!r.sha1 || !*r.sha1) {
            if (result.verdict == Verdict::Unknown)
                result = {Verdict::VerifiedCrc, &r};
            continue;
        }
        if (sha1.isEmpty())
            sha1 = QCryptographicHash::hash(
                       QByteArray::fromRawData(reinterpret_cast<const char *>(image), int(size)),
                       QCryptographicHash::Sha1)
                       .toHex();
        if (sha1 == QByteArray(r.sha1).toLower())
            return {Verdict::Verified, &r};
        if (result.verdict == Verdict::Unknown)
            result = {Verdict::ShaMismatch, &r};
    }
    return result;
}

std::size_t repeat_period(const std::uint8_t *image, std::size_t size, std::size_t smallest)
{
    std::size_t period = size;
    while (period % 2 == 0 && period / 2 >= smallest && period / 2 > 0 &&
           std::memcmp(image, image + period / 2, period / 2) == 0)
        period /= 2;
    return period;
}

std::size_t smallest_rom_size(int consoleCode)
{
    struct Row {
        int console;
        std::size_t smallest;
    };
    static const Row rows[] = {
        {0x13, 0x20000},  // Mega Drive: 128 KiB
        {0x12, 0x2000},   // Master System: 8 KiB
        {0x14, 0x2000},   // MSX: 8 KiB
        {0x0F, 0x20000},  // Super Famicom: 1 Mbit
        {0x02, 0x8000},   // Game Boy: 32 KiB
        {0x03, 0x100000}, // Game Boy Advance: 8 Mbit
    };
    for (const Row &r : rows)
        if (r.console == consoleCode)
            return r.smallest;
    return 0x2000;
}
