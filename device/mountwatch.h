// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Follows the mount table: a removable drive mounted or unmounted (the reader plugged in and
// mounted by the desktop, or pulled out) changes it, and the kernel says so by waking poll() on
// /proc/self/mountinfo with POLLPRI. A thread of its own sleeps in poll() until that happens (no
// timer reads the table over and over) and then calls the given function, on that thread.
//
// The function is called once at start, after every change, and after each wake(). Calls never
// overlap; changes that arrive while a call runs lead to one more call after it.

#include <functional>
#include <memory>
#include <string>

class MountWatch {
public:
    // `changed` runs on the watch's own thread. `mountTable`: the file to watch.
    explicit MountWatch(std::function<void()> changed, const std::string &mountTable = "/proc/self/mountinfo");
    // Stops the thread. A call that is still running (a reader that does not answer a read) is
    // not waited for: it finishes on its own, and nothing is called after it.
    ~MountWatch();
    MountWatch(const MountWatch &) = delete;
    MountWatch &operator=(const MountWatch &) = delete;

    // False when the mount table could not be opened: changes are then only seen after wake().
    bool watching() const { return watching_; }
    // Asks for one more call, as a change would.
    void wake();

private:
    struct State;
    std::shared_ptr<State> state_;
    bool watching_ = false;
};
