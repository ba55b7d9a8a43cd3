// A main loop shared by the backends that have no system run loop of their
// own: a queue of work run in order on the thread that calls run().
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
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
};

}  // namespace brivane::platform
