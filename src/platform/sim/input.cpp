// Synthetic input on the simulated desktop: every posted event is recorded
// for tests, then delivered to what it reaches.
#include "platform/sim/desktop.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

void Desktop::loadInput(const Json& fixture) {
    if (fixture.contains("pointer")) pointer_ = Point{fixture["pointer"].at(0).get<double>(), fixture["pointer"].at(1).get<double>()};
}

bool Desktop::createEventSource() {
    std::lock_guard guard(mutex_);
    return eventSourceAvailable_;
}

bool Desktop::postMouse(const MouseEvent& event) {
    std::lock_guard guard(mutex_);
    posted_.push_back({event, now_});
    pointer_ = event.point;
    return true;
}

bool Desktop::postScroll(const ScrollEvent& event) {
    std::lock_guard guard(mutex_);
    posted_.push_back({event, now_});
    return true;
}

bool Desktop::postKey(const KeyEvent& event) {
    std::lock_guard guard(mutex_);
    posted_.push_back({event, now_});
    return true;
}

}  // namespace brivane::platform::sim
