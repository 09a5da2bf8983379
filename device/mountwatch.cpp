// SPDX-License-Identifier: GPL-3.0-or-later
#include "mountwatch.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int kCallWaitMs = 500;
}

struct MountWatch::State {
    std::function<void()> changed;
    int table = -1;
    int wakeRead = -1, wakeWrite = -1;
    std::mutex mutex;     // guards the two flags below
    bool stopping = false;
    bool calling = false; // `changed` runs now
    std::condition_variable called;

    ~State()
    {
        for (int fd : {table, wakeRead, wakeWrite})
            if (fd >= 0)
                ::close(fd);
    }

    // Empties the wake pipe; returns whether anything was in it.
    bool drain()
    {
        char buf[64];
        bool any = false;
        while (::read(wakeRead, buf, sizeof buf) > 0)
            any = true;
        return any;
    }

    void run()
    {
        bool pending = true; // the first call, at start
        for (;;) {
            if (pending) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (stopping)
                        return;
                    calling = true;
                }
                changed();
                std::lock_guard<std::mutex> lock(mutex);
                calling = false;
                called.notify_all();
                if (stopping)
                    return;
            }
            pending = false;
            pollfd fds[2] = {{wakeRead, POLLIN, 0}, {table, POLLPRI, 0}};
            const int n = ::poll(fds, table >= 0 ? 2 : 1, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents & POLLIN)
                pending = drain() || pending;
            // The kernel marks a changed table with POLLERR | POLLPRI, once per change seen.
            if (table >= 0 && (fds[1].revents & (POLLPRI | POLLERR)))
                pending = true;
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
        }
    }
};

MountWatch::MountWatch(std::function<void()> changed, const std::string &mountTable)
    : state_(std::make_shared<State>())
{
    state_->changed = std::move(changed);
    state_->table = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    watching_ = state_->table >= 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        state_->wakeRead = fds[0];
        state_->wakeWrite = fds[1];
    }
    if (state_->table >= 0) {
        // Opening the table counts as having seen it: poll() wakes at the next change only.
        pollfd first = {state_->table, POLLPRI, 0};
        ::poll(&first, 1, 0);
    }
    std::shared_ptr<State> state = state_;
    std::thread([state] { state->run(); }).detach();
}

MountWatch::~MountWatch()
{
    // The thread holds the state too: whichever ends last closes the files. A call that runs is
    // given a moment to end (a look at a reader that answers takes milliseconds); one stuck on a
    // reader that does not answer is left to end on its own, and it is the last.
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    wake();
    state_->called.wait_for(lock, std::chrono::milliseconds(kCallWaitMs), [this] { return !state_->calling; });
}

void MountWatch::wake()
{
    if (state_->wakeWrite >= 0) {
        const char one = 1;
        [[maybe_unused]] ssize_t n = ::write(state_->wakeWrite, &one, 1);
    }
}
