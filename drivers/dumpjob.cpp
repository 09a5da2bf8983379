// SPDX-License-Identifier: GPL-3.0-or-later
#include "dumpjob.h"

#include "device/link.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
thread_local const std::atomic<int> *tCancel = nullptr; // the innermost CancelScope's flag

bool canceledHere() { return tCancel && tCancel->load() != 0; }
} // namespace

CancelScope::CancelScope(const std::atomic<int> &flag) : outer_(tCancel) { tCancel = &flag; }
CancelScope::~CancelScope() { tCancel = outer_; }

bool DeviceIo::command(const CommandSector &sector)
{
    if (failed())
        return false;
    if (canceledHere()) {
        fail(FaultKind::Canceled);
        return false;
    }
    CommandSector copy = sector; // sendCommands stamps the sector in place
    const LinkResult sent = link_->sendCommands(copy.data(), kSectorSize);
    if (!sent) {
        fault_.word = sector.word();
        fault_.link = sent;
        fail(FaultKind::CommandFailed);
        return false;
    }
    return true;
}

bool DeviceIo::read(std::uint32_t windowOffset, std::uint8_t *dst, std::size_t length)
{
    if (failed())
        return false;
    if (canceledHere()) {
        fault_.windowOffset = windowOffset;
        fail(FaultKind::Canceled);
        return false;
    }
    const LinkResult read = link_->readWindow(windowOffset, dst, length);
    if (read && read.bytes == length)
        return true;
    const std::size_t got = read.kind == LinkError::ShortRead ? read.bytes : 0;
    fault_.windowOffset = windowOffset;
    fault_.got = got;
    fault_.wanted = length;
    fault_.link = read;
    fail(got == 0 ? FaultKind::ReadFailed : FaultKind::ShortRead);
    return false;
}

void DeviceIo::fail(FaultKind kind)
{
    if (failed())
        return;
    fault_.kind = kind;
    fault_.imageOffset = current_;
}

namespace {
constexpr std::size_t kPageAlignment = 4096;    // covers the sector size of every reader
constexpr std::size_t kHugeAlignment = 2u << 20; // one huge page on x86-64 and most ARM systems

std::size_t imageAlignment(std::size_t bytes) { return bytes >= kHugeAlignment ? kHugeAlignment : kPageAlignment; }
} // namespace

#if defined(__linux__)
// Whole pages straight from the kernel: zeroed, and given back whole when freed (memory from the
// heap could be an earlier image's, and would have to be zeroed here, page fault by page fault).
namespace {
std::size_t pageRound(std::size_t bytes) { return (bytes + kPageAlignment - 1) / kPageAlignment * kPageAlignment; }
} // namespace

