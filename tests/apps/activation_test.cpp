#include <gtest/gtest.h>

#include <cmath>

#include "apps/activation.h"
#include "apps/methods.h"
#include "platform/composed.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

// Files (100) is in front; Editor (101), Slow (105), Stuck (106) and Other (107) are not.
class Activation : public ::testing::Test {
protected:
    std::unique_ptr<Desktop> d = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
    core::Context ctx{*d};

    // "activate" on the first window; answers the time it took in ms.
    long activateMs(platform::Pid pid) {
        double start = d->now();
        EXPECT_EQ(apps::activateMethod(ctx, Json{{"pid", pid}}), (Json{{"ok", true}}));
        return std::lround((d->now() - start) * 1000);
    }
    bool restore() { return apps::restoreFrontMethod(ctx, Json::object())["restored"].get<bool>(); }
    void userSwitchesTo(platform::Pid pid) { d->workspace().activateApplication(pid); }
};

TEST_F(Activation, WaitsUntilTheApplicationIsActiveThenPauses) {
    struct Case {
        platform::Pid pid;
        const char* kind;
        long elapsedMs;
        bool activeAfter;
    };
    const std::vector<Case> cases = {
        {100, "already active", 120, true},
        {101, "activates at once", 120, true},
        {105, "activates after 200 ms", 320, true},
        {106, "never activates", 620, false},
    };
    for (auto& c : cases) {
        auto fresh = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
        core::Context context(*fresh);
        apps::activateMethod(context, Json{{"pid", c.pid}});
        EXPECT_EQ(std::lround(fresh->now() * 1000), c.elapsedMs) << c.kind;
        EXPECT_EQ(fresh->activePid() == c.pid, c.activeAfter) << c.kind;
    }
}

TEST_F(Activation, RaisedWindowBecomesMain) {
    activateMs(101);
    auto* main = d->findNode("editor-draft")->attributes["AXMain"].get<bool>();
    // Stops the test on a null pointer, before the next line dereferences it.
    ASSERT_TRUE(main);
    EXPECT_TRUE(*main);
}

// The pause applies even when there is nothing to switch, but no application was displaced, so
// there is nothing to record.
TEST_F(Activation, TheActiveApplicationLeavesTheRecordAlone) {
    EXPECT_EQ(activateMs(100), 120);
    EXPECT_FALSE(ctx.frontBeforeHelper);
    EXPECT_FALSE(ctx.appBroughtForward);
}

// The two fields follow different rules: the displaced application is set once and kept, while the
// one brought forward follows the latest activation.
TEST_F(Activation, RecordsWhoWasInFrontAndWhomItBroughtForward) {
    activateMs(101);
    EXPECT_EQ(ctx.frontBeforeHelper, 100);
    EXPECT_EQ(ctx.appBroughtForward, 101);
    activateMs(107);
    EXPECT_EQ(ctx.frontBeforeHelper, 100);  // the first displaced application is kept
    EXPECT_EQ(ctx.appBroughtForward, 107);
    activateMs(107);  // already active: no change
    EXPECT_EQ(ctx.appBroughtForward, 107);
}

// With no application to go back to, restoring reports false although the target was recorded.
TEST_F(Activation, NothingInFrontRecordsOnlyTheTarget) {
    d->terminateApp(100);
    activateMs(101);
    EXPECT_FALSE(ctx.frontBeforeHelper);
    EXPECT_EQ(ctx.appBroughtForward, 101);
    EXPECT_FALSE(restore());
}

TEST_F(Activation, WindowParameterErrors) {
    struct Case {
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Json::object(), "missing number 'pid'"},
        {{{"pid", "101"}}, "missing number 'pid'"},
        {{{"pid", 4242}}, "the app has no open windows"},
        {{{"pid", 104}}, "the app has no open windows"},
    };
    for (auto& c : cases) {
        try {
            apps::activateMethod(ctx, c.params);
            ADD_FAILURE() << "no error for " << c.params.dump();
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, c.message) << c.params.dump();
        }
    }
    EXPECT_FALSE(ctx.appBroughtForward);
}

