// "get_clipboard": the pasteboard's plain text only, bounded in characters.
#include <gtest/gtest.h>

#include "core/context.h"
#include "input/clipboard.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::PasteboardItem;

TEST(GetClipboard, PlainTextOnly) {
    struct Case {
        const char* name;
        std::vector<PasteboardItem> items;
        Json expected;
    };
    // "has_text" is what tells a pasteboard without readable text from one that holds an empty
    // string, since both give an empty "text".
    const Json none = {{"text", ""}, {"length", 0}, {"truncated", false}, {"has_text", false}};
    // The length counts characters as a reader sees them, not bytes or code points: "e" with a
    // combining accent, "t" and a composed "é" are 6 bytes and 4 code points but 3 characters. An
    // invalid byte becomes U+FFFD and counts as one.
    const std::vector<Case> cases = {
        {"empty", {}, none},
        {"an image only", {PasteboardItem{{{"public.png", "\x89PNG"}}}}, none},
        {"unreadable text", {PasteboardItem{{{platform::pasteboardTypeString, std::nullopt}}}}, none},
        {"rich and plain text",
         {PasteboardItem{{{"public.html", "<b>secret markup</b>"}, {platform::pasteboardTypeString, "e\xCC\x81t\xC3\xA9"}}}},
         {{"text", "e\xCC\x81t\xC3\xA9"}, {"length", 3}, {"truncated", false}, {"has_text", true}}},
        {"invalid bytes",
         {PasteboardItem{{{platform::pasteboardTypeString, "a\xFF"}}}},
         {{"text", "a\xEF\xBF\xBD"}, {"length", 2}, {"truncated", false}, {"has_text", true}}},
    };
    for (const auto& c : cases) {
        auto desktop = platform::sim::Desktop::fromText("{}");
        core::Context context(*desktop);
        desktop->pasteboard().clearContents();
        if (!c.items.empty()) {
            ASSERT_TRUE(desktop->pasteboard().writeItems(c.items)) << c.name;
        }
        EXPECT_EQ(input::getClipboardMethod(context, Json::object()), c.expected) << c.name;
    }
}

TEST(GetClipboard, LongTextIsCutWithItsFullLength) {
    auto desktop = platform::sim::Desktop::fromText("{}");
    core::Context context(*desktop);
    // The flag after the run of "a" is two code points but one character, so with the "z" the
    // length is the limit + 2; counting code points would give + 3. The cut falls before the flag,
    // while "length" still tells the full size.
    desktop->pasteboard().setString(std::string(size_t(input::clipboardTextLimit), 'a') +
                                    "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7z");
    Json result = input::getClipboardMethod(context, Json::object());
    EXPECT_EQ(result["length"], input::clipboardTextLimit + 2);
    EXPECT_EQ(result["truncated"], true);
    EXPECT_EQ(result["text"], std::string(size_t(input::clipboardTextLimit), 'a'));
}
