#include <gtest/gtest.h>

#include <string>

#include "ax/readers.h"
#include "platform/sim/desktop.h"
#include "window/render.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

// A desktop with one application (pid 1) whose window holds `children`.
std::unique_ptr<Desktop> windowWith(const std::string& children, const std::string& windowExtra = "") {
    // The element with the id "focus", if there is one, has the focus. The window spans x 100 to
    // 500 and y 100 to 400, which the bounds cases rely on. `windowExtra` is pasted right after
    // the frame, so it has to start with a comma.
    return Desktop::fromText(R"({"apps": [{"pid": 1, "name": "App", "focused": "focus", "windows": [
        {"id": "w", "role": "AXWindow", "title": "Win", "frame": [100, 100, 400, 300])" +
                             windowExtra + R"(, "children": [)" + children + "]}]}]}");
}

window::RenderedTree render(Desktop& d, window::WindowRegistry& registry, int64_t limit = 350) {
    return window::formatTree(d.accessibility(), ax::windows(d.accessibility(), 1).at(0), limit, registry, true);
}

// The text without the window's own first line.
std::string body(const window::RenderedTree& tree) {
    auto newline = tree.text.find('\n');
    return newline == std::string::npos ? "" : tree.text.substr(newline + 1);
}

// The buttons differ only in their titles, B0, B1 and so on. They share one frame, so a batch lies
// either wholly inside the window or wholly outside.
std::string buttons(int count, const std::string& frame = "[110, 110, 20, 20]") {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + std::string(R"({"role": "AXButton", "title": "B)") + std::to_string(i) +
               R"(", "frame": )" + frame + "}";
    return out;
}

}  // namespace

TEST(FormatTree, SignInWindow) {
    auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "focused": "pw", "windows": [
      {"role": "AXWindow", "title": "Sign in", "frame": [0, 0, 400, 300], "actions": ["AXRaise"], "children": [
        {"role": "AXHeading", "title": "Welcome back", "frame": [10, 10, 200, 20]},
        {"id": "pw", "role": "AXSecureTextField", "description": "Password", "value": "hunter2", "frame": [10, 40, 200, 20]},
        {"role": "AXGroup", "frame": [10, 70, 300, 40], "children": [
          {"role": "AXButton", "title": "Sign In", "actions": ["AXPress"], "frame": [10, 70, 80, 30],
           "children": [{"role": "AXStaticText", "value": "Sign In", "frame": [12, 72, 60, 20]}]},
          {"role": "AXButton", "title": "Help", "enabled": false, "actions": ["AXPress"], "frame": [100, 70, 80, 30]}]},
        {"role": "AXGroup", "title": "Links", "frame": [10, 120, 300, 40], "children": [
          {"role": "AXLink", "title": "Forgot password?", "actions": ["AXPress"], "frame": [10, 120, 120, 20]}]}]}]}]})");
    window::WindowRegistry registry;
    auto tree = window::formatTree(d->accessibility(), ax::windows(d->accessibility(), 1).at(0), 350, registry, true);
    EXPECT_EQ(tree.text,
              "[0] Window \"Sign in\" (Raise)\n"
              " [1] Heading \"Welcome back\"\n"
              " [2] SecureTextField \"Password\" = (hidden) focused\n"
              " [3] Button \"Sign In\" (Press)\n"
              " [4] Button \"Help\" disabled (Press)\n"
              " [5] Group \"Links\"\n"
              "  [6] Link \"Forgot password?\" (Press)");
    EXPECT_EQ(tree.order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tree.lines.at(6), "[6] Link \"Forgot password?\" (Press)");
    EXPECT_FALSE(tree.truncated);
    EXPECT_EQ(tree.items.at(2)["secure"], true);
    EXPECT_FALSE(tree.items.at(2).contains("value"));
    EXPECT_EQ(tree.items.at(4)["enabled"], false);
    EXPECT_EQ(tree.items.at(2)["focused"], true);
    EXPECT_EQ(registry.described.at(3).role, "Button");
    EXPECT_EQ(registry.described.at(3).label, "Sign In");
}

