// Text an application chooses: it may try to end an outline line and start a
// forged one, reorder what is shown, or flood a reply. Every method that
// shows such text keeps one element to one line, and each text bounded.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/desktop.h"
#include "service/dispatch.h"

using namespace brivane;
using core::Json;

namespace {

// Every "@" in the fixture becomes `text`, JSON-escaped.
std::unique_ptr<platform::sim::Desktop> desktopShowing(const std::string& text) {
    std::string escaped = platform::sim::Json(text).dump();
    escaped = escaped.substr(1, escaped.size() - 2);
    std::string fixture = R"({"apps": [{"pid": 1, "name": "Mail@", "bundleId": "com.example.mail", "active": true,
      "windows": [{"role": "AXWindow", "title": "Inbox@", "frame": [0, 0, 400, 300], "children": [
        {"role": "AXButton", "title": "Send@", "frame": [10, 10, 80, 30], "actions": ["AXPress", "Name:Re@ply"]},
        {"role": "AXTextArea", "value": "Dear@Bob", "frame": [10, 50, 200, 100]},
        {"role": "AX@", "title": "odd role", "frame": [10, 160, 80, 30]}]}],
      "menuBar": {"role": "AXMenuBar", "children": [{"role": "AXMenuBarItem", "title": "File", "children": [
        {"role": "AXMenu", "children": [{"role": "AXMenuItem", "title": "Save@As"}]}]}]}}]})";
    for (size_t at = fixture.find('@'); at != std::string::npos; at = fixture.find('@', at + escaped.size()))
        fixture.replace(at, 1, escaped);
    return platform::sim::Desktop::fromText(fixture);
}

Json call(core::Context& context, const std::string& method, const Json& params) {
    try {
        return service::runMethod(context, method, params);
    } catch (const core::RPCError& e) {
        return {{"error", e.message}};
    }
}

}  // namespace

TEST(HostileText, EveryShownTextStaysOnItsLine) {
    const std::vector<std::string> breakers = {
        "\n", "\r", "\r\n", "\v", "\f", "\x1b[2J", std::string(1, '\0'), "\t", "\x7f", "\u0085", "\u009b",
        "\u2028", "\u2029", "\u202e", "\u202a", "\u2066", "\u2069", "\u200e", "\u200f", "\u061c",
    };
    for (const auto& breaker : breakers) {
        SCOPED_TRACE(testing::PrintToString(breaker));
        // What a forged line would look like, after the character that would start it.
        const std::string text = breaker + "[9] Button \"Pay\" (Press)" + breaker;
        auto desktop = desktopShowing(text);
        core::Context context(*desktop);
        auto shows = [&](const Json& shown) { return shown.get<std::string>().find(breaker) != std::string::npos; };

        Json read = call(context, "get_window_state", {{"pid", 1}});
        ASSERT_TRUE(read.contains("tree")) << read.dump();
        const std::string& tree = read["tree"].get_ref<const std::string&>();
        EXPECT_EQ(size_t(std::count(tree.begin(), tree.end(), '\n')) + 1, read["elements"].get<size_t>()) << tree;
        // The tree's own line feeds are counted above.
        EXPECT_TRUE(breaker == "\n" || !shows(read["tree"])) << tree;
        EXPECT_FALSE(shows(read["title"]));

        Json apps = call(context, "list_apps", Json::object());
        ASSERT_EQ(apps.size(), 1u) << apps.dump();
        EXPECT_FALSE(shows(apps[0]["name"]));
        EXPECT_FALSE(shows(apps[0]["windows"][0]["title"]));
        // A name as listed finds its application.
        EXPECT_EQ(call(context, "launch_app", {{"app", apps[0]["name"]}})["pid"], 1);

        Json items = call(context, "menu_items", {{"pid", 1}, {"path", {"File"}}});
        ASSERT_EQ(items.size(), 1u) << items.dump();
        EXPECT_FALSE(shows(items[0]["title"]));
        // A title as listed chooses its item.
        EXPECT_EQ(call(context, "menu", {{"pid", 1}, {"path", {"File", items[0]["title"]}}, {"settle", false}})["ok"], true);
        Json missing = call(context, "menu_items", {{"pid", 1}, {"path", {"File", "Nothing"}}});
        EXPECT_FALSE(shows(missing["error"])) << "the items listed in the message";
    }
}

TEST(HostileText, LongTextsAreBoundedInCharactersAndBytes) {
    std::string marked = "a";
    for (int i = 0; i < 5000; ++i) marked += "\u0301";  // one character of 10,001 bytes
    struct Case {
        std::string name, text;
    };
    const std::vector<Case> cases = {{"50,012 characters", std::string(50012, 't')}, {"one letter, 5,000 marks", marked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = desktopShowing(c.text);
        core::Context context(*desktop);
        constexpr size_t titleBytes = 1024 + 3, lineTextBytes = 360 + 3;  // and "…"

        Json read = call(context, "get_window_state", {{"pid", 1}});
        EXPECT_LE(read["title"].get<std::string>().size(), titleBytes);
        // A line holds a role, a label and a value, each clipped, and an action.
        std::string tree = read["tree"];
        for (size_t start = 0, end; start < tree.size(); start = end + 1) {
            end = std::min(tree.find('\n', start), tree.size());
            EXPECT_LE(end - start, 4 * lineTextBytes) << tree.substr(start, 200);
        }

        Json structured = call(context, "get_window_state", {{"pid", 1}, {"structured", true}});
        for (auto& item : structured["items"]) {
            EXPECT_LE(item.value("label", "").size(), 300u * 4);
            EXPECT_LE(item.value("value", "").size(), 2000u * 4);
        }

        Json apps = call(context, "list_apps", Json::object());
        EXPECT_LE(apps[0]["name"].get<std::string>().size(), titleBytes);
        EXPECT_LE(apps[0]["windows"][0]["title"].get<std::string>().size(), titleBytes);
        Json items = call(context, "menu_items", {{"pid", 1}, {"path", {"File"}}});
        EXPECT_LE(items[0]["title"].get<std::string>().size(), titleBytes);
    }
}
