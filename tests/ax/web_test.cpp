/*
 * Switches on web accessibility for simulated applications and checks what follows: how far the
 * virtual clock moved, which attributes the application's root received, and whether web content
 * can then be found. The context remembers each pid it has handled, so a first attempt needs a
 * context that has not seen the pid. The fixture's applications cover accepting, refusing and
 * empty cases, while the later tests build small trees to pin how deep the search goes and what it
 * counts as content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ax/web.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using platform::sim::Desktop;

namespace {

class WebContent : public ::testing::Test {
protected:
    // Declared before the context, which is built on it: members are initialised in this order and
    // destroyed in reverse.
    std::unique_ptr<Desktop> d = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/web-engines.json");
    core::Context ctx{*d};

    bool switched(platform::Pid pid, const char* attribute) { return d->app(pid)->root->attributes.count(attribute) > 0; }
    // Runs the switch-on and answers how long it waited on the virtual clock, in ms.
    long waitedMs(platform::Pid pid) {
        double start = d->now();
        ax::enableWebAccessibility(ctx, pid);
        // Clock times are doubles in seconds, so 0.3 may arrive slightly low; rounding still gives
        // 300 where a cast could give 299.
        return std::lround((d->now() - start) * 1000);
    }
};

TEST_F(WebContent, EachKindOfApplicationGetsItsPathAndWait) {
    struct Case {
        platform::Pid pid;
        const char* kind;
        bool enhanced;  // whether the enhanced switch was thrown
        long waitedMs;
        bool content;   // whether web content is there afterwards
    };
    // 2500 ms is the whole wait, spent in the rows where no content turns up. Pid 28 waits
    // although it refuses both switches, because its renderer helper was found. Pids 23 and 24
    // have content without any switch, so content alone does not prove that one was thrown.
    const std::vector<Case> cases = {
        {20, "accepts the manual switch; content built after 300 ms", true, 300, true},
        {21, "refuses; renderer helper among the frameworks", true, 500, true},
        {22, "refuses; renderer helper inside a framework's helpers", true, 200, true},
        {23, "refuses; only near-miss helper names", false, 0, true},
        {24, "refuses; no bundle location", false, 0, true},
        {25, "accepts; no windows at all", true, 2500, false},
        {26, "accepts; only an empty web area", true, 2500, false},
        {27, "accepts; content in the second window", true, 100, true},
        {28, "refuses both switches; renderer helper found", false, 2500, false},
    };
    for (auto& c : cases) {
        auto fresh = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/web-engines.json");  // each on its own clock
        core::Context context(*fresh);
        ax::enableWebAccessibility(context, c.pid);
        EXPECT_EQ(std::lround(fresh->now() * 1000), c.waitedMs) << c.kind;
        EXPECT_EQ(fresh->app(c.pid)->root->attributes.count("AXEnhancedUserInterface") > 0, c.enhanced) << c.kind;
        EXPECT_EQ(ax::hasWebContent(context, c.pid), c.content) << c.kind;
        EXPECT_TRUE(context.webAccessibilityEnabled.count(c.pid)) << c.kind;
    }
}

TEST_F(WebContent, ManualSwitchIsAskedFirstAndRemembered) {
    EXPECT_EQ(waitedMs(20), 300);
    EXPECT_TRUE(switched(20, "AXManualAccessibility"));
    // A second call sets nothing and does not wait, whatever the first one did.
    d->app(20)->root->attributes.erase("AXManualAccessibility");
    // With both attributes gone, a second call that threw a switch would put one back and fail the
    // checks below.
    d->app(20)->root->attributes.erase("AXEnhancedUserInterface");
    EXPECT_EQ(waitedMs(20), 0);
    EXPECT_FALSE(switched(20, "AXManualAccessibility"));
    EXPECT_FALSE(switched(20, "AXEnhancedUserInterface"));
    EXPECT_EQ(waitedMs(23), 0);
    EXPECT_EQ(waitedMs(23), 0);
}

TEST_F(WebContent, AProcessThatIsGoneEndsTheAttemptQuietly) {
    EXPECT_EQ(waitedMs(9999), 0);
    EXPECT_TRUE(ctx.webAccessibilityEnabled.count(9999));
}

// A window whose only web area sits `depth` levels below it.
std::unique_ptr<Desktop> nestedDesktop(int depth) {
    platform::sim::Json element = {{"role", "AXWebArea"}, {"children", {{{"role", "AXStaticText"}}}}};
    // Wraps the area in depth - 1 groups: depth 1 adds none and leaves it directly below the
    // window, depth 3 adds two.
    for (int level = depth - 1; level > 0; --level) element = {{"role", "AXGroup"}, {"children", {element}}};
    platform::sim::Json window = {{"role", "AXWindow"}, {"children", {element}}};
    platform::sim::Json fixture = {
        {"apps", {{{"pid", 30}, {"web", {{"acceptsManualAccessibility", true}}}, {"windows", {window}}}}}};
    return std::make_unique<Desktop>(fixture);
}

TEST(WebSearch, LooksEightLevelsBelowTheWindow) {
    for (int depth : {1, 8, 9, 12}) {
        auto d = nestedDesktop(depth);
        core::Context ctx(*d);
        EXPECT_EQ(ax::hasWebContent(ctx, 30), depth <= 8) << "depth " << depth;
        ax::enableWebAccessibility(ctx, 30);
        // Content that is there from the start still costs 100 ms. At depth 9 it is never found,
        // so the whole wait runs out.
        EXPECT_EQ(std::lround(d->now() * 1000), depth <= 8 ? 100 : 2500) << "depth " << depth;
    }
}

TEST(WebSearch, AWebAreaIsContentOnlyWithChildrenAndEndsItsBranch) {
    auto d = Desktop::fromText(R"({"apps": [{"pid": 31, "windows": [{"role": "AXWindow", "children": [
        {"id": "outer", "role": "AXWebArea", "children": [{"role": "AXGroup", "children": [{"id": "inner", "role": "AXWebArea"}]}]}
    ]}, {"id": "later", "role": "AXWindow", "children": [
        {"role": "AXWebArea"},
        {"role": "AXGroup", "children": [{"role": "AXWebArea", "children": [{"role": "AXStaticText"}]}]}
    ]}]}]})");
    core::Context ctx(*d);
    EXPECT_TRUE(ax::holdsWebContent(ctx, d->elementFor(d->findNode("outer")), 0));  // its own empty inner area is not asked
    EXPECT_FALSE(ax::holdsWebContent(ctx, d->elementFor(d->findNode("inner")), 0));
    // The last argument is the depth already reached: at 9 even an area with children is refused.
    EXPECT_FALSE(ax::holdsWebContent(ctx, d->elementFor(d->findNode("outer")), 9));
    // An empty web area gives false for its branch only; the siblings after it are still searched.
    EXPECT_TRUE(ax::holdsWebContent(ctx, d->elementFor(d->findNode("later")), 0));
    EXPECT_FALSE(ax::holdsWebContent(ctx, platform::Element(), 0));
}

}  // namespace