TEST(FormatTree, LeavesOutAndFlattensByRule) {
    struct Case {
        const char* name;
        std::string children;
        std::string expected;  // the lines below the window's
    };
    const std::string longLabel(120, 'x');
    const std::vector<Case> cases = {
        {"scrolled far out, with descendants",
         R"({"role": "AXGroup", "title": "Far", "frame": [2000, 2000, 50, 50], "children": [{"role": "AXButton", "title": "In", "frame": [110, 110, 5, 5]}]})",
         ""},
        {"zero-size frame is never out of bounds", R"({"role": "AXButton", "title": "Zero", "frame": [5000, 5000, 0, 10]})",
         " [1] Button \"Zero\""},
        {"inside the 2-point margin", R"({"role": "AXButton", "title": "Edge", "frame": [501, 150, 10, 10]})",
         " [1] Button \"Edge\""},
        {"just past the margin", R"({"role": "AXButton", "title": "Out", "frame": [502, 150, 10, 10]})", ""},
        {"no frame is never out of bounds", R"({"role": "AXButton", "title": "NoFrame"})", " [1] Button \"NoFrame\""},
        {"unlabelled show-menu group at depth 2 is flattened",
         R"({"role": "AXGroup", "title": "Outer", "children": [{"role": "AXGroup", "actions": ["AXShowMenu"], "children": [{"role": "AXButton", "title": "Deep"}]}]})",
         " [1] Group \"Outer\"\n  [2] Button \"Deep\""},
        {"titled show-menu group hides ShowMenu",
         R"({"role": "AXGroup", "title": "Menu group", "actions": ["AXShowMenu", "AXPress"]})", " [1] Group \"Menu group\" (Press)"},
        {"unlabelled group with another action is shown",
         R"({"role": "AXGroup", "actions": ["AXPress"]})", " [1] Group (Press)"},
        {"unlabelled split group and layout area flatten",
         R"({"role": "AXSplitGroup", "children": [{"role": "AXLayoutArea", "children": [{"role": "AXUnknown", "children": [{"role": "AXCheckBox", "title": "C", "value": 1}]}]}]})",
         " [1] CheckBox \"C\" = \"1\""},
        {"static text repeating its button's label",
         R"({"role": "AXButton", "title": "OK", "actions": ["AXPress"], "children": [{"role": "AXStaticText", "value": "OK"}]})",
         " [1] Button \"OK\" (Press)"},
        {"repeat through a flattened group",
         R"({"role": "AXButton", "title": "OK", "children": [{"role": "AXGroup", "children": [{"role": "AXStaticText", "value": "OK"}]}]})",
         " [1] Button \"OK\""},
        {"static text differing in case stays",
         R"({"role": "AXButton", "title": "OK", "children": [{"role": "AXStaticText", "value": "ok"}]})",
         " [1] Button \"OK\"\n  [2] StaticText = \"ok\""},
        {"blank static text is never contained",
         R"({"role": "AXButton", "title": "OK", "children": [{"role": "AXStaticText", "value": "  "}]})",
         " [1] Button \"OK\"\n  [2] StaticText = \"\""},
        {"long static text repeating its parent's value",
         R"({"role": "AXGroup", "value": ")" + longLabel + R"(", "children": [{"role": "AXStaticText", "value": ")" + longLabel + R"("}]})",
         " [1] Group = \"" + std::string(90, 'x') + "\u2026\""},
        {"value passes down as the parent label",
         R"({"role": "AXCell", "value": "Total 42", "children": [{"role": "AXStaticText", "value": "42"}]})",
         " [1] Cell = \"Total 42\""},
        {"empty leaf", R"({"role": "AXImage"})", ""},
        {"hidden-only actions make an empty leaf", R"({"role": "AXImage", "actions": ["AXScrollToVisible", "AXShowDefaultUI"]})", ""},
        {"help as the last label", R"({"role": "AXImage", "help": "Logo"})", " [1] Image \"Logo\""},
        {"description before help", R"({"role": "AXImage", "description": "Icon", "help": "Logo"})", " [1] Image \"Icon\""},
        {"role without the prefix", R"({"role": "Custom", "title": "X"})", " [1] Custom \"X\""},
        {"secure by subrole", R"({"role": "AXTextField", "subrole": "AXSecureTextField", "value": "pw"})",
         " [1] TextField = (hidden)"},
        {"long label clipped", R"({"role": "AXButton", "title": ")" + longLabel + R"("})",
         " [1] Button \"" + std::string(90, 'x') + "\u2026\""},
        {"line breaks and quotes in texts",
         R"({"role": "AXTextArea", "value": "a \"b\"\nc  ", "title": " \n "})", " [1] TextArea \"\" = \"a \"b\" c\""},
        {"custom action names", R"({"role": "AXRow", "title": "Mail", "actions": ["Name:Reply\nTarget:0x0", "AXPress"]})",
         " [1] Row \"Mail\" (Reply, Press)"},
        {"focused flag", R"({"id": "focus", "role": "AXTextField", "title": "F"})", " [1] TextField \"F\" focused"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = windowWith(c.children);
        window::WindowRegistry registry;
        auto tree = render(*d, registry);
        EXPECT_EQ(body(tree), c.expected);
        EXPECT_FALSE(tree.truncated);
        for (auto& [number, line] : tree.lines) EXPECT_EQ(line.front(), '[');
    }
}

