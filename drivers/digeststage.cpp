// SPDX-License-Identifier: GPL-3.0-or-later
#include "digeststage.h"

#include <algorithm>
#include <system_error>

namespace {
// A lane is woken once this much waits (or when the result is asked for): a wake-up per 32 KiB
// chunk would cost more in switches than batches do, and a batch hashes while the next ones are
// read.
constexpr std::size_t kBatch = 256 * 1024;
constexpr std::size_t kSlice = 1024 * 1024;
} // namespace

DigestStage::DigestStage()
{
    lanes_[0].kinds = ImageDigest::Md5;
    lanes_[1].kinds = ImageDigest::Crc32 | ImageDigest::Sha1 | ImageDigest::Sha256;
    for (Lane &lane : lanes_) {
        try {
            lane.thread = std::thread([this, &lane] { run(lane); });
        } catch (const std::system_error &) {
            // No thread to be had: this lane hashes on the caller's thread, slower but the same.
            lane.digest = std::make_unique<ImageDigest>(lane.kinds);
        }
    }
}

DigestStage::~DigestStage()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_ = true;
    wake_.notify_all();
    for (Lane &lane : lanes_)
        if (lane.thread.joinable())
            lane.thread.join();
}

void DigestStage::recordCrcAt(std::vector<std::size_t> sizes)
{
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::lock_guard<std::mutex> lock(mutex_);
    marks_ = std::move(sizes);
}

void DigestStage::add(const std::uint8_t *data, std::size_t length)
{
    if (length == 0)
        return;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!parts_.empty() && parts_.back().data + parts_.back().length == data)
            parts_.back().length += length; // the next chunk of the image: one longer part
        else
            parts_.push_back({data, length});
        added_ += length;
        wake = false;
        for (Lane &lane : lanes_)
            wake = wake || (lane.thread.joinable() && added_ - lane.taken >= kBatch);
    }
    if (wake)
        wake_.notify_all();
    for (Lane &lane : lanes_)
        if (!lane.thread.joinable()) {
            std::vector<Part> parts;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                parts = take(lane);
            }
            for (const Part &p : parts)
                hash(lane, p.data, p.length);
        }
}

std::vector<DigestStage::Part> DigestStage::take(Lane &lane)
{
    std::vector<Part> parts;
    for (; lane.part < parts_.size(); ++lane.part, lane.offset = 0) {
        const Part &p = parts_[lane.part];
        if (lane.offset < p.length)
            parts.push_back({p.data + lane.offset, p.length - lane.offset});
        if (lane.part + 1 == parts_.size()) {
            lane.offset = p.length; // the last part may still grow: stay on it
            break;
        }
    }
    lane.taken = added_;
    return parts;
}

bool DigestStage::idle() const
{
    for (const Lane &lane : lanes_)
        if (!lane.digest || lane.hashing || lane.taken != added_)
            return false;
    return true;
}

void DigestStage::settle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    settling_ = true;
    wake_.notify_all();
    idle_.wait(lock, [this] { return idle(); });
    settling_ = false;
}

ImageHashes DigestStage::result()
{
    settle();
    ImageHashes h = lanes_[1].digest->result();
    h.md5 = lanes_[0].digest->result().md5;
    return h;
}

bool DigestStage::crcAt(std::size_t size, std::uint32_t &crc)
{
    settle();
    if (!lanes_[1].followOn)
        return false;
    for (const auto &c : crcs_)
        if (c.first == size) {
            crc = c.second;
            return true;
        }
    return false;
}

// Hashes one part in the lane, the CRC-32 lane stopping at each recorded size to note the
// prefix's CRC-32.
void DigestStage::hash(Lane &lane, const std::uint8_t *data, std::size_t length)
{
    const bool marking = lane.kinds & ImageDigest::Crc32;
    if (!lane.start)
        lane.start = data;
    else if (data != lane.start + lane.hashed)
        lane.followOn = false;
    while (length > 0 && !stopping_) {
        std::size_t n = std::min(length, kSlice); // a canceled dump does not wait for a long backlog
        if (marking && lane.followOn && lane.nextMark < marks_.size() && marks_[lane.nextMark] > lane.hashed)
            n = std::min(n, marks_[lane.nextMark] - lane.hashed);
        lane.digest->add(data, n);
        data += n;
        length -= n;
        lane.hashed += n;
        for (; marking && lane.nextMark < marks_.size() && marks_[lane.nextMark] <= lane.hashed; ++lane.nextMark)
            if (lane.followOn && marks_[lane.nextMark] == lane.hashed) {
                std::lock_guard<std::mutex> lock(mutex_);
                crcs_.emplace_back(lane.hashed, lane.digest->crc32());
            }
    }
}

void DigestStage::run(Lane &lane)
{
    auto digest = std::make_unique<ImageDigest>(lane.kinds);
    std::unique_lock<std::mutex> lock(mutex_);
    lane.digest = std::move(digest);
    idle_.notify_all();
    for (;;) {
        wake_.wait(lock, [&] {
            return stop_ || (added_ > lane.taken && (settling_ || added_ - lane.taken >= kBatch));
        });
        if (stop_)
            return;
        const std::vector<Part> parts = take(lane);
        lane.hashing = true;
        lock.unlock();
        for (const Part &p : parts)
            hash(lane, p.data, p.length);
        lock.lock();
        lane.hashing = false;
        if (idle())
            idle_.notify_all();
    }
}
