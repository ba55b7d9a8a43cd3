#include <gtest/gtest.h>

#include "ax/readers.h"
#include "platform/sim/desktop.h"
#include "core/context.h"
#include "window/lookup.h"
#include "core/request.h"
#include "window/registry.h"
#include "window/render.h"
#include "window/state.h"
#include "input/actions.h"

using namespace brivane;
using platform::sim::Desktop;
using FixtureJson = platform::sim::Json;

namespace {

struct Lookup : ::testing::Test {
    // Buttons "Save" and "Save" (look-alikes) and an unlabelled check box.
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"id": "w", "role": "AXWindow", "title": "Doc", "frame": [0, 0, 500, 400], "children": [
        {"id": "save", "role": "AXButton", "title": "Save", "actions": ["AXPress"], "frame": [10, 10, 60, 20]},
        {"id": "far", "role": "AXButton", "title": "Save", "actions": ["AXPress"], "frame": [300, 300, 60, 20]},
        {"id": "box", "role": "AXCheckBox", "value": 0, "actions": ["AXPress"], "frame": [10, 50, 20, 20]}]}]}]})");
    core::Context ctx{*d};

    // The window as the request found it, before the case's changes.
    std::optional<window::WindowRef> window;
    window::WindowRef found() { return window ? *window : window::windowAt(ctx, 1, 0); }

    window::WindowRegistry& read() {
        window = window::windowAt(ctx, 1, 0);
        auto& known = registryForRead(ctx, *window);
        formatTree(d->accessibility(), ax::windows(d->accessibility(), 1).at(0), 350, known);
        return known;
    }
    platform::Element lookup(const brivane::core::Json& number) {
        return window::cachedElement(ctx, core::readWindowRequest({{"element", number}}).element, found());
    }
    std::string failure(const brivane::core::Json& params) {
        try {
            window::cachedElement(ctx, core::readWindowRequest(params).element, found());
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
    void insertSave(const std::string& frame) {
        d->runEffects(FixtureJson::parse(R"([{"insert": {"parent": "w", "index": 0, "element": {"role": "AXButton", "title": "Save")" +
                                  frame + "}}}]"),
                      nullptr);
    }
    void rebuild(const std::string& id, double dx) {
        d->runEffects(FixtureJson::parse(R"([{"rebuild": ")" + id + R"(", "offset": [)" + std::to_string(dx) + ", 0]}]"), nullptr);
    }
};

}  // namespace

TEST_F(Lookup, LiveElementAndParameterErrors) {
    read();
    EXPECT_EQ(lookup(1), d->elementFor(d->findNode("save")));
    EXPECT_EQ(failure({}), "missing number 'element'");
    EXPECT_EQ(failure({{"element", "1"}}), "missing number 'element'");
    EXPECT_EQ(failure({{"element", 99}}), "element 99 is not known; read the window (computer_state), then use its element numbers");
    EXPECT_EQ(failure({{"element", -1}}), "element -1 is not known; read the window (computer_state), then use its element numbers");
    EXPECT_EQ(lookup(1.9), lookup(1));  // fractions count by their integer part
}

