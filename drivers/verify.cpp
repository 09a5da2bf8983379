// SPDX-License-Identifier: GPL-3.0-or-later
#include "verify.h"

#include <cstring>

Verification verify_image(const Table<ReferenceRecord> &table, int consoleCode, std::size_t size,
                          std::uint32_t crc, const QByteArray &sha1)
{
    Verification result;
    for (std::size_t i = 0; i < table.count; ++i) {
        const ReferenceRecord &r = table.rows[i];
        if (r.console != consoleCode || r.crc != crc || r.size != size)
            continue;
        if (!r.sha1 || !*r.sha1) {
            if (result.verdict == Verdict::Unknown)
                result = {Verdict::VerifiedCrc, &r};
            continue;
        }
        if (sha1.toLower() == QByteArray(r.sha1).toLower())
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
