// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksums of a dumped image that preservation projects ask for, computed chunk by chunk
// while the image is read, so that they cost no second pass over it.

#include <QByteArray>
#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>

struct ImageHashes {
    std::uint32_t crc32 = 0;
    QByteArray md5, sha1, sha256; // lower-case hexadecimal
};

class ImageDigest {
public:
    void add(const std::uint8_t *data, std::size_t length);
    ImageHashes result() const;

private:
    std::uint32_t crc_ = 0;
    QCryptographicHash md5_{QCryptographicHash::Md5};
    QCryptographicHash sha1_{QCryptographicHash::Sha1};
    QCryptographicHash sha256_{QCryptographicHash::Sha256};
};
