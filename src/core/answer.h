// One answer of a platform service that replies through a completion
// handler. The handler may run on any thread, before or after the call that
// takes it returns, late, after the wait gave up, or never: the answer is
// shared with it and guarded, and awaited on the platform's clock within a
// bound, so that the bound also holds on a simulated desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace brivane::core {

template <class T> class Answer {
public:
    struct Reply {
        std::optional<T> value;
        std::optional<std::string> error;
    };

    // A handler for the service: the first call counts.
    static std::shared_ptr<Answer> make() { return std::make_shared<Answer>(); }
    void deliver(std::optional<T> value, std::optional<std::string> error) {
        std::lock_guard guard(mutex_);
        if (reply_) return;
        reply_ = Reply{std::move(value), std::move(error)};
    }
    // The reply, or nothing when none came within `limitSeconds`; checked
    // every `pollMs` of the clock.
    std::optional<Reply> await(platform::Clock& clock, double limitSeconds, int64_t pollMs) {
        double start = clock.now();
        for (;;) {
            {
                std::lock_guard guard(mutex_);
                if (reply_) return std::move(reply_);
            }
            if (clock.now() - start >= limitSeconds) return std::nullopt;
            clock.sleepMs(pollMs);
        }
    }

private:
    std::mutex mutex_;
    std::optional<Reply> reply_;
};

}  // namespace brivane::core
