// A composed platform hands out the parts it was given, and a replaced part
// takes the place of exactly one of them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/composed.h"
#include "platform/sim/desktop.h"

using namespace brivane::platform;

namespace {

// Where each of a platform's eight parts is, in a fixed order.
std::vector<const void*> partsOf(Platform& p) {
    return {&p.accessibility(), &p.workspace(), &p.events(),      &p.pasteboard(),
            &p.screenCapture(), &p.codeSigning(), &p.runtime(), &p.clock()};
}

TEST(ComposedPlatform, TakesEveryPartOfItsBase) {
    auto desktop = sim::Desktop::fromText("{}");
    ComposedPlatform composed(*desktop);
    EXPECT_STREQ(composed.name(), "sim");
    EXPECT_EQ(partsOf(composed), partsOf(*desktop));
}

TEST(ComposedPlatform, ReplacingOnePartKeepsTheOthers) {
    auto base = sim::Desktop::fromText("{}");
    auto other = sim::Desktop::fromText("{}");
    const std::function<void(ComposedPlatform&, Platform&)> replacements[] = {
        [](ComposedPlatform& c, Platform& p) { c.replace(p.accessibility()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.workspace()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.events()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.pasteboard()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.screenCapture()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.codeSigning()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.runtime()); },
        [](ComposedPlatform& c, Platform& p) { c.replace(p.clock()); },
    };
    for (size_t i = 0; i < std::size(replacements); ++i) {
        ComposedPlatform composed(*base);
        replacements[i](composed, *other);
        auto expected = partsOf(*base);
        expected[i] = partsOf(*other)[i];
        EXPECT_EQ(partsOf(composed), expected) << "replacing part " << i;
    }
}

// A replacement changes what the helper sees through the platform, and
// nothing about the desktop underneath.
TEST(ComposedPlatform, AReplacedClockAnswersForThePlatform) {
    struct Frozen final : Clock {
        double now() override { return 42; }
        void sleep(std::chrono::microseconds) override {}
    } frozen;
    auto desktop = sim::Desktop::fromText("{}");
    ComposedPlatform composed(*desktop);
    composed.replace(frozen);
    composed.clock().sleepMs(500);
    EXPECT_EQ(composed.clock().now(), 42);
    EXPECT_EQ(desktop->clock().now(), 0);
}

}  // namespace
