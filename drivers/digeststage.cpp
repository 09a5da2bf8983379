// SPDX-License-Identifier: GPL-3.0-or-later
#include "digeststage.h"

#include <algorithm>
#include <system_error>

namespace {
// The thread is woken once this much waits (or when the result is asked for): a wake-up per
// 32 KiB chunk would cost more in switches than batches do, and a batch hashes while the next
// ones are read.
constexpr std::size_t kBatch = 256 * 1024;
constexpr std::size_t kSlice = 1024 * 1024;
} // namespace

DigestStage::DigestStage()
{
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: hash on the caller's thread, slower but the same hashes.
    }
}

DigestStage::~DigestStage()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_ = true;
    wake_.notify_one();
    thread_.join();
}

void DigestStage::add(const std::uint8_t *data, std::size_t length)
{
    if (length == 0)
        return;
    if (!thread_.joinable()) {
        digest_.add(data, length);
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!waiting_.empty() && waiting_.back().data + waiting_.back().length == data)
            waiting_.back().length += length; // the next chunk of the image: one longer part
        else
            waiting_.push_back({data, length});
        waitingBytes_ += length;
        wake = waitingBytes_ >= kBatch;
    }
    if (wake)
        wake_.notify_one();
}

void DigestStage::settle()
{
    if (!thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    settling_ = true;
    wake_.notify_one();
    idle_.wait(lock, [this] { return waiting_.empty() && !hashing_; });
    settling_ = false;
}

ImageHashes DigestStage::result()
{
    settle();
    return digest_.result();
}

void DigestStage::run()
{
    std::vector<Part> parts;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (!waiting_.empty() && (settling_ || waitingBytes_ >= kBatch)); });
        if (stop_)
            return;
        parts.swap(waiting_);
        waitingBytes_ = 0;
        hashing_ = true;
        lock.unlock();
        // In slices, so that a canceled dump does not wait for a long backlog to be hashed.
        for (const Part &p : parts)
            for (std::size_t at = 0; at < p.length && !stopping_; at += kSlice)
                digest_.add(p.data + at, std::min(kSlice, p.length - at));
        parts.clear();
        lock.lock();
        hashing_ = false;
        if (waiting_.empty())
            idle_.notify_all();
    }
}
