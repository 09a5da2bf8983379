// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checked access to the reader for one run, and the chunk loop every dump shares.
// Plain code: no threads, no signals. A failed command or read is a value the run stops on,
// never a buffer silently left as it was.

#include "device/command.h"
#include "device/link.h"
#include "drivers/mapper.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

enum class FaultKind {
    None,
    CommandFailed, // the command file could not be written
    ReadFailed,    // the data window could not be read
    ShortRead,     // the data window delivered fewer bytes than asked
    Canceled,      // the user asked to stop
    Refused,       // the console's driver refused and logged its own line
    Unstable,      // a chunk read differently every time it was read (dirty contacts)
};

struct DeviceFault {
    FaultKind kind = FaultKind::None;
    std::uint32_t imageOffset = 0;  // image offset of the chunk being read
    std::uint32_t windowOffset = 0; // window offset of the failed read
    std::uint16_t word = 0;         // command word of the failed command
    std::size_t got = 0, wanted = 0;
    LinkResult link; // what the device link said of the failed command or read: kind and errno
};

// Sends commands and reads the window through the run's device link, checking each result.
// After the first failure every further call fails at once and fault() names the first one,
// with the link's own result.
class DeviceIo {
public:
    explicit DeviceIo(DeviceLink &link = default_device_link()) : link_(&link) {}
    DeviceLink &link() const { return *link_; }
    bool command(const CommandSector &sector);
    bool read(std::uint32_t windowOffset, std::uint8_t *dst, std::size_t length);
    // Image offset of the chunk now being read, for the failure message.
    void at(std::uint32_t imageOffset) { current_ = imageOffset; }
    bool failed() const { return fault_.kind != FaultKind::None; }
    const DeviceFault &fault() const { return fault_; }
    void fail(FaultKind kind);

private:
    DeviceLink *link_;
    DeviceFault fault_;
    std::uint32_t current_ = 0;
};

// While one lives on a thread, every DeviceIo of that thread fails its next command or read as
// Canceled once `flag` is raised: a run made of many small reads (an identify run probing a
// cartridge) stops between two of them, however slow the reader.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<int> &flag);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    const std::atomic<int> *outer_;
};

// Memory for a dump's image: aligned so that the reader's data goes straight in (a direct read
// into memory the device cannot take goes through a bounce buffer and a copy), and, for a large
// image, in huge pages where the system has them, so that filling it takes a fraction of the
// page faults. The memory comes zeroed (on Linux fresh from the kernel, which zeroes a page the
// first time it is touched, so nothing runs over the whole image before the first read). Throws
// std::bad_alloc as the standard allocator does.
void *allocate_image_memory(std::size_t bytes);
void free_image_memory(void *p, std::size_t bytes);

template <typename T>
struct ImageAllocator {
    using value_type = T;
    ImageAllocator() = default;
    template <typename U>
    ImageAllocator(const ImageAllocator<U> &) {}
    T *allocate(std::size_t n) { return static_cast<T *>(allocate_image_memory(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) { free_image_memory(p, n * sizeof(T)); }
    // The memory is zeroed already: a byte made without a value is left as it is.
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        if constexpr (sizeof...(Args) > 0)
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ImageAllocator<U> &) const { return true; }
    template <typename U>
    bool operator!=(const ImageAllocator<U> &) const { return false; }
};

struct ConsoleBus;
struct ChunkPlan;
struct DumpSettings;

class DumpJob : public DeviceIo {
public:
    using Progress = std::function<void(int ile, int max)>;
    using CancelCheck = std::function<bool()>;

    // The image buffer holds romSize bytes rounded up to `bufferUnit`, zeroed.
    DumpJob(int romSize, std::size_t bufferUnit, Progress progress, CancelCheck cancel,
            DeviceLink &link = default_device_link());

    int romSize() const { return romSize_; }
    std::uint8_t *image() { return image_.data(); }
    const std::uint8_t *image() const { return image_.data(); }
    std::size_t capacity() const { return image_.size(); }
    // Grows the buffer (zeroed) when a console needs room beyond romSize.
    void reserveAtLeast(std::size_t bytes);

    void progress(int ile, int max) { progress_(ile, max); }

