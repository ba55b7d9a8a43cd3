// What the real helper answers when the desktop changes under the agent:
// elements rebuilt or gone, a window closed, a program that quit or stopped
// answering. Each time a clear error (or a recovered target), and the next
// request is served.
#include <signal.h>

#include <cstdio>
#include <sstream>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

using DesktopHelperFaults = DesktopHelperTest;

TEST_F(DesktopHelperFaults, ElementNumbersOfRebuiltAndVanishedControls) {
    RunningProgram* program = start("rebuild");
    ASSERT_TRUE(program);
    Pid pid = program->pid();
    std::string text = tree(pid);
    auto rebuild = elementNumber(text, "Button \"Rebuild\"");
    auto vanish = elementNumber(text, "Button \"Vanish\"");
    ASSERT_TRUE(rebuild && vanish) << text;

    // Every press replaces the button; its old number finds the look-alike and keeps naming it.
    for (int presses = 1; presses <= 3; ++presses) {
        SCOPED_TRACE(presses);
        Json clicked = helper->result("click", {{"pid", pid}, {"element", *rebuild}});
        EXPECT_EQ(clicked["via"], "accessibility") << clicked.dump();
        EXPECT_TRUE(shows(pid, "StaticText", "Pressed " + std::to_string(presses) + " times"));
    }

    // A control replaced by something else cannot be recovered: a clear answer, then service as usual.
    helper->result("click", {{"pid", pid}, {"element", *vanish}});
    ASSERT_TRUE(shows(pid, "StaticText", "Vanished"));
    struct Case {
        const char* method;
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"click", {{"element", *vanish}}, "element " + std::to_string(*vanish) + " (Button \"Vanish\") is gone; read the window again"},
        {"perform_action", {{"element", *vanish}, {"action", "press"}},
         "element " + std::to_string(*vanish) + " (Button \"Vanish\") is gone; read the window again"},
        {"click", {{"element", 999}}, "element 999 is not known; read the window (computer_state), then use its element numbers"},
        {"set_value", {{"element", -4}, {"value", "x"}},
         "element -4 is not known; read the window (computer_state), then use its element numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        Json params = c.params;
        params["pid"] = pid;
        EXPECT_EQ(helper->error(c.method, params), c.message);
        EXPECT_EQ(helper->result("status")["accessibility"], true) << "the next request is served";
    }
    std::string after = tree(pid);
    EXPECT_TRUE(elementNumber(after, "StaticText = \"Vanished\"")) << after;
    EXPECT_FALSE(elementNumber(after, "Button \"Vanish\"")) << after;
}

TEST_F(DesktopHelperFaults, TheWindowClosesButTheProgramRuns) {
    RunningProgram* program = start("rebuild");
    ASSERT_TRUE(program);
    Pid pid = program->pid();
    std::string text = tree(pid);
    auto closeButton = elementNumber(text, "Button \"Close\"");
    auto rebuild = elementNumber(text, "Button \"Rebuild\"");
    ASSERT_TRUE(closeButton && rebuild) << text;
    helper->result("click", {{"pid", pid}, {"element", *closeButton}});
    ASSERT_TRUE(waitFor([&] { return ax::windows(desktop()->accessibility(), pid).empty(); }, 5));

    for (const auto& [method, params] : std::vector<std::pair<std::string, Json>>{
             {"get_window_state", Json::object()},
             {"click", {{"element", *rebuild}}},
             {"scroll", Json::object()},
             {"activate", Json::object()}}) {
        SCOPED_TRACE(method);
        Json withPid = params;
        withPid["pid"] = pid;
        EXPECT_EQ(helper->error(method, withPid), "the app has no open windows");
    }
    // Keys still reach a program without windows; the wait is fixed.
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"key", "escape"}, {"settle", false}}),
              Json({{"ok", true}, {"settled_ms", 300}}));
    // Without a window it is no longer a regular application.
    Json apps = helper->result("list_apps");
    for (const auto& app : apps) EXPECT_NE(app.value("pid", 0), pid) << app.dump();
}

