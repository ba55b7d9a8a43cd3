// "open" on the real desktop: files handed to the application the user's
// settings name for their type, or to one named, and checked in the window
// manager's titles, outside the helper.
#include <cstdlib>
#include <fstream>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

bool titlesHold(const std::string& part) { return managedWindowTitles().find(part) != std::string::npos; }

TEST_F(Corpus, OpensFilesWithTheDefaultEditorThenWithTheRunningOne) {
    if (!installed("mousepad")) GTEST_SKIP() << "mousepad is not installed";
    // This test's own default for plain text, where the desktop keeps a user's choice.
    std::ofstream(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list")
        << "[Default Applications]\ntext/plain=org.xfce.mousepad.desktop\n";
    const std::string first = home_.path() + "/opened by default.txt", second = home_.path() + "/second one.txt";
    std::ofstream(first) << "first\n";
    std::ofstream(second) << "second\n";

    Json opened = helper->result("open", {{"target", first}});
    Pid pid = opened.is_object() ? opened.value("pid", 0) : 0;
    ASSERT_GT(pid, 0) << opened.dump();
    reap_.emplace_back(new TerminateAtEnd{pid});
    EXPECT_EQ(opened["bundleId"], "org.xfce.mousepad");
    EXPECT_TRUE(waitFor([&] { return titlesHold("opened by default.txt"); }, 20)) << managedWindowTitles();

    // A file URL, with the application named: the start hands the file over
    // to the instance that runs, which is the one answered.
    std::string url = "file://" + second;
    for (size_t at = url.find(' '); at != std::string::npos; at = url.find(' ', at)) url.replace(at, 1, "%20");
    Json again = helper->result("open", {{"target", url}, {"app", "Mousepad"}});
    EXPECT_EQ(again.value("pid", 0), pid) << again.dump();
    EXPECT_TRUE(waitFor([&] { return titlesHold("second one.txt"); }, 20)) << managedWindowTitles();

    struct Case {
        Json params;
        std::string message;
    };
    const std::vector<Case> refused = {
        {{{"target", "brivane-nothing-handles-this:x"}}, "no application handles 'brivane-nothing-handles-this:' links"},
        {{{"target", "--help"}},
         "'--help' is neither an absolute path (starting with /) nor a URL with a scheme (https://…, mailto:…)"},
        {{{"target", home_.path() + "/missing.txt"}}, "no file at '" + home_.path() + "/missing.txt'"},
        {{{"target", first}, {"app", "brivane-no-such-application"}},
         "no app named 'brivane-no-such-application' was found"},
        // Its command line takes no file: started, it would open nothing.
        {{{"target", first}, {"app", "org.xfce.mousepad-settings"}},
         "could not open '" + first + "': Text Editor Settings does not take files or links to open"},
    };
    for (auto& c : refused) EXPECT_EQ(helper->error("open", c.params), c.message) << c.params.dump();
}

// The handler lookup alone, without starting anything: a URL by its
// scheme, a file by its content when its name tells nothing.
TEST(OpenHandlers, LinksByTheirSchemeAndFilesByTheirContent) {
    REQUIRE_DESKTOP();
    auto& workspace = desktop()->workspace();
    if (installed("chromium") || installed("firefox-esr")) {
        auto browser = workspace.urlForApplicationToOpen("https://example.com/");
        ASSERT_TRUE(browser.has_value());
        EXPECT_TRUE(browser->ends_with("/chromium.desktop") || browser->ends_with("/firefox-esr.desktop")) << *browser;
    }
    EXPECT_FALSE(workspace.urlForApplicationToOpen("brivane-nothing-handles-this:x").has_value());
    if (installed("mousepad")) {
        Folder folder;
        const std::string plain = folder.path() + "/notes without a type";
        std::ofstream(plain) << "plain words, nothing more\n";
        auto editor = workspace.urlForApplicationToOpen(plain);
        EXPECT_TRUE(editor.has_value() && editor->ends_with(".desktop")) << editor.value_or("(none)");
        EXPECT_EQ(workspace.urlForApplicationToOpen("file://" + folder.path() + "/notes%20without%20a%20type"), editor);
    }
}

}  // namespace
}  // namespace brivane::linux_test
