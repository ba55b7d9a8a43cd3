// Key grammar, key tables and the shape and pacing of the posted events.
#include <gtest/gtest.h>

#include "platform/keys.h"

#include "input/events.h"
#include "platform/sim/desktop.h"

namespace brivane {
namespace {

using platform::KeyEvent;
using platform::MouseEvent;
using platform::MouseEventType;
using platform::Point;
using platform::ScrollEvent;
using platform::sim::Desktop;

// Each test gets an empty desktop whose clock starts at 0. The clock moves by the pauses that the
// input functions make, so pacing can be checked to the nanosecond without real waiting.
struct Events : ::testing::Test {
    std::unique_ptr<Desktop> desktop = Desktop::fromText("{}");
    core::Context context{*desktop};

    // Pairs each event of kind T with the time it was posted, in posting order. Events of other
    // kinds are dropped, so an index counts within T only.
    template <class T> std::vector<std::pair<T, double>> posted() {
        std::vector<std::pair<T, double>> out;
        for (auto& e : desktop->postedEvents())
            if (auto* typed = std::get_if<T>(&e.event)) out.emplace_back(*typed, e.time);
        return out;
    }
};

TEST_F(Events, TablesHaveEveryNameOnce) {
    const auto& keyCodes = platform::keyCodes();
    const auto& modifierFlags = platform::modifierFlags();
    EXPECT_EQ(keyCodes.size(), 82u);
    EXPECT_EQ(modifierFlags.size(), 11u);
    EXPECT_EQ(keyCodes.at("\\"), 42);
    EXPECT_EQ(keyCodes.at("f12"), 111);
    // "+" separates the parts of a combination, so it could never be reached as the name of a key.
    EXPECT_EQ(keyCodes.count("+"), 0u);
    EXPECT_EQ(keyCodes.count("f13"), 0u);
    EXPECT_EQ(modifierFlags.at("super"), 0x100000u);
    EXPECT_EQ(modifierFlags.at("fn"), 0x800000u);
    // Each key that types a character reads back as that character.
    EXPECT_EQ(platform::keyCharacter(keyCodes.at("a")), 'a');
    EXPECT_EQ(platform::keyCharacter(keyCodes.at("\\")), '\\');
    EXPECT_EQ(platform::keyCharacter(keyCodes.at("space")), ' ');
    // A key that types no character, and a code that is not in the table, both answer 0.
    EXPECT_EQ(platform::keyCharacter(keyCodes.at("return")), 0);
    EXPECT_EQ(platform::keyCharacter(9999), 0);
}

TEST_F(Events, KeyCombinationsPressOneKeyWithFlags) {
    struct Case {
        std::string combination;
        uint16_t key;
        uint64_t flags;
    };
    // Parts are split at "+" and at spaces, empty ones are skipped and case is ignored, so
    // "cmd++a" equals "cmd + a". A side suffix as in "Ctrl_L" is dropped. Modifiers add up, as
    // 0x80000 for "OPT" and 0x800000 for "fn" make 0x880000. Of several keys the last one counts:
    // "a+b" presses b, code 11.
    const std::vector<Case> cases = {
        {"cmd+shift+a", 0, 0x120000}, {"Ctrl_L+C", 8, 0x40000}, {"a+b", 11, 0},
        {"Page_Up", 116, 0},          {"enter", 36, 0},          {"return", 36, 0},
        {"cmd + a", 0, 0x100000},     {"cmd++a", 0, 0x100000},   {"shift_r cmd_r  tab", 48, 0x120000},
        {"OPT+fn+F5", 96, 0x880000},  {"\\", 42, 0},             {"meta+.", 47, 0x100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combination);
        desktop->clearPostedEvents();
        double start = desktop->now();
        input::pressKey(context, c.combination);
        auto keys = posted<KeyEvent>();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[0].first.down);
        EXPECT_FALSE(keys[1].first.down);
        for (auto& [key, time] : keys) {
            EXPECT_EQ(key.keyCode, c.key);
            EXPECT_EQ(key.flags, c.flags);
            EXPECT_TRUE(key.unicode.empty());
        }
        // The key is held for 25 ms. That is also the whole duration, so there is no pause after
        // the release.
        EXPECT_NEAR(keys[1].second - keys[0].second, 0.025, 1e-9);
        EXPECT_NEAR(desktop->now() - start, 0.025, 1e-9);
    }
}

TEST_F(Events, BadCombinationsFailBeforePostingAnything) {
    // The message shows the token after it was normalised but the combination as it was given.
    // Lower case reaches beyond ASCII, so "É" is reported as "é". The side suffix "_l" is also
    // taken out of the middle of a token, which turns "ctrl_left" into "ctrleft".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cmd+Foo", "unknown key 'foo' in 'Cmd+Foo'"},
        {"ctrl_left", "unknown key 'ctrleft' in 'ctrl_left'"},
        {"cmd+shift", "no key in 'cmd+shift'"},
        {"+", "no key in '+'"},
        {"", "no key in ''"},
        {" ", "no key in ' '"},
        {"é", "unknown key 'é' in 'é'"},
        {"§", "unknown key '§' in '§'"},
        {"CMD+É", "unknown key 'é' in 'CMD+É'"},
        {"foo+a", "unknown key 'foo' in 'foo+a'"},  // fails at the first bad token
    };
    for (const auto& [combination, message] : cases) {
        SCOPED_TRACE(combination);
        try {
            input::pressKey(context, combination);
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, message);
        }
    }
    // The whole combination is parsed before the first event, so a bad token after a good modifier
    // cannot leave that modifier pressed.
    EXPECT_TRUE(desktop->postedEvents().empty());
}

