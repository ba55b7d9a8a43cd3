// The applications the demo desktop ships for listing, launching and web content.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/methods.h"
#include "ax/web.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

TEST(DemoApps, ChatIsAWebEngineAppFoundByItsFrameworkHelpers) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    EXPECT_FALSE(ax::hasWebContent(ctx, 720));
    ax::enableWebAccessibility(ctx, 720);
    EXPECT_EQ(std::lround(d->now() * 1000), 800);
    EXPECT_TRUE(ax::hasWebContent(ctx, 720));
    EXPECT_TRUE(d->findNode("chat-send", 720));
}

TEST(DemoApps, ListedAndLaunchable) {
    struct Case {
        const char* app;
        const char* title;  // of the first window, or null for none
        long elapsedMs;
    };
    const std::vector<Case> cases = {
        {"Text Editor", "Untitled", 0},        // /System/Applications
        {"Sketchpad", "Canvas", 400},          // the home folder's Applications
        {"Clipboard Keeper", nullptr, 4000},   // a menu-bar tool: no window
    };
    for (auto& c : cases) {
        auto d = Desktop::demo();
        core::Context ctx(*d);
        Json summary;
        try {
            summary = apps::launchAppMethod(ctx, Json{{"app", c.app}});
        } catch (const core::RPCError& error) {
            ADD_FAILURE() << c.app << ": " << error.message;
            continue;
        }
        EXPECT_EQ(std::lround(d->now() * 1000), c.elapsedMs) << c.app;
        if (c.title)
            EXPECT_EQ(summary["windows"][0]["title"], c.title) << c.app;
        else
            EXPECT_EQ(summary["windows"], Json::array()) << c.app;
    }
    auto d = Desktop::demo();
    core::Context ctx(*d);
    bool chatListed = false;
    for (auto& app : apps::listAppsMethod(ctx, Json::object())) {
        EXPECT_NE(app["bundleId"], "com.apple.dock");
        chatListed = chatListed || app["name"] == "Chat";
    }
    EXPECT_TRUE(chatListed);
}

}  // namespace