TEST(FormatTree, ElementLimit) {
    struct Case {
        const char* name;
        std::string children;
        int64_t limit;
        size_t lines;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"more than the limit", buttons(60), 50, 50, true},
        {"exactly the limit", buttons(49), 50, 50, false},
        {"the rest would be left out anyway", buttons(49) + "," + buttons(3, "[3000, 3000, 10, 10]"), 50, 50, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = windowWith(c.children);
        window::WindowRegistry registry;
        auto tree = render(*d, registry, c.limit);
        EXPECT_EQ(tree.truncated, c.truncated);
        EXPECT_EQ(tree.order.size(), c.lines);
        EXPECT_EQ(tree.lines.size(), c.lines);
        EXPECT_EQ(tree.items.size(), c.lines);
        auto last = tree.text.substr(tree.text.rfind('\n') + 1);
        if (c.truncated)
            EXPECT_EQ(last, "\u2026 more elements not shown (limit 50); scroll or read a smaller part of the window");
        else
            EXPECT_EQ(last.front(), ' ');
    }
}

TEST(FormatTree, NoRoomShowsNothing) {
    auto d = windowWith(buttons(3));
    for (int64_t limit : {int64_t(0), int64_t(-5)}) {
        SCOPED_TRACE(limit);
        window::WindowRegistry registry;
        auto tree = render(*d, registry, limit);
        EXPECT_TRUE(tree.truncated);
        EXPECT_TRUE(tree.order.empty());
        EXPECT_EQ(tree.text, "\u2026 more elements not shown (limit " + std::to_string(limit) +
                                 "); scroll or read a smaller part of the window");
    }
}

TEST(FormatTree, DepthCutIsSilent) {
    std::string nested = R"({"role": "AXButton", "title": "leaf"})";
    for (int level = 44; level >= 1; --level)
        nested = R"({"role": "AXGroup", "title": "g)" + std::to_string(level) + R"(", "children": [)" + nested + "]}";
    auto d = windowWith(nested);
    window::WindowRegistry registry;
    auto tree = render(*d, registry);
    EXPECT_EQ(tree.order.size(), 41u);  // depths 0 through 40
    EXPECT_FALSE(tree.truncated);
    EXPECT_EQ(tree.items.back()["depth"], 40);
}

TEST(FormatTree, LongChainOfUnlabelledGroupsDoesNotExhaustTheStack) {
    auto d = windowWith("");
    auto node = d->findNode("w");
    for (int i = 0; i < 4000; ++i) {
        auto group = d->buildNode(platform::sim::Json{{"role", "AXGroup"}}, 1, node);
        node->children.push_back(group);
        node = group;
    }
    node->children.push_back(d->buildNode(platform::sim::Json{{"role", "AXButton"}, {"title", "Bottom"}}, 1, node));
    window::WindowRegistry registry;
    auto tree = render(*d, registry);
    EXPECT_EQ(body(tree), " [1] Button \"Bottom\"");
}

// An empty editing area is where a new document is typed: it is shown even
// without a label, a value or actions; other empty leaves are not.
TEST(FormatTree, AnEmptyTextFieldOrAreaIsShown) {
    auto d = windowWith(R"({"role": "AXTextArea", "value": "", "frame": [110, 110, 200, 100]},
      {"role": "AXTextField", "frame": [110, 220, 200, 20]},
      {"role": "AXStaticText", "value": "", "frame": [110, 250, 200, 20]},
      {"role": "AXImage", "frame": [110, 270, 20, 20]})");
    window::WindowRegistry registry;
    EXPECT_EQ(body(render(*d, registry)), " [1] TextArea\n [2] TextField");
}