void *allocate_image_memory(std::size_t bytes)
{
    const std::size_t align = imageAlignment(bytes);
    const std::size_t length = pageRound(bytes);
    const std::size_t slack = align > kPageAlignment ? align : 0;
    if (length < bytes || length + slack < length)
        throw std::bad_alloc();
    void *raw = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    // Trim to the alignment: the pages before it and after the image go back at once.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t at = (first + align - 1) / align * align;
    if (at > first)
        ::munmap(raw, at - first);
    const std::uintptr_t end = first + length + slack;
    if (end > at + length)
        ::munmap(reinterpret_cast<void *>(at + length), end - (at + length));
    void *p = reinterpret_cast<void *>(at);
#if defined(MADV_HUGEPAGE)
    if (bytes >= kHugeAlignment)
        ::madvise(p, bytes / kHugeAlignment * kHugeAlignment, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
    return p;
}

void free_image_memory(void *p, std::size_t bytes)
{
    if (p)
        ::munmap(p, pageRound(bytes));
}
#else
void *allocate_image_memory(std::size_t bytes)
{
    void *p = ::operator new(bytes, std::align_val_t(imageAlignment(bytes)));
    std::memset(p, 0, bytes);
    return p;
}

void free_image_memory(void *p, std::size_t bytes)
{
    ::operator delete(p, std::align_val_t(imageAlignment(bytes)));
}
#endif

static std::size_t roundUp(std::size_t v, std::size_t unit) { return unit ? (v + unit - 1) / unit * unit : v; }

DumpJob::DumpJob(int romSize, std::size_t bufferUnit, Progress progress, CancelCheck cancel, DeviceLink &link)
    : DeviceIo(link),
      romSize_(romSize),
      image_(roundUp(std::size_t(std::max(romSize, 0)), bufferUnit)),
      progress_(std::move(progress)),
      cancel_(std::move(cancel))
{
}

void DumpJob::reserveAtLeast(std::size_t bytes)
{
    if (bytes <= image_.size())
        return;
    if (settle_)
        settle_();
    image_.resize(bytes);
}

bool DumpJob::canceled()
{
    if (failed())
        return fault().kind == FaultKind::Canceled;
    if (cancel_ && cancel_()) {
        fail(FaultKind::Canceled);
        return true;
    }
    return false;
}

bool ConsoleBus::send(DeviceIo &io, const std::vector<BusWrite> &writes) const
{
    for (const BusWrite &w : writes)
        if (!write || !io.command(write(w)))
            return false;
    return true;
}

bool ConsoleBus::readAt(DeviceIo &io, std::uint32_t address, std::uint8_t *dst, std::size_t length) const
{
    return read ? read(io, address, dst, length) : io.read(address, dst, length);
}

namespace {
constexpr std::size_t kEmptyProbe = 0x2000;

bool readsEmpty(const std::uint8_t *data, std::size_t length)
{
    const std::size_t n = std::min(length, kEmptyProbe);
    return std::all_of(data, data + n, [](std::uint8_t b) { return b == 0xFF; });
}
} // namespace

void DumpJob::consume(std::uint32_t a, std::size_t length)
{
    const std::size_t size = std::size_t(std::max(romSize_, 0));
    if (!consumer_ || a >= size)
        return;
    consumer_(image_.data() + a, std::min(length, size - a));
}

namespace {

// One reading of a chunk, exactly as its plan says.
bool readOnce(DumpJob &job, const ConsoleBus &bus, const ChunkPlan &p, std::uint8_t *dst)
{
    if (!bus.send(job, p.before) || !bus.readAt(job, p.address, dst, p.length))
        return false;
    if (p.elseAt && readsEmpty(dst, p.length) && !bus.readAt(job, p.elseAt, dst, p.length))
        return false;
    return bus.send(job, p.after);
}

// Reads the chunk again until two readings agree. The first reading is in `dst`; the agreed
// one ends up there.
bool confirmChunk(DumpJob &job, const ConsoleBus &bus, const ChunkPlan &p, std::uint8_t *dst, std::uint32_t a)
{
    std::vector<std::vector<std::uint8_t>> readings{{dst, dst + p.length}};
    std::vector<std::uint8_t> again(p.length);
    for (int n = 1; n < kMaxReads; ++n) {
        if (job.canceled() || !readOnce(job, bus, p, again.data()))
            return false;
        for (const std::vector<std::uint8_t> &earlier : readings)
            if (earlier == again) {
                if (n > 1) // the first two readings differed
                    job.rereadChunks.push_back(a);
                std::copy(again.begin(), again.end(), dst);
                return true;
            }
        readings.push_back(again);
    }
    job.rereadChunks.push_back(a);
    job.fail(FaultKind::Unstable);
    return false;
}

} // namespace

bool DumpJob::readChunk(const ConsoleBus &bus, const ChunkPlan &p, std::uint32_t a, const DumpSettings &settings)
{
    reserveAtLeast(std::size_t(a) + p.length); // every chunk lands inside the buffer
    std::uint8_t *dst = image() + a;
    if (!settings.confirmOnly && !readOnce(*this, bus, p, dst))
        return false;
    if ((settings.verifyReads || settings.confirmOnly) && !confirmChunk(*this, bus, p, dst, a))
        return false;
    // The chunk's bytes are final: the only place they are handed over.
    if (!settings.confirmOnly)
        consume(a, p.length);
    return true;
}

bool read_planned(DumpJob &job, const ConsoleBus &bus, PlanFunction plan, const DumpSettings &settings)
{
    // A second read after the fact rewrites parts handed over in the first: their consumer
    // must be done with them.
    if (settings.confirmOnly)
        job.settleConsumer();
    job.progress(1, job.romSize());
    for (std::uint32_t a = 0; a < settings.end;) {
        job.at(a);
        if (job.canceled())
            return false;
        const ChunkPlan p = plan(settings, a);
        if (p.length == 0) { // a plan that reads nothing would never end
            job.fail(FaultKind::ReadFailed);
            return false;
        }
        if (!job.readChunk(bus, p, a, settings))
            return false;
        job.progress(int(p.progressAtStart ? a : a + p.length), job.romSize());
        a += p.length;
    }
    return !job.failed();
}