// A program drawn with Xlib alone is on no accessibility bus and names no
// _NET_WM_PID: the X server tells its window's process, and the helper
// lists it by that window, which reads as a window with nothing inside,
// says why, shows in a screenshot and takes a click at a window point; an
// action whose effect no read can see answers without "changed".
TEST_F(DesktopHelperFaults, AProgramWithoutAccessibilityIsReachedThroughItsWindow) {
    RunningProgram bare({testApp("bare")});
    ASSERT_GT(bare.pid(), 0);
    Json state;
    EXPECT_TRUE(waitFor([&] { return (state = helper->call("get_window_state", {{"pid", bare.pid()}, {"screenshot", true}})).contains("result"); }, 10))
        << state.dump();
    Json read = state.value("result", Json::object());
    EXPECT_EQ(read.value("tree", ""), "[0] Window \"Bare Xlib window\" focused (Raise)");
    EXPECT_NE(read.value("notice", "").find("exposes nothing to accessibility"), std::string::npos) << read.dump().substr(0, 300);
    EXPECT_TRUE(read.contains("screenshot"));
    EXPECT_EQ(read.value("size", Json::array()).size(), 2u);

    bool listed = false;
    for (const auto& app : helper->result("list_apps"))
        if (app.value("pid", 0) == bare.pid())
            listed = app["windows"].size() == 1 && app["windows"][0].value("title", "") == "Bare Xlib window";
    EXPECT_TRUE(listed);

    Json clicked = helper->result("click", {{"pid", bare.pid()}, {"x", 100}, {"y", 80}});
    EXPECT_EQ(clicked.value("via", ""), "pointer") << clicked.dump();
    EXPECT_FALSE(clicked.contains("changed")) << clicked.dump();
    EXPECT_EQ(helper->error("click", {{"pid", bare.pid()}, {"element", 1}}),
              "element 1 is not known; read the window (computer_state), then use its element numbers");
}

TEST_F(DesktopHelperFaults, TheProgramQuitsBetweenRequests) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    auto greet = number(pid, "Button \"Greet\"");
    form->stop();

    struct Case {
        const char* method;
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"get_window_state", Json::object(), "the app has no open windows"},
        {"click", {{"element", greet}}, "the app has no open windows"},
        {"type_text", {{"text", "x"}}, "the app has no open windows"},
        {"menu_items", Json::object(), "the app has no menu bar"},
        {"menu", {{"path", {"File", "Save"}}}, "the app has no menu bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Json params = c.params;
        params["pid"] = pid;
        EXPECT_EQ(helper->error(c.method, params), c.message);
    }
    // A key for a process that no longer exists is refused like one for a window-less program.
    EXPECT_EQ(helper->error("press_key", {{"pid", pid}, {"key", "escape"}}), "the app has no open windows");

    // The helper goes on serving another program.
    RunningProgram* other = start("form", {"Second Form"});
    ASSERT_TRUE(other);
    Json state = helper->result("get_window_state", {{"pid", other->pid()}});
    EXPECT_EQ(state["title"], "Second Form");
}

