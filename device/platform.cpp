// The backend switch. Nothing here depends on the operating system.
#include "platform.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<Platform *> installed{nullptr};
}

long long Platform::replaceFile(const std::string &path, const void *buffer, std::size_t length)
{
    return writeFile(path, buffer, length);
}

Platform &current()
{
    Platform *backend = installed.load(std::memory_order_acquire);
    return backend ? *backend : system();
}

void install(Platform *backend)
{
    installed.store(backend, std::memory_order_release);
}

} // namespace platform
