// SPDX-License-Identifier: GPL-3.0-or-later
#include "digest.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

void ImageDigest::add(const std::uint8_t *data, std::size_t length)
{
    crc_ = std::uint32_t(crc32_z(crc_, data, length));
    // QCryptographicHash takes int lengths: hand large parts over in pieces.
    for (std::size_t done = 0; done < length;) {
        const int n = int(std::min<std::size_t>(length - done, INT_MAX / 2));
        const char *p = reinterpret_cast<const char *>(data + done);
        md5_.addData(p, n);
        sha1_.addData(p, n);
        sha256_.addData(p, n);
        done += std::size_t(n);
    }
}

ImageHashes ImageDigest::result() const
{
    ImageHashes h;
    h.crc32 = crc_;
    h.md5 = md5_.result().toHex();
    h.sha1 = sha1_.result().toHex();
    h.sha256 = sha256_.result().toHex();
    return h;
}
