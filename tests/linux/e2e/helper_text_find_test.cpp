// Finding, waiting for and reading the text of real GTK 3 elements through
// the real helper, and the clipboard a real application set.
#include "desktop_helper.h"

namespace brivane::linux_test {
namespace {

// Gives each test a freshly started form and its pid, plus a lookup that turns a query into an
// element number.
class DesktopHelperTextAndFind : public DesktopHelperTest {
protected:
    void SetUp() override {
        DesktopHelperTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before a program is started.
        if (IsSkipped() || HasFatalFailure()) return;
        RunningProgram* form = start("form");
        ASSERT_TRUE(form);
        pid = form->pid();
    }
    // The one element a query finds, numbered for the first window.
    int64_t only(Json query) {
        // The query is taken by value, so adding these keys leaves the caller's object alone.
        query["pid"] = pid;
        query["window"] = 0;
        Json found = helper->result("find_elements", query);
        EXPECT_EQ(found.value("count", 0), 1) << query.dump() << " found " << found.dump();
        // -1 stands for no match or several. ASSERT macros cannot be used in a function that
        // returns a value, so callers check for a number of at least 0 before using it.
        return found.value("count", 0) == 1 ? found["matches"][0]["element"].get<int64_t>() : -1;
    }

    Pid pid = 0;
};

TEST_F(DesktopHelperTextAndFind, FindClickWaitAndRead) {
    const int64_t name = only({{"role", "TextField"}, {"text", "name"}});
    // "GREET" finds the button labelled "Greet", so the search ignores case.
    const int64_t greet = only({{"role", "Button"}, {"text", "GREET"}});
    ASSERT_GE(name, 0);
    ASSERT_GE(greet, 0);
    helper->result("set_value", {{"pid", pid}, {"element", name}, {"value", "Ada Lovelace"}});
    // Offset 4 skips "Ada " and leaves the 8 characters of "Lovelace", while "total" still counts
    // the whole text: 4 + 8 = 12.
    Json text = helper->result("get_text", {{"pid", pid}, {"element", name}, {"offset", 4}});
    EXPECT_EQ(text.value("text", ""), "Lovelace") << text.dump();
    EXPECT_EQ(text.value("total", 0), 12) << text.dump();

    helper->result("click", {{"pid", pid}, {"element", greet}});
    // The greeting may appear after the click has returned. The query is lower case and only the
    // start of the label, yet must match "Hello, Ada Lovelace".
    Json waited = helper->result("wait_for", {{"pid", pid}, {"role", "StaticText"}, {"text", "hello, ada"}, {"timeout", 10}});
    ASSERT_EQ(waited.value("count", 0), 1) << waited.dump();
    EXPECT_NE(waited["matches"][0]["line"].get<std::string>().find("Hello, Ada Lovelace"), std::string::npos);

    const int64_t password = only({{"role", "TextField"}, {"text", "password"}});
    EXPECT_EQ(helper->error("get_text", {{"pid", pid}, {"element", password}}),
              "element " + std::to_string(password) + " is a secure field; its text is not read");
}

TEST_F(DesktopHelperTextAndFind, ClipboardTextOnly) {
    const int64_t copy = only({{"role", "Button"}, {"text", "copy"}});
    ASSERT_GE(copy, 0);
    helper->result("click", {{"pid", pid}, {"element", copy}});
    // Declared outside the lambda so that the last reply polled serves both the failure message
    // and the checks after it.
    Json clipboard;
    EXPECT_TRUE(waitFor(
        [&] {
            clipboard = helper->result("get_clipboard", Json::object());
            return clipboard.value("text", "") == "copied by the form";
        },
        5))
        << clipboard.dump();
    // "copied by the form" has 18 characters, spaces included.
    EXPECT_EQ(clipboard.value("length", 0), 18);
    // The fallback is true, so a reply without the key fails too.
    EXPECT_EQ(clipboard.value("truncated", true), false);
}

}  // namespace
}  // namespace brivane::linux_test
