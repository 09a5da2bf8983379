// SPDX-License-Identifier: GPL-3.0-or-later
// The backend switch, and what a backend does unless it knows better. Nothing here depends
// on the operating system.
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

namespace platform {

namespace {
std::atomic<Platform *> installed{nullptr};

// Readers held within this process, by root.
struct Held {
    std::mutex mutex;
    std::set<std::string> roots;
};
// The set is built on the first call, which C++ makes happen once even when several threads arrive
// together.
Held &held()
{
    static Held h;
    return h;
}

// Made only after reserve() has inserted the root, so the erase in the destructor removes this
// hold's own entry; it may run on another thread, since it takes the same mutex.
class ProcessReservation : public Reservation {
public:
    explicit ProcessReservation(std::string root) : root_(std::move(root)) {}
    ~ProcessReservation() override
    {
        Held &h = held();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.roots.erase(root_);
    }

private:
    std::string root_;
};
} // namespace

bool Platform::describeFolder(const std::string &dir, Volume &out)
{
    if (!describe(dir, out))
        return false;
    // Discovery examines only removable volumes further, so a folder the user named must count as
    // one whatever describe() found.
    out.removable = true;
    return true;
}

IoResult Platform::replaceFile(const std::string &path, const void *buffer, std::size_t length, bool)
{
    return writeFile(path, buffer, length);
}

IoResult Platform::probeFolder(const std::string &, const std::vector<std::string> &) { return IoResult::done(0); }

std::unique_ptr<Reservation> Platform::reserve(const std::string &root, int &error)
{
    Held &h = held();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Roots are compared as exact strings: "/a" held twice is refused, while "/a/" would be a
    // separate entry.
    if (!h.roots.insert(root).second) {
        error = EWOULDBLOCK;
        return nullptr;
    }
    error = 0;
    return std::make_unique<ProcessReservation>(root);
}

namespace {
struct SystemMessage {
    int error = 0;
    std::string text;
};
thread_local SystemMessage lastMessage;
} // namespace

void note_system_message(int error, std::string message)
{
    lastMessage.error = error;
    lastMessage.text = std::move(message);
}

std::string take_system_message(int error)
{
    SystemMessage taken = std::move(lastMessage);
    // Cleared even when the codes differ, so old words cannot attach to a later failure: noted for
    // 5 and asked for 28, the message is dropped and "" returned.
    lastMessage = SystemMessage();
    return taken.error == error && error != 0 ? taken.text : std::string();
}

Platform &current()
{
    // Pairs with the release store in install(), so a thread that sees the pointer also sees the
    // backend's setup done before it.
    Platform *backend = installed.load(std::memory_order_acquire);
    return backend ? *backend : system();
}

void install(Platform *backend)
{
    installed.store(backend, std::memory_order_release);
}

} // namespace platform
