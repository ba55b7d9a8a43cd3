#include "platform/main_loop.h"

#include <future>

namespace brivane::platform {

void MainLoop::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
        }
        // The turn first, then the work: a synchronous submission that holds
        // the turn meanwhile ran only because nothing was queued before it.
        std::lock_guard turn(turn_);
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            if (queue_.empty()) continue;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

void MainLoop::runSync(std::function<void()> work) {
    {
        std::unique_lock turn(turn_);
        bool here;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;  // the loop is gone; nothing will ever run the work
            here = queue_.empty();
        }
        if (here) {
            work();
            return;
        }
    }
    // Work queued earlier runs first, on the loop, and this after it.
    std::packaged_task<void()> task(std::move(work));
    auto finished = task.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        queue_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    finished.get();
}

void MainLoop::runAsync(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void MainLoop::terminate() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

bool MainLoop::terminated() {
    std::lock_guard lock(mutex_);
    return stop_;
}

}  // namespace brivane::platform
