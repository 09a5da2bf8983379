#include "dumpjob.h"

#include "device/link.h"

#include <algorithm>

#ifdef __linux__
#include <sys/mman.h>
#endif

bool DeviceIo::command(const CommandSector &sector)
{
    if (failed())
        return false;
    CommandSector copy = sector; // send_commands stamps the sector in place
    if (send_commands(copy.data(), kSectorSize) != kSectorSize) {
        fault_.word = sector.word();
        fail(FaultKind::CommandFailed);
        return false;
    }
    return true;
}

bool DeviceIo::read(std::uint32_t windowOffset, std::uint8_t *dst, std::size_t length)
{
    if (failed())
        return false;
    std::size_t got = read_window(windowOffset, dst, length);
    if (got == length)
        return true;
    fault_.windowOffset = windowOffset;
    fault_.got = got;
    fault_.wanted = length;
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

void *allocate_image_memory(std::size_t bytes)
{
    void *p = ::operator new(bytes, std::align_val_t(imageAlignment(bytes)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugeAlignment)
        ::madvise(p, bytes / kHugeAlignment * kHugeAlignment, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
    return p;
}

void free_image_memory(void *p, std::size_t bytes)
{
    ::operator delete(p, std::align_val_t(imageAlignment(bytes)));
}

static std::size_t roundUp(std::size_t v, std::size_t unit) { return unit ? (v + unit - 1) / unit * unit : v; }

DumpJob::DumpJob(int romSize, std::size_t bufferUnit, Progress progress, CancelCheck cancel)
    : romSize_(romSize),
      image_(roundUp(std::size_t(std::max(romSize, 0)), bufferUnit), 0),
      progress_(std::move(progress)),
      cancel_(std::move(cancel))
{
}

void DumpJob::reserveAtLeast(std::size_t bytes)
{
    if (bytes > image_.size())
        image_.resize(bytes, 0);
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

bool read_chunks(DumpJob &job, std::uint32_t chunk, std::uint32_t end, const ChunkReader &reader,
                 ProgressAt at)
{
    job.reserveAtLeast(roundUp(end, chunk)); // every chunk lands inside the buffer
    for (std::uint32_t a = 0; a < end; a += chunk) {
        job.at(a);
        if (job.canceled())
            return false;
        if (!reader(job, a, job.image() + a, chunk))
            return false;
        job.progress(int(at == ProgressAt::ChunkStart ? a : a + chunk), job.romSize());
    }
    return !job.failed();
}