    // Called with each final part of the image, in order and once: image offsets 0 to romSize,
    // each byte exactly once (checksums are computed while the image is read). Only readChunk
    // hands parts over, each once its reads have agreed: never a reading that a later one
    // replaces. The consumer may go on reading a part after the call, on a thread of its own:
    // the job never writes a part again once handed over, and before the buffer grows (which
    // moves it) or a second read after the fact rewrites it, it calls `settle`, which returns
    // once the consumer is done with every part.
    using Consumer = std::function<void(const std::uint8_t *data, std::size_t length)>;
    void setConsumer(Consumer consumer, std::function<void()> settle = {})
    {
        consumer_ = std::move(consumer);
        settle_ = std::move(settle);
    }

    // Reads the chunk at image offset `a` into the image as `plan` says: once, or, with
    // settings.verifyReads, until two readings agree; then hands the final bytes to the
    // consumer. With settings.confirmOnly the image already holds a first reading, handed over
    // in the pass that read it: the chunk is read until two readings agree, the agreed one
    // replaces it, and nothing is handed over again (the caller settles the consumer first).
    // False on a failure, the fault set.
    bool readChunk(const ConsoleBus &bus, const ChunkPlan &plan, std::uint32_t a, const DumpSettings &settings);
    // Returns once the consumer is done with every part handed over.
    void settleConsumer()
    {
        if (settle_)
            settle_();
    }

    // Read twice: the image offsets of the chunks whose first two reads differed, and whether
    // two reads of each then agreed.
    std::vector<std::uint32_t> rereadChunks;
    // True (and the fault set to Canceled) when the user asked to stop.
    bool canceled();
    // The console refused the job and has logged why.
    bool refuse()
    {
        fail(FaultKind::Refused);
        return false;
    }

private:
    void consume(std::uint32_t a, std::size_t length);

    int romSize_;
    std::vector<std::uint8_t, ImageAllocator<std::uint8_t>> image_;
    Progress progress_;
    CancelCheck cancel_;
    Consumer consumer_;
    std::function<void()> settle_;
};

// One byte written into the cartridge's address space, where a mapper's register sits.
struct BusWrite {
    std::uint32_t address;
    std::uint8_t value;
    bool operator==(const BusWrite &o) const { return address == o.address && value == o.value; }
};

// What a dump reads, as the settings and the console's preparation decided it.
struct DumpSettings {
    std::uint32_t romSize = 0; // bytes saved
    MapperId mapper;           // the settings' mapper (none where the console takes none)
    std::uint32_t end = 0;     // image bytes the chunks cover (the ROM size unless the console reads more)
    // Every chunk is read a second time and compared; a chunk that differs is read again until
    // two reads agree, kMaxReads reads at most.
    bool verifyReads = false;
    // The image already holds a first reading: each chunk is read again and compared with it,
    // and a chunk that differs is read until two reads agree (a second read after the fact).
    bool confirmOnly = false;
};
constexpr int kMaxReads = 6;

// How the chunk at image offset `a` is brought into view and read: the register writes before
// the read, where the chunk is then read (in the console's own address space) and how much, and
// the writes after it. Plain data, computed without touching the device.
struct ChunkPlan {
    std::vector<BusWrite> before;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::vector<BusWrite> after;
    // Non-zero: when the chunk's first 8 KiB read empty (all 0xFF), the chunk is read again here.
    std::uint32_t elseAt = 0;
    // Progress after the chunk names its start offset rather than its end.
    bool progressAtStart = false;
};

// How a console reaches its cartridge: a register write as a command sector, and a read at an
// address of the console's space (the data window at that offset unless the console says so).
struct ConsoleBus {
    CommandSector (*write)(const BusWrite &w) = nullptr;
    bool (*read)(DeviceIo &io, std::uint32_t address, std::uint8_t *dst, std::size_t length) = nullptr;

    bool send(DeviceIo &io, const std::vector<BusWrite> &writes) const;
    bool readAt(DeviceIo &io, std::uint32_t address, std::uint8_t *dst, std::size_t length) const;
};

using PlanFunction = ChunkPlan (*)(const DumpSettings &settings, std::uint32_t a);

// The loop every dump shares: progress(1, romSize); then for a = 0 while a < settings.end:
// checks Cancel, plans the chunk at a, reads it with job.readChunk (its writes, its reads, and
// the hand-over of its final bytes), reports progress, and goes on after the chunk. A second
// read after the fact (settings.confirmOnly) settles the job's consumer before it starts. Stops
// at the first failure; a chunk whose reads never agree is an Unstable fault at its image
// offset.
bool read_planned(DumpJob &job, const ConsoleBus &bus, PlanFunction plan, const DumpSettings &settings);
