/*
 * Turns element numbers from an earlier read back into live elements through cachedElement, while
 * the simulated window changes underneath. Each test reads first, because that read fills the
 * registry with the elements and with the descriptions used to find them again. It then rebuilds,
 * removes or inserts nodes and looks a number up. A dead element is replaced by one with the same
 * role and label, preferably the nearest to its old frame; otherwise the error tells an unknown
 * number from an element that is gone.
 */
#include <gtest/gtest.h>

#include "ax/readers.h"
#include "platform/sim/desktop.h"
#include "core/context.h"
#include "window/lookup.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;
using platform::sim::Desktop;
using FixtureJson = platform::sim::Json;

namespace {

// A read numbers the window 0, "save" 1, "far" 2 and "box" 3.
struct Lookup : ::testing::Test {
    // Buttons "Save" and "Save" (look-alikes) and an unlabelled check box.
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"id": "w", "role": "AXWindow", "title": "Doc", "frame": [0, 0, 500, 400], "children": [
        {"id": "save", "role": "AXButton", "title": "Save", "actions": ["AXPress"], "frame": [10, 10, 60, 20]},
        {"id": "far", "role": "AXButton", "title": "Save", "actions": ["AXPress"], "frame": [300, 300, 60, 20]},
        {"id": "box", "role": "AXCheckBox", "value": 0, "actions": ["AXPress"], "frame": [10, 50, 20, 20]}]}]}]})");
    Context ctx{*d};

    // Returns the registry itself, not a copy, so a test can remove or alter what the read
    // remembered.
    WindowRegistry& read() {
        auto& known = registry(ctx, 1, 0);
        formatTree(d->accessibility(), ax::windows(d->accessibility(), 1).at(0), 350, known);
        return known;
    }
    platform::Element lookup(int64_t number) { return cachedElement(ctx, {{"element", number}}, 1, 0); }
    std::string failure(const brivane::Json& params) {
        try {
            cachedElement(ctx, params, 1, 0);
        } catch (const RPCError& e) {
            return e.message;
        }
        return "no error";
    }
    // The frame is a JSON fragment that begins with its own comma; an empty string leaves the new
    // button without a frame.
    void insertSave(const std::string& frame) {
        d->runEffects(FixtureJson::parse(R"([{"insert": {"parent": "w", "index": 0, "element": {"role": "AXButton", "title": "Save")" +
                                  frame + "}}}]"),
                      nullptr);
    }
    // Replaces the node by a new element under the same id, shifted by dx, so findNode still finds
    // it while the element from the read is dead.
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

TEST_F(Lookup, NumbersArePerWindow) {
    read();
    // Number 1 is known in window 0 only, and window 1 must not borrow it.
    EXPECT_THROW(cachedElement(ctx, {{"element", 1}}, 1, 1), RPCError) << "another window has its own registry";
}

TEST_F(Lookup, RebuiltElementIsFoundNearbyAndKeepsItsNumber) {
    read();
    // The new button is 4 away from the old place and "far" is hundreds away, so the nearer
    // look-alike is the right one.
    rebuild("save", 4);
    auto fresh = d->elementFor(d->findNode("save"));
    EXPECT_EQ(lookup(1), fresh);
    EXPECT_EQ(lookup(1), fresh) << "the number keeps naming the new button";
    EXPECT_TRUE(isAlive(ctx, fresh));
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
    // With the remembered frame cleared no distance can be measured, so the button inserted at the
    // exact old spot gains nothing from its place.
    known.described[2].frame.reset();
    d->removeNode(d->findNode("far"));
    insertSave(R"(, "frame": [300, 300, 60, 20])");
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
    // "far" would have served as a replacement, but with the window closed there is nothing left
    // to search, and the message stays short.
    d->runEffects(FixtureJson::parse(R"([{"closeWindow": "w"}])"), nullptr);
    EXPECT_EQ(failure({{"element", 1}}), "element 1 is gone; read the window again");
}

TEST_F(Lookup, ReplacedRegistryForgetsOldNumbers) {
    auto& known = read();
    // Fills the registry to its limit, starting at 100 to keep clear of the real numbers. The next
    // lookup then meets a fresh registry, so number 1 is unknown although its button is still
    // there.
    for (int64_t n = 100; known.byId.size() < WindowRegistry::sizeLimit; ++n) known.byId[n] = platform::Element();
    EXPECT_EQ(failure({{"element", 1}}), "element 1 is not known; read the window (computer_state), then use its element numbers");
}

TEST_F(Lookup, HungApplicationCountsAsDead) {
    read();
    // The nodes still exist, but an application that does not answer can neither confirm the
    // element nor be searched for a replacement.
    d->app(1)->hung = true;
    EXPECT_FALSE(isAlive(ctx, d->elementFor(d->findNode("save"))));
    EXPECT_EQ(failure({{"element", 1}}), "element 1 is gone; read the window again");
}
