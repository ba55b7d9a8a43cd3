/*
 * Runs window::getWindowStateMethod against a simulated desktop described in JSON and compares its
 * answers and error messages with exact values. The fixture offers a small window whose button
 * changes a label, a window with more buttons than a read may list, and an application without
 * windows. Calls within one test share a context, whose registry holds the element numbers and the
 * text last shown, so the order of calls decides what a difference is measured against. The last
 * test builds its own desktops to check the notice about parts that accessibility can't describe.
 */
#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "core/context.h"
#include "window/registry.h"
#include "window/state.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

// Returns the objects joined by commas but without the surrounding brackets, because the caller
// splices them between the "[" and "]" of a JSON text.
std::string manyButtons(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + std::string(R"({"role": "AXButton", "title": "B)") + std::to_string(i) + R"("})";
    return out;
}

struct WindowState : ::testing::Test {
    // The fractional frame shows that sizes are cut, not rounded: 400.9 by 300.2 must come back as
    // 400 by 300. With 3100 buttons plus the window itself, the second application stays above the
    // largest limit of 3000, so reads of it are truncated.
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [
      {"pid": 1, "windows": [{"id": "w", "role": "AXWindow", "title": "Small", "frame": [10, 10, 400.9, 300.2], "children": [
        {"id": "ok", "role": "AXButton", "title": "OK", "actions": ["AXPress"], "on": {"AXPress": [{"set": {"target": "label", "attribute": "AXValue", "value": "done"}}]}},
        {"id": "label", "role": "AXStaticText", "value": "waiting"}]}]},
      {"pid": 2, "windows": [{"role": "AXWindow", "title": "Big", "frame": [0, 0, 1600, 1000], "children": [)" +
                                                   manyButtons(3100) + R"(]}]},
      {"pid": 3, "windows": []}]})");
    // Must stay below the desktop: members are initialized in declaration order, and the context
    // is built from *d.
    core::Context ctx{*d};

    Json call(const Json& params) { return window::getWindowStateMethod(ctx, params); }
    // Returns a fixed text when nothing is thrown, so a call that wrongly succeeds fails the
    // comparison. Exceptions of other types pass through and fail the test.
    std::string failure(const Json& params) {
        try {
            call(params);
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST_F(WindowState, PidOnly) {
    auto result = call({{"pid", 1}});
    EXPECT_EQ(result, (Json{{"pid", 1}, {"window", 0}, {"title", "Small"}, {"size", {400, 300}},
                            {"tree", "[0] Window \"Small\"\n [1] Button \"OK\" (Press)\n [2] StaticText = \"waiting\""},
                            {"elements", 3}, {"truncated", false}}));
}

// A pid given as a string counts as missing, and an unknown process gets the same answer as a
// known one with an empty window list.
TEST_F(WindowState, Errors) {
    EXPECT_EQ(failure(Json::object()), "missing number 'pid'");
    EXPECT_EQ(failure({{"pid", "1"}}), "missing number 'pid'");
    EXPECT_EQ(failure({{"pid", 3}}), "the app has no open windows");
    EXPECT_EQ(failure({{"pid", 99}}), "the app has no open windows");
}

TEST_F(WindowState, WithoutTreeNoNumbersAreHandedOut) {
    // Index 3 is out of range for the single window, so the answer falls back to window 0 and
    // reports that index.
    auto result = call({{"pid", 1}, {"tree", false}, {"window", 3}});
    EXPECT_EQ(result, (Json{{"pid", 1}, {"window", 0}, {"title", "Small"}, {"size", {400, 300}}}));
    // Has to come before the next call, which does read the tree.
    EXPECT_TRUE(ctx.registries.empty());
    EXPECT_TRUE(call({{"pid", 1}, {"tree", 0}}).contains("tree")) << "only the boolean false turns the tree off";
}

TEST_F(WindowState, ElementLimitIsClamped) {
    struct Case {
        Json limit;
        int64_t elements;
    };
    // Limits are held within 50 to 3000 and fractions are cut, so 75.9 gives 75. A string is not
    // converted: "500" yields the default of 350.
    const std::vector<Case> cases = {{nullptr, 350}, {10, 50}, {10000, 3000}, {75.9, 75}, {-5, 50}, {"500", 350}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.limit.dump());
        Json params = {{"pid", 2}};
        // Null stands for leaving the parameter out, not for sending a null.
        if (!c.limit.is_null()) params["max_elements"] = c.limit;
        auto result = call(params);
        EXPECT_EQ(result["elements"], c.elements);
        EXPECT_EQ(result["truncated"], true);
    }
}

TEST_F(WindowState, DiffAgainstTheLastTextRead) {
    // With no earlier text to compare against, asking for a difference still yields the full tree.
    auto first = call({{"pid", 1}, {"diff", true}});
    EXPECT_FALSE(first.contains("diff"));
    EXPECT_EQ(first["tree"].get<std::string>().substr(0, 3), "[0]");

    auto again = call({{"pid", 1}, {"diff", true}});
    EXPECT_EQ(again["tree"], "No changes since the last read (3 elements, same numbers).");
    EXPECT_EQ(again["diff"], true);

    d->accessibility().performAction(d->elementFor(d->findNode("ok")), "AXPress");
    // A structured read shows the new value but doesn't replace the base: the next difference
    // still reports the label as changed from "waiting".
    auto structured = call({{"pid", 1}, {"structured", true}, {"diff", true}});
    EXPECT_FALSE(structured.contains("tree"));
    EXPECT_FALSE(structured.contains("diff"));
    EXPECT_EQ(structured["items"].size(), 3u);
    EXPECT_EQ(structured["items"][2]["value"], "done");

    auto changed = call({{"pid", 1}, {"diff", true}});
    EXPECT_EQ(changed["tree"],
              "Changes since the last read (other elements and their numbers are unchanged):\n~ [2] StaticText = \"done\"");
    EXPECT_EQ(call({{"pid", 1}, {"diff", 1}})["tree"].get<std::string>().substr(0, 3), "[0]")
        << "only the boolean true asks for a difference";
}

TEST_F(WindowState, TruncatedReadSendsFullTextAndBecomesTheBase) {
    call({{"pid", 2}, {"max_elements", 100}});
    auto truncated = call({{"pid", 2}, {"max_elements", 100}, {"diff", true}});
    EXPECT_FALSE(truncated.contains("diff"));
    EXPECT_NE(truncated["tree"].get<std::string>().find("(limit 100)"), std::string::npos);
    auto& known = window::registry(ctx, 2, 0);
    EXPECT_EQ(known.shownOrder.size(), 100u);
    auto smaller = call({{"pid", 2}, {"max_elements", 3000}, {"diff", true}});
    EXPECT_FALSE(smaller.contains("diff")) << "3000 lines, 2900 new: too many for a report";
}

TEST_F(WindowState, ScreenshotAndItsFailure) {
    auto result = call({{"pid", 2}, {"tree", false}, {"screenshot", true}});
    ASSERT_TRUE(result.contains("screenshot"));
    // The 1600 by 1000 window is scaled by 1280 / 1600 = 0.8, which makes the height 800.
    EXPECT_EQ(result["screenshot"]["width"], 1280);
    EXPECT_EQ(result["screenshot"]["height"], 800);
    EXPECT_EQ(result["screenshot"]["scale"], 0.8);

    d->setPermissions(true, false);
    EXPECT_EQ(failure({{"pid", 1}, {"screenshot", true}}), "Screen Recording permission is not granted to Brivane Computer Helper");
    EXPECT_EQ(window::registry(ctx, 1, 0).shownOrder.size(), 3u) << "the tree work of a failed request still counts";
    // "yes" is not the boolean true, so no capture is tried. Otherwise the permission withdrawn
    // above would make this call throw.
    EXPECT_FALSE(call({{"pid", 1}, {"screenshot", "yes"}}).contains("screenshot"));
}

// A part of the window the application draws itself (an unnamed group of
// nothing but scroll bars) over a quarter of it or more is named in the
// read's notice; a small one, or a group that holds what it shows, is not.
TEST(WindowStateNotice, APartTheApplicationDrawsIsNamed) {
    struct Case {
        const char* what;
        const char* inside;  // the group's children
        const char* frame;
        bool named;
    };
    // The window covers 120000 square units, so a quarter is 30000. The painted list covers 80000
    // and the small group 2000. The group of buttons has the same frame as the painted list, so
    // only its content keeps it out of the notice.
    const std::vector<Case> cases = {
        {"a painted list", R"([{"role": "AXScrollBar", "value": 0, "frame": [390, 50, 10, 200]}])", "[0, 50, 400, 200]", true},
        {"a small one", R"([{"role": "AXScrollBar", "value": 0, "frame": [90, 50, 10, 20]}])", "[0, 50, 100, 20]", false},
        {"a group of buttons", R"([{"role": "AXButton", "title": "Go", "frame": [10, 60, 40, 20]}])", "[0, 50, 400, 200]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Desktop::fromText(std::string(R"({"apps": [{"pid": 1, "name": "Procs", "windows": [{"role": "AXWindow",
            "title": "Procs", "frame": [0, 0, 400, 300], "children": [
              {"role": "AXCheckBox", "title": "Pause", "value": 0, "frame": [10, 10, 60, 20]},
              {"id": "drawn", "role": "AXGroup", "frame": )") + c.frame + R"(, "children": )" + c.inside + "}]}]}]}");
        core::Context ctx(*d);
        auto result = window::getWindowStateMethod(ctx, {{"pid", 1}});
        if (c.named) {
            // The default of "" turns an absent notice into a failed comparison instead of an
            // exception. The position and size in the text are those of the first case's frame, so
            // another named case would need its own expected text.
            EXPECT_EQ(result.value("notice", ""), "the part of the window at (0, 50), 400\u00d7200, is drawn by the "
                                                  "application and shows nothing of its content to accessibility: a "
                                                  "screenshot shows what is there")
                << result.dump();
        } else {
            EXPECT_FALSE(result.contains("notice")) << result.dump();
        }
    }
}