TEST(LookupWindows, NumbersStayWithTheWindowTheyWereReadIn) {
    // Two windows with a look-alike button at the same number. When the
    // window a number was read in closes, or its index comes to name
    // another window, the number must not act on the other window's element.
    const char* fixture = R"({"apps": [{"pid": 1, "windows": [
      {"id": "main", "role": "AXWindow", "title": "Doc", "frame": [0, 0, 500, 400], "children": [
        {"id": "delete", "role": "AXButton", "title": "Delete", "actions": ["AXPress"], "frame": [10, 10, 60, 20],
         "on": {"AXPress": [{"set": {"target": "log", "attribute": "AXValue", "value": "deleted"}}]}},
        {"id": "log", "role": "AXStaticText", "value": "", "frame": [10, 40, 60, 20]}]},
      {"id": "dialog", "role": "AXWindow", "title": "Ask", "frame": [50, 50, 200, 100], "children": [
        {"id": "ok", "role": "AXButton", "title": "OK", "actions": ["AXPress"], "frame": [60, 60, 60, 20]},
        {"id": "note", "role": "AXStaticText", "value": "", "frame": [60, 90, 60, 20]}]}]}]})";
    const std::string moved = "window 1 is no longer the window element 1 was read in (it closed, or windows "
                              "opened or closed before it); read the window again (computer_state), then use its "
                              "element numbers";
    struct Case {
        const char* name;
        const char* close;   // the window closed after the reads
        int64_t readWindow;  // the window read, whose number 1 is then clicked
        std::string error;
        bool renumbered;  // a read of that index now reads another window
    };
    const Case cases[] = {
        {"the dialog read as window 1 closed: window 1 falls back to 0", "dialog", 1, moved, false},
        {"the main window closed: the dialog is window 0 now", "main", 0,
         "window 0 is no longer the window element 1 was read in (it closed, or windows opened or closed before "
         "it); read the window again (computer_state), then use its element numbers",
         true},
        {"nothing closed", nullptr, 1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Desktop::fromText(fixture);
        core::Context ctx(*d);
        window::getWindowStateMethod(ctx, {{"pid", 1}, {"window", 0}});
        window::getWindowStateMethod(ctx, {{"pid", 1}, {"window", 1}});
        if (c.close) d->runEffects(FixtureJson::parse(std::string(R"([{"closeWindow": ")") + c.close + "\"}]"), nullptr);
        auto logText = [&] { return ax::text(d->accessibility(), d->elementFor(d->findNode("log")), "AXValue").value_or(""); };
        core::Json click = {{"pid", 1}, {"window", c.readWindow}, {"element", 1}, {"settle", false}};
        if (c.error.empty()) {
            EXPECT_EQ(input::clickMethod(ctx, click)["ok"], true);
            EXPECT_EQ(logText(), "") << "the main window's button was not pressed";
            continue;
        }
        try {
            input::clickMethod(ctx, click);
            ADD_FAILURE() << "answered ok";
        } catch (const core::RPCError& e) {
            EXPECT_EQ(e.message, c.error);
        }
        EXPECT_EQ(logText(), "") << "nothing pressed in the main window";
        if (!c.renumbered) continue;
        // A read of the window now at that index numbers on: old numbers are not reused.
        std::string tree = window::getWindowStateMethod(ctx, {{"pid", 1}, {"window", c.readWindow}})["tree"];
        EXPECT_EQ(tree.find("[1] "), std::string::npos) << tree;
        EXPECT_NE(tree.find("Button \"OK\""), std::string::npos) << tree;
        EXPECT_THROW(input::clickMethod(ctx, click), core::RPCError);
    }
}

TEST_F(Lookup, RebuiltElementIsFoundNearbyAndKeepsItsNumber) {
    read();
    rebuild("save", 4);
    auto fresh = d->elementFor(d->findNode("save"));
    EXPECT_EQ(lookup(1), fresh);
    EXPECT_EQ(lookup(1), fresh) << "the number keeps naming the new button";
    EXPECT_TRUE(window::isAlive(ctx, fresh));
}

TEST_F(Lookup, NearestLookAlikeWinsAndFirstMetOnTies) {
    read();
    rebuild("far", 0);  // dead far button: the rebuilt one sits where it was, "save" is farther
    EXPECT_EQ(lookup(2), d->elementFor(d->findNode("far")));
}

TEST_F(Lookup, FramelessCandidateLosesToANearerFramedOne) {
    read();
    d->removeNode(d->findNode("save"));
    insertSave("");
    // The inserted button has no frame and so no distance; "far" wins although it is 290 away in
    // both directions.
    EXPECT_EQ(lookup(1), d->elementFor(d->findNode("far")));
}

