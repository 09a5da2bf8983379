// SPDX-License-Identifier: GPL-3.0-or-later
// The watch where the system offers no mount table to follow: a call at start and one per
// wake(), on a thread of its own, as on Linux.

#include "mountwatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
constexpr int kCallWaitMs = 500;
}

struct MountWatch::State {
    std::function<void()> changed;
    std::mutex mutex;
    std::condition_variable wakeUp, called;
    bool pending = true, stopping = false, calling = false;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wakeUp.wait(lock, [this] { return pending || stopping; });
            if (stopping)
                return;
            pending = false;
            calling = true;
            lock.unlock();
            changed();
            lock.lock();
            calling = false;
            called.notify_all();
        }
    }
};

MountWatch::MountWatch(std::function<void()> changed, const std::string &)
    : state_(std::make_shared<State>())
{
    state_->changed = std::move(changed);
    std::shared_ptr<State> state = state_;
    std::thread([state] { state->run(); }).detach();
}

MountWatch::~MountWatch()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->wakeUp.notify_all();
    state_->called.wait_for(lock, std::chrono::milliseconds(kCallWaitMs), [this] { return !state_->calling; });
}

void MountWatch::wake()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pending = true;
    state_->wakeUp.notify_all();
}
