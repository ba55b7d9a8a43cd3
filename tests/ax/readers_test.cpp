/*
 * Checks the functions that read accessibility elements, using one simulated desktop written out
 * as JSON below. The tests find nodes by id, turn them into element handles and compare what the
 * readers return for them. The common rule is that a failed or unsuitable read gives no value or
 * an empty list instead of an exception, whether the cause is a stored error code, a null, a wrong
 * kind of value, a removed node or a process that does not answer. Expected counts and coordinates
 * come from the JSON, so the two have to change together.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ax/readers.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using platform::sim::Desktop;

namespace {

// One application with elements whose attributes exercise every reader rule.
const char* const readersDesktop = R"({
  "apps": [
    {"pid": 10, "name": "Readers", "windows": [
      {"id": "win", "role": "AXWindow", "title": "Main", "frame": [10, 20, 300, 200], "children": [
        {"id": "values", "role": "AXGroup", "title": "", "description": "Described",
         "attributes": {"AXEnabled": false, "AXSelected": true, "AXCount": 3, "AXNegative": -7,
                        "AXRatio": 0.5, "AXWhole": 2.0, "AXPoint": {"point": [1, 2]},
                        "AXList": [1, 2], "AXNothing": null, "AXHelp": "forced away"},
         "errors": {"AXHelp": -25204, "actions": -25202},
         "actions": ["AXPress"]},
        {"id": "position-only", "role": "AXGroup", "attributes": {"AXPosition": {"point": [5, 6]}}},
        {"id": "swapped-boxes", "role": "AXGroup",
         "attributes": {"AXPosition": {"size": [3, 4]}, "AXSize": {"size": [50, 60]}}},
        {"id": "backwards", "role": "AXGroup", "frame": [100, 100, -50, -20]},
        {"id": "text-position", "role": "AXGroup", "attributes": {"AXPosition": "1,2", "AXSize": {"size": [1, 1]}}},
        {"id": "no-children", "role": "AXGroup", "errors": {"AXChildren": -25205}, "children": [{"role": "AXButton"}]},
        {"id": "password", "role": "AXSecureTextField"},
        {"id": "secure-subrole", "role": "AXTextField", "subrole": "AXSecureTextField"},
        {"id": "other-subrole", "role": "AXTextField", "subrole": "AXSearchField"},
        {"id": "lowercase-subrole", "role": "AXTextField", "subrole": "axsecuretextfield"},
        {"id": "plain", "role": "AXTextField", "actions": ["AXConfirm", "AXShowMenu"]}
      ]}
    ]},
    {"pid": 11, "name": "Windowless"},
    {"pid": 12, "name": "Hung", "hung": true, "windows": [{"role": "AXWindow"}]}
  ]
})";

class Readers : public ::testing::Test {
protected:
    std::unique_ptr<Desktop> d = Desktop::fromText(readersDesktop);
    // Ids belong to the simulated nodes; the readers themselves work on the element handle made
    // from the node.
    platform::Element at(const std::string& id) { return d->elementFor(d->findNode(id)); }
};

TEST_F(Readers, TextFollowsThePlatformsWayOfWritingValues) {
    struct Case {
        const char* attribute;
        std::optional<std::string> expected;
    };
    // Numbers and booleans have a text form (true is 1, 2.0 is 2), but points, lists and child
    // elements have none.
    const std::vector<Case> cases = {
        {"AXDescription", "Described"},
        {"AXTitle", std::nullopt},  // empty text is no value
        {"AXEnabled", "0"},
        {"AXSelected", "1"},
        {"AXCount", "3"},
        {"AXNegative", "-7"},
        {"AXRatio", "0.5"},
        {"AXWhole", "2"},
        {"AXPoint", std::nullopt},
        {"AXList", std::nullopt},
        {"AXChildren", std::nullopt},
        {"AXNothing", std::nullopt},
        {"AXHelp", std::nullopt},  // an error discards the stored value
        {"AXMissing", std::nullopt},
    };
    auto element = at("values");
    for (auto& c : cases) EXPECT_EQ(ax::text(d->accessibility(), element, c.attribute), c.expected) << c.attribute;
}

TEST_F(Readers, AttributeGivesValuesOnlyOnSuccess) {
    auto element = at("values");
    auto point = ax::attribute(d->accessibility(), element, "AXPoint");
    ASSERT_TRUE(point);
    EXPECT_EQ(*point->get<platform::Point>(), (platform::Point{1, 2}));
    EXPECT_FALSE(ax::attribute(d->accessibility(), element, "AXHelp"));
    EXPECT_FALSE(ax::attribute(d->accessibility(), element, "AXNothing"));
    EXPECT_FALSE(ax::attribute(d->accessibility(), platform::Element(), "AXRole"));
}

TEST_F(Readers, FrameNeedsTwoBoxesAndTakesEachHalfFromItsOwnKind) {
    EXPECT_EQ(ax::frame(d->accessibility(), at("win")), (platform::Rect{10, 20, 300, 200}));
    EXPECT_FALSE(ax::frame(d->accessibility(), at("position-only")));
    // The position holds a size, so no origin can be taken from it and 0, 0 stands in; width and
    // height come from AXSize.
    EXPECT_EQ(ax::frame(d->accessibility(), at("swapped-boxes")), (platform::Rect{0, 0, 50, 60}));
    // Text that looks like coordinates is not a box, so there is no frame even with a usable size.
    EXPECT_FALSE(ax::frame(d->accessibility(), at("text-position")));
    EXPECT_FALSE(ax::frame(d->accessibility(), at("values")));
    // A negative size spans back from the origin; sizes come out non-negative.
    EXPECT_EQ(ax::frame(d->accessibility(), at("backwards")), (platform::Rect{50, 80, 50, 20}));
}

TEST_F(Readers, ChildrenAndActionsAreEmptyOnFailure) {
    // Counts the nodes directly under the window in the JSON; adding one there changes this
    // number.
    EXPECT_EQ(ax::children(d->accessibility(), at("win")).size(), 11u);
    // The node does hold a button, but its stored error for AXChildren wins.
    EXPECT_TRUE(ax::children(d->accessibility(), at("no-children")).empty());
    EXPECT_TRUE(ax::actions(d->accessibility(), at("values")).empty());
    EXPECT_EQ(ax::actions(d->accessibility(), at("plain")), (std::vector<std::string>{"AXConfirm", "AXShowMenu"}));
    EXPECT_TRUE(ax::children(d->accessibility(), platform::Element()).empty());
}

TEST_F(Readers, WindowsOfAProcess) {
    auto list = ax::windows(d->accessibility(), 10);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], at("win"));
    EXPECT_TRUE(ax::windows(d->accessibility(), 11).empty());     // no windows
    EXPECT_TRUE(ax::windows(d->accessibility(), 12).empty());     // does not answer
    EXPECT_TRUE(ax::windows(d->accessibility(), 4242).empty());   // no such process
    d->terminateApp(10);
    EXPECT_TRUE(ax::windows(d->accessibility(), 10).empty());
}

TEST_F(Readers, DeadElementsReadAsNoValue) {
    // Taken before the node is removed, so that the handle outlives what it refers to.
    auto element = at("values");
    d->removeNode(d->findNode("values"));
    EXPECT_FALSE(ax::text(d->accessibility(), element, "AXDescription"));
    EXPECT_FALSE(ax::frame(d->accessibility(), element));
    EXPECT_TRUE(ax::actions(d->accessibility(), element).empty());
}

TEST_F(Readers, ElementAcceptsOnlyElementValues) {
    EXPECT_FALSE(ax::element(std::nullopt));
    EXPECT_FALSE(ax::element(platform::Value("AXWindow")));
    // A list is not unwrapped, even when its single entry is an element.
    EXPECT_FALSE(ax::element(platform::Value(platform::ValueList{platform::Value(at("win"))})));
    EXPECT_EQ(ax::element(platform::Value(at("win"))), at("win"));
    auto focused = ax::attribute(d->accessibility(), d->applicationElement(10), "AXWindows");
    // Makes sure the list was read, so that the refusal below is due to its kind and not to a
    // missing value.
    ASSERT_TRUE(focused);
    EXPECT_FALSE(ax::element(focused));  // a list, not an element
}

TEST_F(Readers, IsSecureByRoleOrExactSubrole) {
    struct Case {
        const char* id;
        const char* role;
        bool secure;
    };
    // The subrole counts only in its exact spelling. The last row passes a secure role for a node
    // whose own role is AXTextField, and the answer follows the argument.
    const std::vector<Case> cases = {
        {"password", "AXSecureTextField", true},
        {"secure-subrole", "AXTextField", true},
        {"other-subrole", "AXTextField", false},
        {"lowercase-subrole", "AXTextField", false},
        {"plain", "AXTextField", false},
        {"plain", "AXSecureTextField", true},  // the role given by the caller decides first
    };
    for (auto& c : cases) EXPECT_EQ(ax::isSecure(d->accessibility(), at(c.id), c.role), c.secure) << c.id << " " << c.role;
}

TEST(NumberText, WritesNumbersAsDigits) {
    using platform::Value;
    // The smallest int64_t is written as a subtraction because its digits without the sign do not
    // fit a signed 64-bit literal.
    EXPECT_EQ(ax::numberText(Value(int64_t(-9223372036854775807LL - 1))), "-9223372036854775808");
    // Beyond the int64_t limit of about 9.2e18, so it cannot pass through an integer and is
    // written with an exponent.
    EXPECT_EQ(ax::numberText(Value(1e20)), "1e+20");
    EXPECT_EQ(ax::numberText(Value(-0.25)), "-0.25");
    EXPECT_EQ(ax::numberText(Value(true)), "1");
}

}  // namespace
