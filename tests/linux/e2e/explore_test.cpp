// A bounded, seeded walk through each everyday application, as an agent
// explores one: read the window, press an element a line offers a press
// for, back out of what opened as a person would (escape, then the dialog's
// own close or cancel button). After every step the second observer reads
// the window through a fresh helper (see second_observer.h), and a step's
// "changed" is checked against what a fresh helper read before and after it.
// The walk never presses what would end the application, delete, print or
// send; each application's test is skipped when it is not installed.
#include <random>
#include <regex>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

struct Walk {
    const char* name;      // test name
    const char* program;   // what is installed
    const char* launched;  // what launch_app is given
    int steps;
    const char* avoided = nullptr;  // labels not pressed in this application, while a fault they show is open
};

class Explore : public Corpus, public ::testing::WithParamInterface<Walk> {
protected:
    // What a fresh helper reads of the window and its application's windows.
    ObservedRead freshRead(Pid pid) {
        CtlSession fresh;
        if (!fresh.started()) return {};
        return observe(fresh, pid, 0);
    }
    size_t windowCount(Pid pid) {
        Json apps = helper->result("list_apps");
        for (const auto& app : apps.is_array() ? apps : Json::array())
            if (app.value("pid", 0) == pid) return app.value("windows", Json::array()).size();
        return 0;
    }
    // Closes what the last step opened: escape, then a button that closes.
    void backOut(Pid pid, size_t windowsBefore) {
        if (windowCount(pid) <= windowsBefore) return;
        helper->call("press_key", {{"pid", pid}, {"key", "escape"}});
        if (windowCount(pid) <= windowsBefore) return;
        static const std::regex closes(R"(^(Cancel|Close|OK|_Cancel|_Close|No)$)", std::regex::icase);
        for (const auto& item : items(pid))
            if (std::regex_match(item.value("label", ""), closes) && item.value("enabled", true)) {
                helper->call("click", {{"pid", pid}, {"element", item.value("id", -1)}});
                break;
            }
    }
};

// Labels of what a walk must not press.
bool harmful(const std::string& label) {
    static const std::regex words(
        R"(quit|exit|close|delete|remove|trash|erase|clear|print|send|shut|log ?out|restart|reset|kill|terminate|format|save|overwrite|empty)",
        std::regex::icase);
    return std::regex_search(label, words);
}

std::vector<Walk> walks() {
    return {{"WidgetFactory", "gtk3-widget-factory", "gtk3-widget-factory", 12},
            {"Mousepad", "mousepad", "Mousepad", 8},
            {"Featherpad", "featherpad", "featherpad", 8},
            // Its shortcuts window at times reads a section named "_1" in a
            // long session and unnamed in a fresh one (docs/linux-backend.md).
            {"Calculator", "gnome-calculator", "gnome-calculator", 10, "Keyboard Shortcuts"},
            {"Thunar", "thunar", "thunar", 8}};
}

TEST_P(Explore, StepsReadAsAFreshHelperReadsAndSayTrueWhetherTheyChanged) {
    const Walk& walk = GetParam();
    if (!installed(walk.program)) GTEST_SKIP() << walk.program << " is not installed";
    Pid pid = launch(walk.launched);
    ASSERT_GT(pid, 0);
    closeTipOfTheDay(pid);
    std::mt19937 choose(20270104);
    std::string log;
    int unchangedButDiffered = 0;
    for (int step = 0; step < walk.steps; ++step) {
        ASSERT_EQ(kill(pid, 0), 0) << walk.name << " ended; the walk so far:\n" << log;
        std::vector<Json> pressable;
        for (const auto& item : items(pid)) {
            const auto actions = item.value("actions", Json::array());
            const std::string label = item.value("label", "");
            if (!item.value("enabled", true) || !item.contains("frame") || label.empty() || harmful(label)) continue;
            if (walk.avoided && label == walk.avoided) continue;
            if (std::find(actions.begin(), actions.end(), "Press") == actions.end()) continue;
            pressable.push_back(item);
        }
        if (pressable.empty()) break;
        const Json chosen = pressable[std::uniform_int_distribution<size_t>(0, pressable.size() - 1)(choose)];
        const size_t windowsBefore = windowCount(pid);
        const ObservedRead before = freshRead(pid);
        Json reply = helper->call("click", {{"pid", pid}, {"element", chosen["id"]}});
        log += "  " + std::to_string(step) + ": " + observedLine(chosen) + " → " + reply.dump() + "\n";
        if (reply.contains("result") && reply["result"].value("changed", true) == true &&
            reply["result"].contains("changed")) {
            // What changed must show to a reader that kept nothing.
            const ObservedRead after = freshRead(pid);
            EXPECT_FALSE(after == before) << walk.name << ": the click on " << observedLine(chosen)
                                          << " answered \"changed\": true, and a fresh helper reads the same before and after";
        } else if (reply.contains("result") && reply["result"].value("changed", true) == false) {
            // A window that goes on changing by itself may differ; one that
            // differs for good after an unchanged answer is counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const ObservedRead after = freshRead(pid);
            if (!(after == before)) {
                ++unchangedButDiffered;
                log += "     a fresh helper read a change:\n" + readDifference(before, after, 6);
            }
        }
        backOut(pid, windowsBefore);
    }
    EXPECT_EQ(unchangedButDiffered, 0) << walk.name << ": steps answered \"changed\": false while a fresh helper "
                                       << "read a change; the walk:\n" << log;
    std::cout << walk.name << " walk:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Explore,
                         ::testing::ValuesIn(walks()),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivane::linux_test
