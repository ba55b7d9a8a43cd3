// The virtual clock of the simulated desktop: sleeping advances the model's time at once.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

// Sleeping runs every scheduled change whose time has come, in time order.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(Model& model) : model_(model) {}
    double now() override { return model_.now(); }
    void sleep(std::chrono::microseconds duration) override { model_.passTime(duration); }

private:
    Model& model_;
};

}  // namespace brivane::platform::sim
