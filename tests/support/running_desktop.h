// A simulated desktop whose main loop runs on its own thread, as the
// helper's main thread would, so that methods submitted to it run.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/sim/desktop.h"
#include "core/context.h"

namespace brivane::test {

class RunningDesktop {
public:
    explicit RunningDesktop(const std::string& fixture = "{}")
        : desktop(platform::sim::Desktop::fromText(fixture)), context(*desktop),
          loop([this] { desktop->runtime().run(); }) {}
    ~RunningDesktop() {
        desktop->runtime().terminate();
        loop.join();
    }

    std::unique_ptr<platform::sim::Desktop> desktop;
    core::Context context;

private:
    std::thread loop;
};

}  // namespace brivane::test
