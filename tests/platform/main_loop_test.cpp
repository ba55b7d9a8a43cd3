// The main loop's guarantees to the dispatcher: work never overlaps, keeps
// the order it was submitted in, and a synchronous submission's failure
// reaches its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/main_loop.h"

namespace brivane::platform {
namespace {

struct RunningLoop {
    MainLoop loop;
    std::thread thread{[this] { loop.run(); }};
    ~RunningLoop() {
        loop.terminate();
        thread.join();
    }
};

TEST(MainLoop, SynchronousWorkRunsAfterWorkQueuedBeforeIt) {
    RunningLoop running;
    std::vector<int> order;
    std::atomic<bool> release{false};
    // The loop is busy with the first piece while the rest is submitted.
    running.loop.runAsync([&] {
        while (!release.load()) std::this_thread::yield();
        order.push_back(1);
    });
    running.loop.runAsync([&] { order.push_back(2); });
    std::thread submitter([&] { running.loop.runSync([&] { order.push_back(3); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    submitter.join();
    running.loop.runSync([&] { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainLoop, WorkFromManyThreadsNeverOverlaps) {
    RunningLoop running;
    std::atomic<int> inside{0}, most{0};
    int total = 0;  // unguarded on purpose: only one piece of work may touch it at a time
    auto piece = [&] {
        int now = ++inside;
        most = std::max(most.load(), now);
        ++total;
        --inside;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if ((i + t) % 3 == 0) running.loop.runAsync(piece);
                else running.loop.runSync(piece);
            }
        });
    for (auto& thread : threads) thread.join();
    running.loop.runSync([] {});  // everything queued before has run
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(total, 2000);
}

TEST(MainLoop, FailureOfSynchronousWorkReachesTheCallerAndTheLoopGoesOn) {
    RunningLoop running;
    EXPECT_THROW(running.loop.runSync([] { throw std::runtime_error("refused"); }), std::runtime_error);
    bool ran = false;
    running.loop.runSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainLoop, NothingRunsOnceTheLoopEnded) {
    MainLoop loop;
    loop.terminate();
    bool ran = false;
    loop.runSync([&] { ran = true; });
    loop.runAsync([&] { ran = true; });
    loop.run();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace brivane::platform
