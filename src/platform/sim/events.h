// Synthetic input on the simulated desktop, recorded and delivered to the element it reaches.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

class SimEvents : public Events {
public:
    // `actions` performs what a click presses, as the accessibility action
    // would; the fixture gives "eventSource" and "pointer".
    SimEvents(Model& model, Accessibility& actions, const Json& fixture);
    bool createEventSource() override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;

private:
    Model& model_;
    Accessibility& actions_;
    bool sourceAvailable_ = true;
    Point pointer_;
    std::weak_ptr<Node> pressed_;  // the element under the button since it went down
};

}  // namespace brivane::platform::sim
