// The table of fetched values: which calls an element gets for each kind of
// fetch, by what is known of it. These need no desktop.
#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/atspi/fetched_values.h"

namespace brivane::platform::linux_backend {
namespace {

// The members asked of an element, in order, with the index argument where
// there is one ("GetExtents/1").
std::string asked(FetchKind kind, const Candidate& c) {
    // Rows are visited in table order and the order is kept in the text, so moving a row among
    // those of its kind changes what the cases below must expect.
    std::string out;
    for (const FetchedValue& row : fetchedValues()) {
        // A row's index function is called only for rows that pass this test.
        if (row.kind != kind || !row.needed(c)) continue;
        // The space goes before every member but the first, so a candidate that needs no call
        // gives an empty string, which some cases expect.
        if (!out.empty()) out += ' ';
        out += row.call.member;
        // A row without an index function adds its bare member. With one, the number tells calls
        // of the same member apart: inWindow false gives "GetExtents/0", true gives
        // "GetExtents/1".
        if (row.index) out += "/" + std::to_string(row.index(c));
    }
    return out;
}

// Builds an interface mask from short names: bits({"Value", "Text"}) joins the bits of
// org.a11y.atspi.Value and org.a11y.atspi.Text.
uint32_t bits(std::initializer_list<const char*> names) {
    uint32_t out = 0;
    for (const char* name : names) out |= interfaceBit(std::string("org.a11y.atspi.") + name);
    return out;
}

// Checks the shape of the table itself, without a candidate, whatever the kind of fetch.
TEST(FetchedValues, EveryRowDecodesItsReplyOrListsItems) {
    for (const FetchedValue& row : fetchedValues()) {
        SCOPED_TRACE(row.call.member);
        // Stops the test at once, since asked() calls this function on rows of the wanted kind
        // without checking that it is set.
        ASSERT_TRUE(row.needed);
        // Compares the two null checks, so a row with both functions set fails just as one with
        // neither.
        EXPECT_NE(row.decode == nullptr, row.list == nullptr) << "a row decodes its reply, or it is a list";
        if (row.list) {
            EXPECT_TRUE(row.each.member) << "a list asks its items one by one";
        }
    }
}

// What libatspi holds is not asked again, except what changes without an
// event; children come with the identity only in a narrow group.
TEST(FetchedValues, IdentityAsksWhatLibatspiDoesNotHold) {
    // The three flags of a candidate stand for cached, children held and narrow group, in that
    // order; role and interfaces keep their defaults here.
    struct Case {
        const char* what;
        Candidate candidate;
        const char* calls;
    };
    // Being uncached is enough for ChildCount, even with children held, while GetChildren also
    // needs a narrow group and children not held: {false, true, true} ends at ChildCount, {false,
    // false, true} goes on to GetChildren.
    const std::vector<Case> cases = {
        {"cached", {true, true, true}, "GetState Name"},
        {"cached, children not held", {true, false, false}, "GetState Name ChildCount"},
        {"uncached, wide group", {false, false, false}, "GetRole GetState Name Description GetInterfaces ChildCount"},
        {"uncached, narrow group",
         {false, false, true},
         "GetRole GetState Name Description GetInterfaces ChildCount GetChildren"},
        {"uncached, children held", {false, true, true}, "GetRole GetState Name Description GetInterfaces ChildCount"},
    };
    for (const auto& c : cases) EXPECT_EQ(asked(FetchKind::identity, c.candidate), c.calls) << c.what;
}

TEST(FetchedValues, ValuesFollowTheElementsRoleAndInterfaces) {
    struct Case {
        const char* what;
        FetchKind kind;
        AtspiRole role;
        uint32_t interfaces;
        // Matters to the extents cases, where it selects the coordinate type: 0 is the screen, 1
        // the window.
        bool inWindow;
        const char* calls;
    };
    const std::vector<Case> cases = {
        {"a slider's value and its labels", FetchKind::values, ATSPI_ROLE_SLIDER, bits({"Value"}), false,
         "CurrentValue GetRelationSet"},
        {"a range that may show a text: both, the text shown when there is one", FetchKind::values,
         ATSPI_ROLE_SPIN_BUTTON, bits({"Value", "Text"}), false, "CurrentValue GetRelationSet GetText"},
        {"an entry's text and its labels", FetchKind::values, ATSPI_ROLE_ENTRY, bits({"Text"}), false,
         "GetRelationSet GetText"},
        {"never a password's text, only its labels", FetchKind::values, ATSPI_ROLE_PASSWORD_TEXT,
         bits({"Text", "EditableText"}), false, "GetRelationSet"},
        {"a check box reads its states", FetchKind::values, ATSPI_ROLE_CHECK_BOX, bits({"Value", "Text"}), false, ""},
        {"a scroll bar's place in its range", FetchKind::values, ATSPI_ROLE_SCROLL_BAR, bits({"Value"}), false,
         "CurrentValue MinimumValue MaximumValue"},
        {"a pop-up button's chosen option", FetchKind::values, ATSPI_ROLE_COMBO_BOX, bits({"Selection"}), false,
         "GetRelationSet GetSelectedChild"},
        {"no selection, no chosen option", FetchKind::values, ATSPI_ROLE_COMBO_BOX, bits({"Text"}), false,
         "GetRelationSet GetText"},
        {"a button's text, not its Value", FetchKind::values, ATSPI_ROLE_PUSH_BUTTON, bits({"Value", "Text"}), false,
         "GetText"},
        {"screen extents", FetchKind::extents, ATSPI_ROLE_PUSH_BUTTON, bits({"Component"}), false, "GetExtents/0"},
        {"window extents", FetchKind::extents, ATSPI_ROLE_PUSH_BUTTON, bits({"Component"}), true, "GetExtents/1"},
        {"no component, no extents", FetchKind::extents, ATSPI_ROLE_LABEL, bits({"Text"}), false, ""},
        {"actions", FetchKind::actions, ATSPI_ROLE_PUSH_BUTTON, bits({"Action"}), false, "NActions"},
        {"no actions", FetchKind::actions, ATSPI_ROLE_LABEL, bits({"Text"}), false, ""},
    };
    for (const auto& c : cases) {
        // The first three flags are the same for every case, so only role, interfaces and inWindow
        // vary. They are given by position: swapping two bool fields of Candidate would still
        // compile but change what is tested.
        Candidate candidate{true, true, false, c.role, c.interfaces, c.inWindow};
        EXPECT_EQ(asked(c.kind, candidate), c.calls) << c.what;
    }
}

}  // namespace
}  // namespace brivane::platform::linux_backend
