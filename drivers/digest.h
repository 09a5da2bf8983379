// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksums of a dumped image that preservation projects ask for, computed part by part
// while the image is read, so that they cost no second pass over it. CRC-32 and the three
// cryptographic digests come from the system's libraries; nothing else of the program names them.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

struct ImageHashes {
    std::uint32_t crc32 = 0;
    QByteArray md5, sha1, sha256; // lower-case hexadecimal; empty where the system refused the digest
};

class ImageDigest {
public:
    // Which hashes to compute (the benchmark takes them one by one); the rest stay empty.
    enum Kind : unsigned { Crc32 = 1, Md5 = 2, Sha1 = 4, Sha256 = 8, All = 15 };

    explicit ImageDigest(unsigned kinds = All);
    ~ImageDigest();
    ImageDigest(const ImageDigest &) = delete;
    ImageDigest &operator=(const ImageDigest &) = delete;

    void add(const std::uint8_t *data, std::size_t length);
    // The hashes of everything added so far; more can be added after.
    ImageHashes result() const;
    // The CRC-32 of everything added so far (cheap: no copy of the other three).
    std::uint32_t crc32() const { return crc_; }

private:
    struct Contexts;
    unsigned kinds_;
    std::uint32_t crc_ = 0;
    std::unique_ptr<Contexts> contexts_;
};
