// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hashes of a dump, computed on a thread of their own beside the reads: while the reader
// serves chunk n+1, chunk n is hashed, so a dump takes the reader's time and the hashes add
// only the last few chunks to it.
//
// Parts are handed over in image order and hashed in that order. The stage keeps only where
// each part lies, not a copy: the caller leaves those bytes as they are (and where they are)
// until settle() or result() has returned.

#include "digest.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DigestStage {
public:
    DigestStage();
    // Ends the thread; parts still waiting are dropped (a canceled or failed dump).
    ~DigestStage();
    DigestStage(const DigestStage &) = delete;
    DigestStage &operator=(const DigestStage &) = delete;

    void add(const std::uint8_t *data, std::size_t length);
    // Returns once every part handed over is hashed.
    void settle();
    // settle(), then the hashes of every part handed over, in order.
    ImageHashes result();

private:
    struct Part {
        const std::uint8_t *data;
        std::size_t length;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;  // the hashing thread: work, or stop
    std::condition_variable idle_;  // settle(): everything hashed
    std::vector<Part> waiting_;
    std::size_t waitingBytes_ = 0;
    bool hashing_ = false; // the thread is hashing parts it took from waiting_
    bool settling_ = false;
    bool stop_ = false;
    std::atomic<bool> stopping_{false}; // stop_, read while hashing without the lock
    ImageDigest digest_;   // touched by the thread only, or once it is idle
    std::thread thread_;   // not joinable: no thread could be started, parts are hashed in add()
};
