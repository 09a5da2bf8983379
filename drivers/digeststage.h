// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hashes of a dump, computed on threads of their own beside the reads: while the reader
// serves chunk n+1, chunk n is hashed, so a dump takes the reader's time and the hashes add
// only the last few chunks to it.
//
// Two lanes hash every part: MD5, which no instruction set speeds up, on one; CRC-32, SHA-1 and
// SHA-256 on the other. They take about the same time, so once the reads end the rest is hashed
// on both processor cores at once.
//
// Parts are handed over in image order and hashed in that order. The stage keeps only where
// each part lies, not a copy: the caller leaves those bytes as they are (and where they are)
// until settle() or result() has returned.

#include "digest.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class DigestStage {
public:
    DigestStage();
    // Ends the threads; parts still waiting are dropped (a canceled or failed dump).
    ~DigestStage();
    DigestStage(const DigestStage &) = delete;
    DigestStage &operator=(const DigestStage &) = delete;

    // Sizes at which the CRC-32 of the image's prefix is wanted (the sizes a reference list
    // knows): recorded as the hashing passes them, so that nobody has to run over the image
    // again. Given before the first part.
    void recordCrcAt(std::vector<std::size_t> sizes);
    void add(const std::uint8_t *data, std::size_t length);
    // Returns once every part handed over is hashed.
    void settle();
    // settle(), then the hashes of every part handed over, in order.
    ImageHashes result();
    // settle(), then the CRC-32 of the first `size` bytes handed over, where `size` was one of
    // recordCrcAt's and the parts so far followed each other in the image.
    bool crcAt(std::size_t size, std::uint32_t &crc);

private:
    struct Part {
        const std::uint8_t *data;
        std::size_t length;
    };
    struct Lane {
        unsigned kinds = 0;
        // Made on the lane's thread (starting the crypto library takes some milliseconds,
        // spent while the first chunks are read); touched by that thread only, or once idle.
        std::unique_ptr<ImageDigest> digest;
        std::thread thread; // not joinable: no thread could be started, parts are hashed in add()
        std::size_t part = 0, offset = 0; // where the lane goes on: parts_[part], bytes in
        std::size_t taken = 0;            // bytes taken from parts_
        bool hashing = false;             // hashing bytes it took, without the lock
        // Where the parts lie, for the prefix CRC-32s (the lane that computes CRC-32 only).
        const std::uint8_t *start = nullptr;
        std::size_t hashed = 0;
        bool followOn = true; // every part began where the one before ended
        std::size_t nextMark = 0;
    };
    void run(Lane &lane);
    void hash(Lane &lane, const std::uint8_t *data, std::size_t length);
    // The parts from the lane's place to the end, the place moved there (under the lock).
    std::vector<Part> take(Lane &lane);
    bool idle() const; // every lane has hashed every part (under the lock)

    std::mutex mutex_;
    std::condition_variable wake_; // the hashing threads: work, or stop
    std::condition_variable idle_; // settle(): everything hashed
    std::vector<Part> parts_;      // every part handed over, a part that goes on the last one joined to it
    std::size_t added_ = 0;        // bytes handed over
    bool settling_ = false;
    bool stop_ = false;
    std::atomic<bool> stopping_{false}; // stop_, read while hashing without the lock
    std::vector<std::size_t> marks_;    // recordCrcAt's sizes, ascending
    std::vector<std::pair<std::size_t, std::uint32_t>> crcs_; // size, CRC-32 of that prefix
    Lane lanes_[2];
};
