// The fixture of the end-to-end tests on the real desktop: one helper per
// test (through brivane-ctl) and the test programs it acts on.
#pragma once

#include <memory>

#include "ctl_session.h"
#include "desktop.h"
#include "second_observer.h"

namespace brivane::linux_test {

class DesktopHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DESKTOP();
        helper = std::make_unique<CtlSession>();
        ASSERT_TRUE(helper->started()) << "could not start " << ctlPath();
        observer.attach(*helper);
    }
    // Before the test's programs end: the windows acted on read alike by a fresh helper.
    void TearDown() override { observer.checkAll(); }

    // Starts a test program (tests/linux/apps) and waits until its window is
    // on the accessibility bus; null, with a failure, when it never shows.
    RunningProgram* start(const std::string& name, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), testApp(name));
        programs.push_back(std::make_unique<RunningProgram>(arguments));
        if (!programs.back()->firstWindow()) {
            ADD_FAILURE() << name << " did not show a window on the accessibility bus";
            return nullptr;
        }
        return programs.back().get();
    }

    // A full text read of the window; the read becomes its last shown state.
    std::string tree(Pid pid, Json params = Json::object()) {
        params["pid"] = pid;
        Json result = helper->result("get_window_state", params);
        return result.is_object() ? result.value("tree", "") : "";
    }

    // The number of an element, from a fresh text read.
    int64_t number(Pid pid, const std::string& start) {
        std::string text = tree(pid);
        auto found = elementNumber(text, start);
        if (!found) ADD_FAILURE() << "no line starts with " << start << " in\n" << text;
        return found.value_or(-1);
    }

    // The item maps of a structured read, which leaves the last shown state alone.
    Json items(Pid pid) {
        Json result = helper->result("get_window_state", {{"pid", pid}, {"structured", true}});
        return result.is_object() ? result.value("items", Json::array()) : Json::array();
    }

    // Polls structured reads until an element of this role shows this value.
    bool shows(Pid pid, const std::string& role, const std::string& value, double seconds = 5) {
        return waitFor(
            [&] {
                for (const auto& item : items(pid))
                    if (item.value("role", "") == role && item.value("value", "") == value) return true;
                return false;
            },
            seconds);
    }

    // The value of the element with this role and label, from a structured read.
    std::optional<std::string> valueOf(Pid pid, const std::string& role, const std::string& label) {
        auto item = findItem(items(pid), role, label);
        if (!item || !item->contains("value")) return std::nullopt;
        return (*item)["value"].get<std::string>();
    }

    std::unique_ptr<CtlSession> helper;
    SecondObserver observer;
    std::vector<std::unique_ptr<RunningProgram>> programs;
};

}  // namespace brivane::linux_test