TEST_F(Events, ClickCountsAndButtons) {
    struct Case {
        std::string button;
        int64_t count;
        MouseEventType down, up;
        int number;
        int clicks;
    };
    // The count is held between 1 and 3: 0 and -1 click once, 5 clicks three times. Button names
    // are matched exactly, with "r" and "m" as short forms, and a name that matches none, such as
    // "Right" or "", means the left button.
    const std::vector<Case> cases = {
        {"left", 1, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
        {"left", 0, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
        {"left", -1, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
        {"left", 2, MouseEventType::leftDown, MouseEventType::leftUp, 0, 2},
        {"left", 5, MouseEventType::leftDown, MouseEventType::leftUp, 0, 3},
        {"right", 1, MouseEventType::rightDown, MouseEventType::rightUp, 1, 1},
        {"r", 2, MouseEventType::rightDown, MouseEventType::rightUp, 1, 2},
        {"middle", 1, MouseEventType::otherDown, MouseEventType::otherUp, 2, 1},
        {"m", 3, MouseEventType::otherDown, MouseEventType::otherUp, 2, 3},
        {"Right", 1, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
        {"RIGHT", 1, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
        {"", 1, MouseEventType::leftDown, MouseEventType::leftUp, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button + " x" + std::to_string(c.count));
        desktop->clearPostedEvents();
        double start = desktop->now();
        input::mouseClick(context, Point{10, 20}, c.button, c.count);
        auto mouse = posted<MouseEvent>();
        ASSERT_EQ(mouse.size(), size_t(1 + 2 * c.clicks));
        EXPECT_EQ(mouse[0].first.type, MouseEventType::moved);
        EXPECT_EQ(mouse[0].first.button, 0);
        // Event 0 is the move, so click k has its down at 2k - 1 and its up at 2k. The click state
        // rises with k, 1 then 2 then 3, which is how macOS tells a double click from two single
        // ones.
        for (int k = 1; k <= c.clicks; ++k) {
            auto& down = mouse[size_t(2 * k - 1)].first;
            auto& up = mouse[size_t(2 * k)].first;
            EXPECT_EQ(down.type, c.down);
            EXPECT_EQ(up.type, c.up);
            EXPECT_EQ(down.button, c.number);
            EXPECT_EQ(down.clickState, k);
            EXPECT_EQ(up.clickState, k);
            EXPECT_EQ(up.point, (Point{10, 20}));
        }
        // 30 ms after the move, then 40 ms down-to-up and 60 ms after each click.
        EXPECT_NEAR(desktop->now() - start, 0.030 + 0.100 * c.clicks, 1e-9);
    }
}

// Event 0 is the move, 1 the press, 2 to 13 the dragged steps and 14 the release. A step is a
// twelfth of the way, here (120 / 12, 60 / 12) = (10, 5), so the last step already reaches the
// target and the release does not move.
TEST_F(Events, DragMovesInTwelveEvenSteps) {
    input::mouseDrag(context, Point{0, 0}, Point{120, 60});
    auto mouse = posted<MouseEvent>();
    ASSERT_EQ(mouse.size(), 15u);
    EXPECT_EQ(mouse[0].first.type, MouseEventType::moved);
    EXPECT_EQ(mouse[1].first.type, MouseEventType::leftDown);
    EXPECT_EQ(mouse[1].first.point, (Point{0, 0}));
    EXPECT_EQ(mouse[1].first.clickState, 0);
    EXPECT_NEAR(mouse[1].second - mouse[0].second, 0.040, 1e-9);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(mouse[size_t(1 + i)].first.type, MouseEventType::leftDragged);
        EXPECT_EQ(mouse[size_t(1 + i)].first.point, (Point{10.0 * i, 5.0 * i}));
    }
    EXPECT_EQ(mouse[14].first.type, MouseEventType::leftUp);
    EXPECT_EQ(mouse[14].first.point, (Point{120, 60}));
    // The clock started at 0, so this is the whole duration: 40 ms before the press and 16 ms for
    // each of the twelve steps, 232 ms in all.
    EXPECT_NEAR(desktop->now(), 0.040 + 12 * 0.016, 1e-9);
}

TEST_F(Events, WheelSplitsDistanceInFourWithoutLosingLines) {
    struct Case {
        int32_t dx, dy;
        std::vector<int32_t> horizontal, vertical;
    };
    // Each event gets a quarter, rounded toward zero, and the remainder goes one line at a time to
    // the first events. -50 gives -12 with -2 left over, hence -13, -13, -12, -12. A distance
    // below four lines still posts four events, some of them zero.
    const std::vector<Case> cases = {
        {0, 20, {0, 0, 0, 0}, {5, 5, 5, 5}},
        {0, -20, {0, 0, 0, 0}, {-5, -5, -5, -5}},
        {0, 1, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {0, -3, {0, 0, 0, 0}, {-1, -1, -1, 0}},
        {7, 0, {2, 2, 2, 1}, {0, 0, 0, 0}},
        {-50, 0, {-13, -13, -12, -12}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        desktop->clearPostedEvents();
        double start = desktop->now();
        input::scrollWheel(context, Point{5, 5}, c.dx, c.dy);
        auto mouse = posted<MouseEvent>();
        // The pointer is moved to the point first, because wheel events go to what lies under it.
        ASSERT_EQ(mouse.size(), 1u);
        EXPECT_EQ(mouse[0].first.type, MouseEventType::moved);
        auto wheel = posted<ScrollEvent>();
        ASSERT_EQ(wheel.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(wheel[i].first.wheel1, c.vertical[i]);
            EXPECT_EQ(wheel[i].first.wheel2, c.horizontal[i]);
        }
        EXPECT_NEAR(desktop->now() - start, 0.030 + 4 * 0.020, 1e-9);
    }
}

TEST_F(Events, TypedTextGoesInChunksOfSixteenUnits) {
    struct Case {
        std::string name;
        std::u16string text;
        std::vector<size_t> chunks;
    };
    // The emoji takes units 15 and 16, counted from 0, so a cut after 16 units would split it. The
    // first chunk stops at 15 instead, and the second takes the pair and "yz", 4 units.
    std::u16string pairAtBoundary = std::u16string(15, u'x') + u"\U0001F600" + u"yz";  // pair at units 15 and 16
    const std::vector<Case> cases = {
        {"forty units", std::u16string(40, u'a'), {16, 16, 8}},
        {"sixteen units", std::u16string(16, u'a'), {16}},
        {"pair kept whole", pairAtBoundary, {15, 4}},
        {"empty", u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->clearPostedEvents();
        double start = desktop->now();
        std::string utf8;
        for (size_t i = 0; i < c.text.size(); ++i) {
            char32_t cp = c.text[i];
            // Joins a surrogate pair into one code point and steps over its second half. For
            // U+1F600 the units are D83D and DE00: 0x10000 + (0x3D << 10) + 0x200.
            if (cp >= 0xD800 && cp < 0xDC00) cp = 0x10000 + ((cp - 0xD800) << 10) + (c.text[++i] - 0xDC00);
            if (cp < 0x80) utf8 += char(cp);
            else utf8 += "\xF0\x9F\x98\x80";  // the only non-ASCII character used here
        }
        input::typeText(context, utf8);
        auto keys = posted<KeyEvent>();
        // Each chunk is one key down and one key up, so an empty text posts nothing.
        ASSERT_EQ(keys.size(), 2 * c.chunks.size());
        std::u16string joined;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            auto& down = keys[2 * i];
            auto& up = keys[2 * i + 1];
            EXPECT_TRUE(down.first.down);
            EXPECT_FALSE(up.first.down);
            EXPECT_EQ(down.first.keyCode, 0);
            EXPECT_EQ(down.first.flags, 0u);
            EXPECT_EQ(down.first.unicode.size(), c.chunks[i]);
            EXPECT_EQ(up.first.unicode, down.first.unicode);
            // Chunks start 12 ms apart. The pause also follows the last one, so the total below is
            // 12 ms times the number of chunks.
            EXPECT_NEAR(down.second - start, 0.012 * double(i), 1e-9);
            joined += down.first.unicode;
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_NEAR(desktop->now() - start, 0.012 * double(c.chunks.size()), 1e-9);
    }
}

TEST_F(Events, InvalidUtf8IsTypedAsReplacementCharacters) {
    // The length is given so that the string holds exactly the two bytes, the second of which is
    // not valid UTF-8.
    input::typeText(context, std::string("a\xFF", 2));
    auto keys = posted<KeyEvent>();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].first.unicode, u"a\uFFFD");
}

TEST(EventsWithoutSource, EventsAreStillPosted) {
    auto desktop = Desktop::fromText(R"({"eventSource": false})");
    core::Context context(*desktop);
    // An event source that cannot be had leaves the context without one, and posting must work all
    // the same.
    EXPECT_FALSE(context.eventSource);
    input::pressKey(context, "cmd+c");
    EXPECT_EQ(desktop->postedEvents().size(), 2u);
}

TEST(EventsRefused, APressThatCannotBePostedIsAnErrorNotOk) {
    auto desktop = Desktop::fromText(R"({"eventsRefused": true})");
    core::Context context(*desktop);
    // A refused event must surface as an error, since an answer of ok would claim a key press that
    // never happened.
    EXPECT_THROW(input::pressKey(context, "cmd+c"), core::RPCError);
    EXPECT_TRUE(desktop->postedEvents().empty());
}

}  // namespace
}  // namespace brivane