TEST_F(Lookup, WithoutAnOldFrameTheFirstCandidateMetWins) {
    auto& known = read();
    known.described[2].frame.reset();
    d->removeNode(d->findNode("far"));
    insertSave(R"(, "frame": [200, 200, 60, 20])");  // not where the old one was
    EXPECT_EQ(lookup(2), d->elementFor(d->findNode("save")));
}

TEST_F(Lookup, UnlabelledElementMatchesOnlyUnlabelled) {
    read();
    rebuild("box", 1);
    EXPECT_EQ(lookup(3), d->elementFor(d->findNode("box")));
    d->removeNode(d->findNode("box"));
    d->runEffects(FixtureJson::parse(R"([{"insert": {"parent": "w", "element": {"role": "AXCheckBox", "title": "Labelled", "frame": [10, 50, 20, 20]}}}])"),
                  nullptr);
    // The new check box has the same role and frame, but its label differs from the remembered
    // empty one, and position alone is not enough.
    EXPECT_EQ(failure({{"element", 3}}), "element 3 (CheckBox \"\") is gone; read the window again");
}

TEST_F(Lookup, GoneMessages) {
    auto& known = read();
    d->removeNode(d->findNode("save"));
    // Both have to go: with one "Save" left, the lookup would return it as the look-alike.
    d->removeNode(d->findNode("far"));
    EXPECT_EQ(failure({{"element", 1}}), "element 1 (Button \"Save\") is gone; read the window again");
    // The number is still registered, so it is "gone" and not "not known", but without a
    // description the message cannot name the element.
    known.described.erase(2);
    EXPECT_EQ(failure({{"element", 2}}), "element 2 is gone; read the window again");
}

TEST_F(Lookup, NoWindowToReread) {
    read();
    d->removeNode(d->findNode("save"));
    d->runEffects(FixtureJson::parse(R"([{"closeWindow": "w"}])"), nullptr);
    EXPECT_EQ(failure({{"element", 1}}), "element 1 (Button \"Save\") is gone; read the window again");
}

TEST_F(Lookup, ReplacedRegistryForgetsOldNumbers) {
    auto& known = read();
    for (int64_t n = 100; known.byId.size() < window::WindowRegistry::sizeLimit; ++n)
        known.byId[n] = platform::Element();
    EXPECT_EQ(failure({{"element", 1}}), "element 1 is not known; read the window (computer_state), then use its element numbers");
}

TEST_F(Lookup, HungApplicationCountsAsDead) {
    read();
    d->app(1)->hung = true;
    EXPECT_FALSE(window::isAlive(ctx, d->elementFor(d->findNode("save"))));
    EXPECT_EQ(failure({{"element", 1}}), "element 1 (Button \"Save\") is gone; read the window again");
}

// An application that makes new objects for the same elements at every
// question (Qt's header cells): each read shows them with the numbers they
// had, the registry does not grow, and a look-alike beside the element it
// looks like still gets a number of its own.
TEST_F(Lookup, ElementsRebuiltAtEveryReadKeepTheirNumbers) {
    auto& known = read();
    const auto first = known.numbers.size();
    for (int round = 0; round < 5; ++round) {
        rebuild("save", 0);
        rebuild("box", 0);
        std::string tree = window::getWindowStateMethod(ctx, {{"pid", 1}})["tree"];
        EXPECT_NE(tree.find("[1] Button \"Save\" (Press)"), std::string::npos) << tree;
        EXPECT_NE(tree.find("[3] CheckBox = \"0\" (Press)"), std::string::npos) << tree;
    }
    EXPECT_EQ(known.numbers.size(), first);
    EXPECT_EQ(known.nextId, int64_t(first));

    insertSave(R"(, "frame": [10, 10, 60, 20])");  // where "save" is, "save" still there
    std::string tree = window::getWindowStateMethod(ctx, {{"pid", 1}})["tree"];
    EXPECT_NE(tree.find("[1] Button \"Save\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("[4] Button \"Save\""), std::string::npos) << tree;
}