TEST_F(Activation, AnOutOfRangeWindowIndexUsesTheFirstWindow) {
    EXPECT_EQ(apps::activateMethod(ctx, Json{{"pid", 101}, {"window", 99}}), (Json{{"ok", true}}));
    EXPECT_EQ(d->activePid(), 101);
}

TEST_F(Activation, RestoreWithoutActivationRestoresNothing) {
    EXPECT_FALSE(restore());
    EXPECT_EQ(d->activePid(), 100);
}

TEST_F(Activation, RestoreBringsBackTheApplicationThatWasInFront) {
    activateMs(101);
    EXPECT_TRUE(restore());
    EXPECT_EQ(d->activePid(), 100);
    EXPECT_FALSE(ctx.frontBeforeHelper);
    EXPECT_FALSE(ctx.appBroughtForward);
    // The first restore cleared the record, so a second has nothing to act on.
    EXPECT_FALSE(restore());
}

// The front application is no longer the one brought forward, so restoring leaves it there, yet
// still clears the record.
TEST_F(Activation, RestoreRespectsAUserWhoMovedOn) {
    activateMs(101);
    userSwitchesTo(107);
    EXPECT_FALSE(restore());
    EXPECT_EQ(d->activePid(), 107);
    EXPECT_FALSE(ctx.frontBeforeHelper);
    EXPECT_FALSE(ctx.appBroughtForward);
}

TEST_F(Activation, RestoreDoesNotReviveAnApplicationThatQuit) {
    activateMs(101);
    d->terminateApp(100);
    EXPECT_FALSE(restore());
    EXPECT_EQ(d->activePid(), 101);
}

TEST_F(Activation, RestoreAfterTwoActivationsGoesBackToTheFirstFront) {
    activateMs(101);
    activateMs(107);
    EXPECT_TRUE(restore());
    EXPECT_EQ(d->activePid(), 100);
}

// Application 101 was also brought forward earlier, but only the latest one, 107, counts.
TEST_F(Activation, RestoreAfterTwoActivationsNeedsTheLatestStillInFront) {
    activateMs(101);
    activateMs(107);
    userSwitchesTo(101);
    EXPECT_FALSE(restore());
    EXPECT_EQ(d->activePid(), 101);
}

TEST_F(Activation, ANewRecordStartsAfterRestore) {
    activateMs(101);
    EXPECT_TRUE(restore());
    activateMs(107);
    EXPECT_EQ(ctx.frontBeforeHelper, 100);
    EXPECT_EQ(ctx.appBroughtForward, 107);
}

// The simulated desktop's accessibility, except that raising a window also
// activates its application, as a window manager's activation does on Linux.
class RaiseActivates final : public platform::sim::SimAccessibility {
public:
    // The workspace comes from the same desktop as the base class, so a raise changes the active
    // application that the test reads.
    RaiseActivates(Desktop& desktop, platform::Pid owner)
        : SimAccessibility(desktop), workspace_(desktop.workspace()), owner_(owner) {}
    int performAction(const platform::Element& e, std::string_view action) override {
        // Activates before the raise is carried out, so the application is already in front when
        // the action returns. Other actions pass through unchanged.
        if (action == "AXRaise") workspace_.activateApplication(owner_);
        return SimAccessibility::performAction(e, action);
    }

private:
    platform::Workspace& workspace_;
    platform::Pid owner_;
};

TEST_F(Activation, RecordsTheFrontEvenWhenRaisingActivates) {
    RaiseActivates raising(*d, 101);
    platform::ComposedPlatform raisingDesktop(*d);
    raisingDesktop.replace(raising);
    core::Context context(raisingDesktop);
    apps::activateMethod(context, Json{{"pid", 101}});
    EXPECT_EQ(d->activePid(), 101);
    EXPECT_EQ(context.frontBeforeHelper, 100);
    EXPECT_EQ(context.appBroughtForward, 101);
    EXPECT_TRUE(apps::restoreFrontMethod(context, Json::object())["restored"].get<bool>());
    EXPECT_EQ(d->activePid(), 100);
}

TEST_F(Activation, ActivateOnAWindowHandleNeverFails) {
    apps::activate(ctx, 4242, platform::Element());  // no such application, null window
    EXPECT_EQ(std::lround(d->now() * 1000), 120);
    EXPECT_FALSE(ctx.appBroughtForward);
}

}  // namespace
