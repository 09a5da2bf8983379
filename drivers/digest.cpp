// SPDX-License-Identifier: GPL-3.0-or-later
#include "digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>

namespace {

struct Algorithm {
    ImageDigest::Kind kind;
    const EVP_MD *(*md)();
    QByteArray ImageHashes::*field;
};
const Algorithm kAlgorithms[] = {
    {ImageDigest::Md5, EVP_md5, &ImageHashes::md5},
    {ImageDigest::Sha1, EVP_sha1, &ImageHashes::sha1},
    {ImageDigest::Sha256, EVP_sha256, &ImageHashes::sha256},
};
constexpr int kCount = int(sizeof kAlgorithms / sizeof kAlgorithms[0]);

struct ContextFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

} // namespace

// A context that failed (a system whose policy forbids MD5, say) is dropped: its hash then
// stays empty rather than being the hash of part of the image.
struct ImageDigest::Contexts {
    Context ctx[kCount];
};

ImageDigest::ImageDigest(unsigned kinds) : kinds_(kinds), contexts_(new Contexts)
{
    for (int i = 0; i < kCount; ++i) {
        if (!(kinds & kAlgorithms[i].kind))
            continue;
        Context c(EVP_MD_CTX_new());
        if (c && EVP_DigestInit_ex(c.get(), kAlgorithms[i].md(), nullptr) == 1)
            contexts_->ctx[i] = std::move(c);
    }
}

ImageDigest::~ImageDigest() = default;

void ImageDigest::add(const std::uint8_t *data, std::size_t length)
{
    // A slice at a time through all four, so that the three later passes find it in the
    // processor's first-level cache.
    constexpr std::size_t kSlice = 16 * 1024;
    for (std::size_t at = 0; at < length; at += kSlice) {
        const std::uint8_t *p = data + at;
        const std::size_t n = std::min(kSlice, length - at);
        if (kinds_ & Crc32)
            crc_ = std::uint32_t(crc32_z(crc_, p, n));
        for (Context &c : contexts_->ctx)
            if (c && EVP_DigestUpdate(c.get(), p, n) != 1)
                c.reset();
    }
}

ImageHashes ImageDigest::result() const
{
    ImageHashes h;
    h.crc32 = crc_;
    for (int i = 0; i < kCount; ++i) {
        if (!contexts_->ctx[i])
            continue;
        // Finished on a copy, so that the running context can take more.
        Context copy(EVP_MD_CTX_new());
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (copy && EVP_MD_CTX_copy_ex(copy.get(), contexts_->ctx[i].get()) == 1 &&
            EVP_DigestFinal_ex(copy.get(), md, &n) == 1)
            h.*kAlgorithms[i].field = QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex();
    }
    return h;
}
