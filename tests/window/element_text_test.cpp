// "get_text": whole texts and stretches in user-perceived characters, the
// selection in the same units, and what is never read.
#include <gtest/gtest.h>

#include "core/context.h"
#include "platform/ax_names.h"
#include "platform/sim/desktop.h"
#include "window/element_text.h"
#include "window/registry.h"
#include "window/state.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

struct GetText : ::testing::Test {
    // "e" + U+0301 and a flag are one character each and two and four UTF-16 units.
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [
      {"pid": 1, "windows": [{"role": "AXWindow", "title": "Notes", "frame": [0, 0, 400, 300], "children": [
        {"id": "area", "role": "AXTextArea", "value": "Cafe\u0301 \ud83c\uddeb\ud83c\uddf7 ok", "settable": ["AXValue", "AXSelectedTextRange"]},
        {"role": "AXButton", "title": "Save", "actions": ["AXPress"]},
        {"role": "AXSecureTextField", "value": "hunter2"},
        {"role": "AXTextField", "value": "", "settable": ["AXValue"]},
        {"role": "AXImage", "actions": ["AXPress"]}]}]}]})");
    core::Context ctx{*d};

    void SetUp() override { window::getWindowStateMethod(ctx, {{"pid", 1}}); }
    Json call(Json params) {
        params["pid"] = 1;
        return window::getTextMethod(ctx, params);
    }
    std::string failure(const Json& params) {
        try {
            window::getTextMethod(ctx, params);
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST_F(GetText, WholeTextAndStretchesCountCharacters) {
    struct Case {
        Json params;
        std::string text;
        int64_t offset, length;
        bool truncated;
    };
    // The nine characters are C, a, f, é, space, flag, space, o, k. Offset 3 with length 3
    // therefore gives é, the space and the flag. "truncated" stays false there although text
    // follows, because the requested stretch was delivered in full. Offset 9, just past the last
    // character, is a valid empty stretch. A button answers with its title, and an empty value is
    // a text of length 0, not an error.
    const std::vector<Case> cases = {
        {{{"element", 1}}, "Cafe\u0301 \U0001F1EB\U0001F1F7 ok", 0, 9, false},
        {{{"element", 1}, {"offset", 3}, {"length", 3}}, "e\u0301 \U0001F1EB\U0001F1F7", 3, 3, false},
        {{{"element", 1}, {"offset", 7}}, "ok", 7, 2, false},
        {{{"element", 1}, {"offset", 9}}, "", 9, 0, false},
        {{{"element", 1}, {"length", 100}}, "Cafe\u0301 \U0001F1EB\U0001F1F7 ok", 0, 9, false},
        {{{"element", 2}}, "Save", 0, 4, false},
        {{{"element", 4}}, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        Json result = call(c.params);
        EXPECT_EQ(result["text"], c.text) << c.params.dump();
        EXPECT_EQ(result["offset"], c.offset) << c.params.dump();
        EXPECT_EQ(result["length"], c.length) << c.params.dump();
        EXPECT_EQ(result["truncated"], c.truncated) << c.params.dump();
    }
    EXPECT_EQ(call({{"element", 1}})["total"], 9);
}

TEST_F(GetText, SelectionAndCaretInCharacters) {
    EXPECT_FALSE(call({{"element", 1}}).contains("selection"));
    auto& ax = ctx.ax();
    const platform::Element area = window::registry(ctx, 1, 0).byId.at(1);
    // UTF-16 units: "Cafe" + U+0301 are 0-4, the space 5, the flag 6-9.
    struct Case {
        platform::Range range;
        Json selection;  // null: a caret
        int64_t caret;
    };
    const std::vector<Case> cases = {
        {{6, 4}, {{"offset", 5}, {"length", 1}}, 0},
        {{4, 3}, {{"offset", 3}, {"length", 3}}, 0},  // a stretch that splits characters takes them whole
        {{6, 0}, nullptr, 5},
        {{8, 0}, nullptr, 5},  // inside the flag: before it
        {{13, 0}, nullptr, 9},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ax.setAttributeValue(area, AX::SelectedTextRange, platform::Value(c.range)), 0);
        Json result = call({{"element", 1}});
        if (c.selection.is_null()) {
            EXPECT_EQ(result["caret"], c.caret) << c.range.location;
            EXPECT_FALSE(result.contains("selection")) << c.range.location;
        } else {
            EXPECT_EQ(result["selection"], c.selection) << c.range.location;
            EXPECT_FALSE(result.contains("caret")) << c.range.location;
        }
    }
}

TEST_F(GetText, Errors) {
    struct Case {
        Json params;
        std::string message;
    };
    // Wrong types are refused and not converted: the string "2", the fraction 1.5 and true each
    // get the same message as a negative number. Offset 10 is the first one past the permitted end
    // at 9. The image fails because it has no text at all, unlike the empty text field.
    const std::vector<Case> cases = {
        {{{"pid", 1}}, "missing number 'element'"},
        {{{"element", 1}}, "missing number 'pid'"},
        {{{"pid", 1}, {"element", 99}}, "element 99 is not known; read the window (computer_state), then use its element numbers"},
        {{{"pid", 1}, {"element", 3}}, "element 3 is a secure field; its text is not read"},
        {{{"pid", 1}, {"element", 5}}, "element 5 has no text"},
        {{{"pid", 1}, {"element", 1}, {"offset", -1}}, "'offset' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"element", 1}, {"offset", "2"}}, "'offset' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"element", 1}, {"offset", 1.5}}, "'offset' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"element", 1}, {"length", true}}, "'length' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"element", 1}, {"offset", 10}}, "'offset' 10 is beyond the text's 9 characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.params), c.message) << c.params.dump();
}

TEST(GetTextPages, ALongTextComesInPagesWithItsTotal) {
    const std::string line(window::textPageLimit + 5, 'x');
    auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "title": "T", "children": [
        {"role": "AXTextArea", "value": ")" + line + R"("}]}]}]})");
    core::Context ctx{*d};
    window::getWindowStateMethod(ctx, {{"pid", 1}});
    Json first = window::getTextMethod(ctx, {{"pid", 1}, {"element", 1}});
    EXPECT_EQ(first["length"], window::textPageLimit);
    EXPECT_EQ(first["total"], window::textPageLimit + 5);
    EXPECT_EQ(first["truncated"], true);
    Json rest = window::getTextMethod(ctx, {{"pid", 1}, {"element", 1}, {"offset", window::textPageLimit}});
    EXPECT_EQ(rest["text"], "xxxxx");
    EXPECT_EQ(rest["truncated"], false);
}
