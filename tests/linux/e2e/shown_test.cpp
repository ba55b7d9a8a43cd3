// A read lists what is on screen: the shown page of a notebook and not the
// others (and the page of one that shows no tabs), an expander's contents
// once it is opened, which tab is shown, and what a spin button shows.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

struct Step {
    const char* name;
    const char* click;  // the start of the line to click first, if any
    std::vector<const char*> listed, left;
};

class Shown : public Corpus {
protected:
    // Each step's lines are listed, and no line holds what it leaves out.
    void expectSteps(Pid pid, const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.click) {
                Json clicked = helper->result("click", {{"pid", pid}, {"element", number(pid, step.click)}});
                EXPECT_EQ(clicked["ok"], true) << clicked.dump();
            }
            std::string text;
            bool right = waitFor([&] {
                text = tree(pid);
                for (const char* start : step.listed)
                    if (!elementNumber(text, start)) return false;
                for (const char* part : step.left)
                    if (text.find(part) != std::string::npos) return false;
                return true;
            }, 5);
            EXPECT_TRUE(right) << text;
        }
    }
};

TEST_F(Shown, NotebookPagesExpandersAndRevealers) {
    RunningProgram* notebook = start("notebook");
    ASSERT_TRUE(notebook);
    expectSteps(notebook->pid(),
                {{"at first", nullptr,
                  {"RadioButton \"First\" = \"1\"", "RadioButton \"Second\" = \"0\"", "Button \"On the first page\"",
                   "CheckBox \"More options\" = \"0\"", "Button \"Below them\"",
                   // a range reads as the text it shows, not as its number (3.5)
                   "Incrementor \"Scale\" = \"3.50\""},
                  {"On the second page", "Inside the expander", "Inside the revealer"}},
                 {"the second tab chosen", "RadioButton \"Second\"",
                  {"RadioButton \"First\" = \"0\"", "RadioButton \"Second\" = \"1\"", "Button \"On the second page\""},
                  {"On the first page", "Inside the expander"}},
                 {"the expander opened", "CheckBox \"More options\"",
                  {"CheckBox \"More options\" = \"1\"", "Button \"Inside the expander\""},
                  {"On the first page", "Inside the revealer"}}});
}

// GTK 2 gives the tab of a notebook that shows no tabs no area; its page,
// the whole window of a chat program, shows.
TEST_F(Shown, APageOfANotebookWithoutTabs) {
    // GTK 2 loads its accessibility bridge as a module, as the helper's launcher asks.
    programs.push_back(std::make_unique<RunningProgram>(
        std::vector<std::string>{"env", "GTK_MODULES=gail:atk-bridge", testApp("tabless")}));
    RunningProgram* tabless = programs.back().get();
    ASSERT_TRUE(tabless->firstWindow()) << "no window";
    expectSteps(tabless->pid(),
                {{"the only page", nullptr, {"Button \"On the only page\"", "TextField = \"typed here\""}, {}}});
    // The table below reads row by row, though GTK 2 lists it last attached first.
    const std::string text = tree(tabless->pid());
    EXPECT_EQ(outOfOrder(text, {"StaticText = \"Nick name\"", "TextField", "StaticText = \"Real name\"", "TextField"}),
              std::nullopt)
        << text;
}

// GTK 3 announces a window's title bar where it does not list it, and reuses
// objects for other places in the tree: libatspi held the bar last, and its
// window buttons' box where the page below now is. A helper started after
// the window put the bar last and missed the buttons, or, on another page of
// the notebook, read the bar alone (5 elements of 109). What libatspi holds
// is checked list by list.
TEST_F(Shown, AHeaderBarReadsFirstAndAPageChosenBeforeTheHelperStartedReadsWhole) {
    if (!installed("gtk3-widget-factory")) GTEST_SKIP() << "gtk3-widget-factory is not installed";
    programs.push_back(std::make_unique<RunningProgram>(std::vector<std::string>{"gtk3-widget-factory"}));
    ASSERT_TRUE(programs.back()->firstWindow()) << "no window";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // as the window settles
    std::string text;
    EXPECT_TRUE(waitFor([&] {
        text = tree(programs.back()->pid());
        return !outOfOrder(text, {"RadioButton \"Page 1\"", "CheckBox \"Menu\"", "Button \"Minimize\"",
                                  "Button \"Close\"", "PopUpButton"});
    }, 5)) << text;
    EXPECT_EQ(helper->result("click", {{"pid", programs.back()->pid()}, {"element", number(programs.back()->pid(),
                                                                                              "RadioButton \"Page 3\"")}})["ok"],
              true);
    CtlSession fresh;
    ASSERT_TRUE(fresh.started());
    std::string page;
    EXPECT_TRUE(waitFor([&] {
        page = fresh.result("get_window_state", {{"pid", programs.back()->pid()}}).value("tree", "");
        return elementNumber(page, "Cell \"Name\"").has_value();
    }, 5)) << page;
}

// A preferences dialog of notebook pages, each holding frames of settings.
TEST_F(Shown, TerminalPreferencesShowOnePage) {
    if (!installed("xfce4-terminal")) GTEST_SKIP() << "xfce4-terminal is not installed";
    programs.push_back(std::make_unique<RunningProgram>(
        std::vector<std::string>{"xfce4-terminal", "--disable-server", "--preferences"}));
    ASSERT_TRUE(programs.back()->firstWindow()) << "no preferences window";
    expectSteps(programs.back()->pid(),
                {{"the general page", nullptr,
                  {"RadioButton \"General\" = \"1\"", "CheckBox \"Run command as login shell\""},
                  {"Keep window open when it loses focus", "Allow bold text"}},
                 {"the appearance page", "RadioButton \"Appearance\"",
                  {"RadioButton \"Appearance\" = \"1\"", "CheckBox \"Allow bold text\""},
                  {"Run command as login shell", "Keep window open when it loses focus"}}});
}

}  // namespace
}  // namespace brivane::linux_test
