// Web pages in the browsers people use, driven through the real helper and
// client: launched by "launch_app", navigated through the address bar, a
// form read with its labels, filled in (text, a select box, a check box, a
// text area) and sent, a link followed to the next page, a dense page read
// whole, a part of a page replaced between reads, and a slow page waited for. Pages come from a small server on this machine; each browser's
// test is skipped when it is not installed.
#include <regex>

#include "corpus.h"
#include "page_server.h"

namespace brivane::linux_test {
namespace {

class Web : public Corpus {
protected:
    // The number of the browser's address field in a fresh read.
    std::optional<int64_t> addressField(Pid pid) {
        static const std::regex field(R"(\[(\d+)\] (TextField|PopUpButton|ComboBox) "[^"\n]*[Aa]ddress[^"\n]*")");
        std::smatch match;
        std::string text = tree(pid);
        if (!std::regex_search(text, match, field)) return std::nullopt;
        return std::stoll(match[1]);
    }
    // Types an address into the address field and presses Return; the press's reply.
    Json go(Pid pid, const std::string& url) {
        std::optional<int64_t> address;
        if (!waitFor([&] { return (address = addressField(pid)).has_value(); }, 10)) {
            ADD_FAILURE() << "no address field in\n" << tree(pid);
            return Json();
        }
        // A browser that has just started may keep the focus on its first page
        // (Firefox's welcome page) while the address field asks for it: the
        // helper then types nothing and says to click the field first, which
        // is what an agent does next.
        Json typed;
        waitFor([&] {
            typed = helper->call("set_value", {{"pid", pid}, {"element", *address}, {"value", url}});
            if (typed.contains("result")) return true;
            helper->call("click", {{"pid", pid}, {"element", *address}});
            return false;
        }, 10);
        EXPECT_TRUE(typed.contains("result")) << typed.dump();
        return helper->result("press_key", {{"pid", pid}, {"key", "return"}});
    }
    void fillsAFormFollowsALinkAndWaitsForASlowPage(const std::string& browser) {
        PageServer server;
        ASSERT_TRUE(server.running());
        Pid pid = launch(browser);
        ASSERT_GT(pid, 0);

        // The form reads in few lines, every field with its label and value.
        go(pid, server.url("form.html"));
        ASSERT_GE(await(pid, "Heading \"Order form\""), 0);
        std::string read = tree(pid);
        EXPECT_LT(std::count(read.begin(), read.end(), '\n') + 1, 100) << read;
        for (const char* start : {"TextField \"Name\"", "PopUpButton \"Colour\" = \"Red\"", "CheckBox \"Gift wrap\" = \"0\"",
                                  "TextField \"Notes\"", "Button \"Send order\"", "Link \"Read the terms\"",
                                  // fields laid out in a table, each named by the cell beside its own
                                  "TextField \"Floor\"", "TextField \"Door code\""})
            EXPECT_TRUE(elementNumber(read, start)) << start << " in\n" << read;
        EXPECT_EQ(read.find("\uFFFC"), std::string::npos) << read;
        EXPECT_EQ(read.find("WebArea \"Problem loading"), std::string::npos) << "a background tab's page:\n" << read;

        auto number = [&](const std::string& start) { return elementNumber(read, start).value_or(-1); };
        auto act = [&](const std::string& method, Json params) {
            params["pid"] = pid;
            Json reply = helper->result(method, params);
            EXPECT_EQ(reply.value("ok", false), true) << method << " " << params.dump() << ": " << reply.dump();
        };
        act("set_value", {{"element", number("TextField \"Name\"")}, {"value", "Zo\u00eb"}});
        act("set_value", {{"element", number("PopUpButton \"Colour\"")}, {"value", "Blue"}});
        act("click", {{"element", number("CheckBox \"Gift wrap\"")}});
        act("set_value", {{"element", number("TextField \"Notes\"")}, {"value", "Ring twice \u00e9 \U0001F600"}});
        act("set_value", {{"element", number("TextField \"Floor\"")}, {"value", "3"}});
        std::string filled = tree(pid);
        for (const char* start : {"TextField \"Name\" = \"Zo\u00eb\"", "PopUpButton \"Colour\" = \"Blue\"",
                                  "CheckBox \"Gift wrap\" = \"1\"", "TextField \"Notes\" = \"Ring twice \u00e9 \U0001F600\"",
                                  "TextField \"Floor\" = \"3\"", "TextField \"Door code\" ("})
            EXPECT_TRUE(elementNumber(filled, start)) << start << " in\n" << filled;

        // Sent: the next page's text is in the change report.
        act("click", {{"element", number("Button \"Send order\"")}});
        const std::string summary = "Name: Zo\u00eb; colour: blue; gift: yes; notes: Ring twice \u00e9 \U0001F600";
        std::string report;
        EXPECT_TRUE(waitFor([&] {
            report = helper->result("get_window_state", {{"pid", pid}, {"diff", true}}).value("tree", "");
            return report.find(summary) != std::string::npos;
        }, 10)) << report;

        // A link leads to a page whose document replaces the form's.
        go(pid, server.url("form.html"));
        int64_t link = await(pid, "Link \"Read the terms\"");
        ASSERT_GE(link, 0);
        act("click", {{"element", link}});
        EXPECT_GE(await(pid, "Heading \"Terms of sale\""), 0);

        // A dense page (40 links, a table of 25 rows): what the window shows of it
        // reads within the default limit.
        go(pid, server.url("dense.html"));
        ASSERT_GE(await(pid, "Heading \"Catalogue\""), 0);
        Json dense = helper->result("get_window_state", {{"pid", pid}});
        EXPECT_EQ(dense.value("truncated", true), false) << dense.value("elements", 0) << " elements";
        EXPECT_TRUE(elementNumber(dense.value("tree", ""), "Link \"Section 1\"")) << dense.value("tree", "");

        // A part of the page replaced between two reads: the read after it
        // shows what is there now, none of what was (the reads before asked
        // the old part's elements, and the next read asks them again ahead).
        go(pid, server.url("changes.html"));
        ASSERT_GE(await(pid, "Link \"Old nested\""), 0);
        for (int again = 0; again < 2; ++again) tree(pid);
        int64_t swap = await(pid, "Button \"Swap the list\"");
        ASSERT_GE(swap, 0);
        act("click", {{"element", swap}});
        EXPECT_GE(await(pid, "Link \"New only\""), 0);
        for (int again = 0; again < 2; ++again) {
            std::string changed = tree(pid);
            EXPECT_TRUE(elementNumber(changed, "Link \"New only\"")) << changed;
            EXPECT_EQ(changed.find("Old "), std::string::npos) << changed;
        }

        // A page that goes on loading keeps the settle waiting as for a busy page.
        Json pressed = go(pid, server.url("slow.html"));
        EXPECT_GE(pressed.value("settled_ms", 0), 820) << pressed.dump();
        EXPECT_GE(await(pid, "Heading \"Loaded at last\""), 0);
    }
};

TEST_F(Web, ChromiumFillsAFormFollowsALinkAndWaitsForASlowPage) {
    if (!installed("chromium")) GTEST_SKIP() << "chromium is not installed";
    fillsAFormFollowsALinkAndWaitsForASlowPage("chromium");
}

TEST_F(Web, FirefoxFillsAFormFollowsALinkAndWaitsForASlowPage) {
    if (!installed("firefox-esr")) GTEST_SKIP() << "firefox-esr is not installed";
    fillsAFormFollowsALinkAndWaitsForASlowPage("firefox-esr");
}

// Gecko builds a submenu's items only when it opens, and marks its menus
// shown whether open or not: every item that opens one says so, and a
// submenu two levels down is listed and chosen.
TEST_F(Web, FirefoxSubmenusAreListedAndChosen) {
    if (!installed("firefox-esr")) GTEST_SKIP() << "firefox-esr is not installed";
    Pid pid = launch("firefox-esr");
    ASSERT_GT(pid, 0);
    auto titles = [](const Json& items, bool submenus) {
        std::vector<std::string> out;
        for (const auto& item : items.is_array() ? items : Json::array())
            if (!submenus || item.value("submenu", false)) out.push_back(item.value("title", ""));
        return out;
    };
    Json bar;
    ASSERT_TRUE(waitFor([&] { return !titles(bar = helper->result("menu_items", {{"pid", pid}}), true).empty(); }, 20))
        << bar.dump();
    EXPECT_EQ(titles(bar, true), titles(bar, false)) << "every menu of the bar opens a submenu: " << bar.dump();
    Json view = helper->result("menu_items", {{"pid", pid}, {"path", {"View"}}});
    EXPECT_NE(std::find(titles(view, true).begin(), titles(view, true).end(), "Zoom"), titles(view, true).end())
        << view.dump();
    Json zoom = helper->result("menu_items", {{"pid", pid}, {"path", {"View", "Zoom"}}});
    auto zoomTitles = titles(zoom, false);
    EXPECT_NE(std::find(zoomTitles.begin(), zoomTitles.end(), "Zoom In"), zoomTitles.end()) << zoom.dump();
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"View", "Zoom", "Zoom In"}}}).value("ok", false), true);
}

}  // namespace
}  // namespace brivane::linux_test
