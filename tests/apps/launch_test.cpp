#include <gtest/gtest.h>

#include <cmath>

#include "apps/methods.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

class LaunchApp : public ::testing::Test {
protected:
    std::unique_ptr<Desktop> d = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
    core::Context ctx{*d};

    Json launch(const Json& app) { return apps::launchAppMethod(ctx, Json{{"app", app}}); }
    std::string failure(const Json& params) {
        try {
            apps::launchAppMethod(ctx, params);
        } catch (const core::RPCError& error) {
            return error.message;
        }
        return "(no error)";
    }
    long elapsedMs() { return std::lround(d->now() * 1000); }
};

TEST_F(LaunchApp, ARunningApplicationWithWindowsIsReturnedAtOnce) {
    for (const char* name : {"Editor", "editor", "EDITOR", "com.example.Editor"}) {
        Json summary = launch(name);
        EXPECT_EQ(summary["pid"], 101) << name;
        EXPECT_EQ(summary["active"], false) << name;  // not brought forward
        EXPECT_EQ(summary["windows"].size(), 4u) << name;
    }
    EXPECT_EQ(elapsedMs(), 0);
    EXPECT_EQ(d->activePid(), 100);
    EXPECT_EQ(d->apps().size(), 8u);  // nothing was launched
}

TEST_F(LaunchApp, OpensInstalledBundlesFoundByIdentifierNameOrPath) {
    struct Case {
        const char* app;
        const char* name;
        const char* firstTitle;
    };
    const std::vector<Case> cases = {
        {"com.example.clock", "Clock", "World Clock"},
        {"Clock", "Clock", "World Clock"},
        {"Clock.app", "Clock", "World Clock"},
        {"Twin", "Twin (system)", "System twin"},
        {"Sketchpad", "Sketchpad", "Canvas"},
        {"/Users/tester/Applications/Twin.app", "Twin (home)", "Home twin"},
    };
    for (auto& c : cases) {
        auto fresh = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
        core::Context context(*fresh);
        Json summary = apps::launchAppMethod(context, Json{{"app", c.app}});
        EXPECT_EQ(summary["name"], c.name) << c.app;
        EXPECT_EQ(summary["pid"], 5000) << c.app;
        EXPECT_EQ(summary["active"], true) << c.app;  // opened with activation
        ASSERT_FALSE(summary["windows"].empty()) << c.app;
        EXPECT_EQ(summary["windows"][0]["title"], c.firstTitle) << c.app;
        EXPECT_EQ(fresh->now(), 0) << c.app;  // the window was there at the first look
    }
}

TEST_F(LaunchApp, WaitsForTheFirstWindowOnTheClock) {
    struct Case {
        const char* app;
        long elapsedMs;
        size_t windows;
    };
    const std::vector<Case> cases = {
        {"Late", 1500, 1},           // window after 1.5 s
        {"Menu Bar Tool", 4000, 0},  // never a window: 40 polls of 100 ms
        {"Windowless", 300, 1},      // running without windows: opened again
    };
    for (auto& c : cases) {
        auto fresh = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
        core::Context context(*fresh);
        Json summary = apps::launchAppMethod(context, Json{{"app", c.app}});
        EXPECT_EQ(std::lround(fresh->now() * 1000), c.elapsedMs) << c.app;
        EXPECT_EQ(summary["windows"].size(), c.windows) << c.app;
    }
}

TEST_F(LaunchApp, ReopeningARunningApplicationKeepsItsProcess) {
    Json summary = launch("com.example.windowless");
    EXPECT_EQ(summary["pid"], 104);
    EXPECT_EQ(summary["active"], true);
    EXPECT_EQ(summary["windows"], (Json{{{"window", 0}, {"title", "Untitled"}}}));
}

TEST_F(LaunchApp, WaitsForTheAnswerWhereverItComesFrom) {
    Json threaded = launch("Threaded");
    EXPECT_EQ(threaded["windows"][0]["title"], "From another thread");
    // The first launch may have moved the clock, so only the difference counts. The tolerance lets
    // the answer be noticed about 10 ms late: 2.010 passes, 2.012 does not.
    double before = d->now();
    Json slow = launch("Slow Answer");
    EXPECT_NEAR(d->now() - before, 2.0, 0.011);
    EXPECT_EQ(slow["windows"][0]["title"], "Eventually");
}

TEST_F(LaunchApp, Failures) {
    struct Case {
        Json params;
        std::string message;
    };
    // An 'app' that is absent, empty or not a string gets the same message, also when the
    // parameters are an array. A missing bundle given by absolute path fails only at opening, so
    // its message carries the system's text.
    const std::vector<Case> cases = {
        {Json::object(), "missing 'app'"},
        {{{"app", ""}}, "missing 'app'"},
        {{{"app", 5}}, "missing 'app'"},
        {{{"app", nullptr}}, "missing 'app'"},
        {{{"app", {"Clock"}}}, "missing 'app'"},
        {Json::array(), "missing 'app'"},
        {{{"app", "Nothing"}}, "no app named 'Nothing' was found"},
        {{{"app", "Clock.APP"}}, "no app named 'Clock.APP' was found"},
        {{{"app", "Broken"}}, "could not open 'Broken': The application \u201cBroken\u201d is damaged and can\u2019t be opened."},
        {{{"app", "/Applications/Gone.app"}},
         "could not open '/Applications/Gone.app': The application \"Gone.app\" could not be opened because it does not exist."},
    };
    for (auto& c : cases) EXPECT_EQ(failure(c.params), c.message) << c.params.dump();
    // Failed requests leave no process behind.
    EXPECT_EQ(d->apps().size(), 8u);
}

TEST_F(LaunchApp, AnOpenThatIsNeverAnsweredGivesUpAfterAMinute) {
    EXPECT_EQ(failure({{"app", "Silent"}}), "could not open 'Silent': the system did not answer within 60 seconds");
    EXPECT_NEAR(d->now(), 60.0, 0.011);
}

TEST_F(LaunchApp, ALaunchThatSucceedsShowsTheApplicationAsItIsNow) {
    Json summary = launch("Clock");
    EXPECT_EQ(summary["windows"][0], (Json{{"window", 0}, {"title", "World Clock"}, {"size", {400, 300}}}));
    EXPECT_EQ(d->activePid(), 5000);
    // Once running with a window, the same name is answered without another launch.
    EXPECT_EQ(launch("clock")["pid"], 5000);
    // Eight from the fixture plus one Clock; the second request added none.
    EXPECT_EQ(d->apps().size(), 9u);
}

}  // namespace
