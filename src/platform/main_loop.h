// A main loop shared by the backends that have no system run loop of their
// own: a queue of work run in order, one piece at a time, on the thread
// that calls run().
//
// These backends need no particular thread for their calls, only that work
// submitted to the loop never overlaps and keeps its order. So a synchronous
// submission that finds nothing queued before it runs on the submitting
// thread, holding the loop's turn, as a serial queue's synchronous dispatch
// does: a request then costs no hand-over to another thread and back, each
// of which puts a thread to sleep and wakes it through the kernel.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/platform.h"

namespace brivane::platform {

class MainLoop : public Runtime {
public:
    // Desktops served by this loop have no dock or application switcher to
    // keep the helper out of.
    void setAccessoryPolicy() override {}
    void run() override;
    void runSync(std::function<void()> work) override;
    void runAsync(std::function<void()> work) override;
    void terminate() override;
    bool terminated();

private:
    std::mutex turn_;  // held by whoever runs the loop's work
    std::mutex mutex_;  // guards the rest
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
};

}  // namespace brivane::platform
