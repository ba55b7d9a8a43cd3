#include "platform/main_loop.h"

#include <future>
#include <thread>

namespace brivane::platform {

void MainLoop::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

void MainLoop::runSync(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    auto finished = task.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;  // the loop is gone; nothing will ever run the work
        queue_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    finished.wait();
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