// A stopped program is named as not responding, in this session and in a
// fresh one: never a window of one unknown element, never "no open windows",
// and no action on it answers ok. The list keeps it, with the windows it
// last listed.
TEST_F(DesktopHelperFaults, AProgramThatStopsAnsweringIsNamedAsNotResponding) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    std::string before = tree(pid);
    auto listed = [&](CtlSession& session) {
        Json apps = session.result("list_apps");
        for (const auto& app : apps.is_array() ? apps : Json::array())
            if (app.value("pid", 0) == pid) return app;
        return Json();
    };
    const Json windowsBefore = listed(*helper)["windows"];

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const std::string notResponding = "the app is not responding; try again in a moment";
    struct Case {
        const char* method;
        Json params;
    };
    const std::vector<Case> cases = {
        {"get_window_state", Json::object()},
        {"get_window_state", {{"diff", true}}},
        {"menu_items", Json::object()},
        {"press_key", {{"key", "escape"}}},
        {"click", {{"element", *elementNumber(before, "Button \"Copy\"")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
        Json params = c.params;
        params["pid"] = pid;
        Json reply = helper->call(c.method, params, std::chrono::seconds(100));
        EXPECT_EQ(reply.value("error", Json::object()).value("message", ""), notResponding) << reply.dump();
    }
    Json app = listed(*helper);
    EXPECT_EQ(app["responding"], false) << app.dump();
    EXPECT_EQ(app["windows"], windowsBefore);
    {
        CtlSession fresh;
        ASSERT_TRUE(fresh.started());
        EXPECT_EQ(listed(fresh)["responding"], false);
        Json reply = fresh.call("get_window_state", {{"pid", pid}}, std::chrono::seconds(100));
        EXPECT_EQ(reply.value("error", Json::object()).value("message", ""), notResponding) << reply.dump();
    }
    EXPECT_EQ(helper->result("status")["accessibility"], true);
    kill(pid, SIGCONT);

    // Once it answers again (the helper leaves it alone for a moment first),
    // its window reads whole, with the same numbers.
    Json last;
    EXPECT_TRUE(waitFor([&] {
        last = helper->call("get_window_state", {{"pid", pid}});
        return last.contains("result") && last["result"].value("tree", "") == before;
    }, 15)) << last.dump();
}

// What a shell command prints.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// A session bus of the test's own with its own accessibility bus, so that
// losing it leaves the desktop's alone. Programs spawned while it lives
// join it. The bus launcher names its socket after the display, in the
// runtime folder, so it gets a runtime folder of its own; it also names its
// bus on the X root window (AT_SPI_BUS), which programs read first, so the
// desktop's name is put back at the end.
class PrivateAccessibilityBus {
public:
    PrivateAccessibilityBus() {
        if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        std::string named = shell("xprop -root -notype AT_SPI_BUS 2>/dev/null");
        if (auto open = named.find('"'), close = named.rfind('"'); open != std::string::npos && close > open)
            rootBus_ = named.substr(open + 1, close - open - 1);
        std::istringstream printed(shell("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
        std::getline(printed, address_);
        printed >> daemon_;
        if (address_.empty() || daemon_ <= 0) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        if (const char* old = getenv("XDG_RUNTIME_DIR")) savedRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        const char* path = access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0 ? "/usr/libexec/at-spi-bus-launcher"
                                                                                  : "/usr/lib/at-spi2-core/at-spi-bus-launcher";
        launcher_ = std::make_unique<RunningProgram>(std::vector<std::string>{path, "--launch-immediately"});
        ready_ = waitFor([] {
            return shell("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress "
                         "2>/dev/null").find("unix:") != std::string::npos;
        }, 10);
        shell("dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
              "string:org.a11y.Status string:IsEnabled variant:boolean:true 2>/dev/null");
    }
    ~PrivateAccessibilityBus() {
        lose();
        if (daemon_ > 0) kill(daemon_, SIGTERM);
        if (saved_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        if (savedRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        if (rootBus_) shell("xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS '" + *rootBus_ + "'");
        else shell("xprop -root -remove AT_SPI_BUS");
    }
    bool ready() const { return ready_; }
    // Stops the launcher and the bus it runs.
    void lose() {
        if (!launcher_ || launcher_->pid() <= 0) return;
        shell("pkill -TERM -P " + std::to_string(launcher_->pid()));
        launcher_->stop();
    }

private:
    std::optional<std::string> saved_, savedRuntime_, rootBus_;
    Folder runtime_;
    std::string address_;
    pid_t daemon_ = 0;
    std::unique_ptr<RunningProgram> launcher_;
    bool ready_ = false;
};

// A lost accessibility bus is noticed and said: "status" stops claiming
// accessibility and says why, and requests fail with that sentence instead
// of an empty desktop.
TEST(DesktopHelperBusLoss, ALostAccessibilityBusIsSaidInStatusAndReplies) {
    REQUIRE_DESKTOP();
    PrivateAccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    RunningProgram form({testApp("form")});
    CtlSession helper;
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(waitFor([&] { return helper.result("list_apps").dump().find("Brivane Form") != std::string::npos; }, 15))
        << helper.result("list_apps").dump();
    EXPECT_EQ(helper.result("status")["accessibility"], true);

    bus.lose();
    Json status;
    EXPECT_TRUE(waitFor([&] { return (status = helper.result("status"))["accessibility"] == false; }, 10)) << status.dump();
    const std::string problem = status.value("accessibilityProblem", "");
    EXPECT_NE(problem.find("accessibility bus has gone away"), std::string::npos) << status.dump();
    EXPECT_EQ(helper.error("list_apps"), problem);
    EXPECT_EQ(helper.error("get_window_state", {{"pid", form.pid()}}), problem);
}

}  // namespace
}  // namespace brivane::linux_test