// Applications list an element under two parents, and a broken one may list
// a container under itself or an ancestor: each element is shown once and
// the walk ends.
TEST(FormatTree, AnElementListedTwiceOrInALoopIsShownOnce) {
    auto d = windowWith(R"({"id": "g", "role": "AXGroup", "children": [
        {"id": "ok", "role": "AXButton", "title": "OK", "frame": [110, 110, 20, 20]}]},
      {"id": "h", "role": "AXGroup", "title": "Second", "frame": [110, 140, 20, 20]})");
    auto group = d->findNode("g"), window = d->findNode("w"), second = d->findNode("h"), ok = d->findNode("ok");
    group->children.push_back(group);   // itself
    group->children.push_back(window);  // its window
    second->children.push_back(ok);     // a second parent
    window::WindowRegistry registry;
    auto tree = render(*d, registry);
    EXPECT_EQ(body(tree), " [1] Button \"OK\"\n [2] Group \"Second\"");
    EXPECT_FALSE(tree.truncated);
    group->children.resize(1);  // no cycle of owners left behind
}

TEST(FormatTree, ItemMaps) {
    // "e" + combining acute is one character of two code points.
    std::string accented;
    for (int i = 0; i < 310; ++i) accented += "e\xCC\x81";
    auto d = windowWith(R"({"role": "AXTextField", "title": ")" + accented + R"(", "value": ")" + std::string(2500, 'v') +
                        R"(", "frame": [110.5, 99.5, 20.4, 0.5], "actions": ["AXConfirm"]},
                          {"role": "AXButton", "title": "NoFrame"})");
    window::WindowRegistry registry;
    auto tree = render(*d, registry);
    ASSERT_EQ(tree.items.size(), 3u);
    auto& field = tree.items[1];
    EXPECT_EQ(field["id"], 1);
    EXPECT_EQ(field["role"], "TextField");
    EXPECT_EQ(field["depth"], 1);
    EXPECT_EQ(field["actions"], Json::array({"Confirm"}));
    EXPECT_EQ(field["enabled"], true);
    EXPECT_EQ(field["focused"], false);
    EXPECT_EQ(field["label"].get<std::string>().size(), 300u * 3);
    EXPECT_EQ(field["value"].get<std::string>(), std::string(2000, 'v'));
    EXPECT_EQ(field["frame"], Json::array({11, -1, 20, 1}));  // halves away from zero
    EXPECT_FALSE(field.contains("secure"));
    EXPECT_FALSE(tree.items[2].contains("frame"));
    EXPECT_EQ(tree.items[0]["frame"], Json::array({0, 0, 400, 300}));
    EXPECT_EQ(tree.items[0]["label"], "Win");
}

TEST(FormatTree, RootIsAlwaysShownAndFramelessRootDisablesBounds) {
    auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"role": "AXWindow", "errors": {"AXRole": -25202, "AXPosition": -25204, "actions": -25204},
       "children": [{"role": "AXButton", "title": "Far", "frame": [9000, 9000, 10, 10]}]}]}]})");
    window::WindowRegistry registry;
    auto tree = window::formatTree(d->accessibility(), ax::windows(d->accessibility(), 1).at(0), 350, registry, true);
    EXPECT_EQ(tree.text, "[0] ?\n [1] Button \"Far\"");
    EXPECT_FALSE(tree.items[1].contains("frame"));
}

TEST(FormatTree, InvalidBytesFromTheApplicationComeOutAsUtf8) {
    auto d = windowWith(R"({"id": "bad", "role": "AXButton", "title": "x"})");
    d->findNode("bad")->attributes["AXTitle"] = platform::Value(std::string("Sa\xff\xfev\xc3"));
    d->findNode("bad")->attributes["AXValue"] = platform::Value(std::string("\xed\xa0\x80"));
    window::WindowRegistry registry;
    auto tree = render(*d, registry);
    EXPECT_NO_THROW((void)Json(tree.text).dump());
    EXPECT_NO_THROW((void)Json(tree.items).dump());
    EXPECT_NO_THROW((void)Json(tree.lines).dump());
    EXPECT_NE(body(tree).find("Sa\xEF\xBF\xBD"), std::string::npos);
}

TEST(FormatTree, NumbersAreStableAcrossReads) {
    auto d = windowWith(buttons(3));
    window::WindowRegistry registry;
    auto first = render(*d, registry);
    d->runEffects(platform::sim::Json::parse(R"([{"insert": {"parent": "w", "index": 0, "element": {"role": "AXButton", "title": "New"}}}])"),
                  d->findNode("w"));
    auto second = render(*d, registry);
    EXPECT_EQ(first.order, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(second.order, (std::vector<int64_t>{0, 4, 1, 2, 3}));
    EXPECT_EQ(second.lines.at(4), "[4] Button \"New\"");
    EXPECT_TRUE(registry.shownOrder.empty());
}
