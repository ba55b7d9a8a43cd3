// The real helper on the real desktop, through brivane-ctl: its status,
// listing and launching applications, and bringing them to the front.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "corpus.h"
#include "platform/helper_identity.h"

namespace brivane::linux_test {
namespace {

using DesktopHelperApps = DesktopHelperTest;

// The summary of one process in a list_apps answer, or null.
Json listed(CtlSession& helper, Pid pid) {
    Json apps = helper.result("list_apps");
    if (apps.is_array())
        for (const auto& app : apps)
            if (app.value("pid", 0) == pid) return app;
    return nullptr;
}

bool isActive(CtlSession& helper, Pid pid) {
    Json app = listed(helper, pid);
    return app.is_object() && app.value("active", false);
}

TEST_F(DesktopHelperApps, StatusAndPermissions) {
    Json status = helper->result("status");
    EXPECT_EQ(status["version"], helperVersion);
    EXPECT_EQ(status["bundle"], helperIdentifier);
    EXPECT_EQ(status["accessibility"], true);
    EXPECT_EQ(status["screenRecording"], true);
    ASSERT_TRUE(status["pid"].is_number_integer());
    Pid helperPid = status["pid"].get<Pid>();
    EXPECT_GT(helperPid, 0);
    EXPECT_EQ(kill(helperPid, 0), 0) << "the reported process id is a running process";

    // No permission exists on this desktop to ask for: every form answers both granted.
    for (const Json& params : {Json::object(), Json{{"accessibility", false}, {"screen", false}},
                               Json{{"accessibility", "yes"}}}) {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(helper->result("request_permissions", params),
                  Json({{"accessibility", true}, {"screenRecording", true}}));
    }
    // The helper is a background program: it never lists itself.
    EXPECT_TRUE(listed(*helper, helperPid).is_null());
}

TEST_F(DesktopHelperApps, ListsTheRunningProgramWithItsWindow) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Json app = listed(*helper, form->pid());
    ASSERT_TRUE(app.is_object()) << "the form's process is not listed";
    EXPECT_EQ(app["name"], "brivane-test-form");
    EXPECT_EQ(app["bundleId"], "") << "no desktop entry names the test program";
    ASSERT_EQ(app["windows"].size(), 1u) << app.dump();
    const Json& window = app["windows"][0];
    EXPECT_EQ(window["window"], 0);
    EXPECT_EQ(window["title"], "Brivane Form");
    ASSERT_TRUE(window.contains("size")) << window.dump();
    EXPECT_GE(window["size"][0].get<int>(), 300);
    EXPECT_GE(window["size"][1].get<int>(), 200);
    EXPECT_FALSE(window.contains("minimized"));
    // The window read reports the same size.
    Json state = helper->result("get_window_state", {{"pid", form->pid()}, {"tree", false}});
    EXPECT_EQ(state["size"], window["size"]);

    // A program that has quit is no longer listed.
    Pid pid = form->pid();
    form->stop();
    EXPECT_TRUE(waitFor([&] { return listed(*helper, pid).is_null(); }, 5));
}

// A dialog over a window is window 0 although its title bar says nothing
// (its accessible name is all it has): windows are matched to the window
// manager's by their frames too, not by titles alone.
TEST_F(DesktopHelperApps, ADialogWithoutATitleBarTextIsListedFirst) {
    RunningProgram* form = start("form", {"Brivane Form", "notice"});
    ASSERT_TRUE(form);
    Json app;
    EXPECT_TRUE(waitFor([&] {
        app = listed(*helper, form->pid());
        return app.is_object() && app["windows"].size() == 2u;
    }, 10)) << app.dump();
    ASSERT_EQ(app["windows"].size(), 2u) << app.dump();
    EXPECT_EQ(app["windows"][0]["title"], "Notice") << app.dump();
    EXPECT_EQ(app["windows"][1]["title"], "Brivane Form") << app.dump();
}

// A window whose accessible name is empty is named as its title bar reads.
TEST_F(DesktopHelperApps, AWindowWithoutANameIsNamedByItsTitleBar) {
    RunningProgram* form = start("form", {"Title Bar Only", "unnamed"});
    ASSERT_TRUE(form);
    Json app = listed(*helper, form->pid());
    ASSERT_TRUE(app.is_object() && app["windows"].size() == 1u) << app.dump();
    EXPECT_EQ(app["windows"][0]["title"], "Title Bar Only");
    std::string text = tree(form->pid());
    EXPECT_TRUE(text.starts_with("[0] Window \"Title Bar Only\" (")) << text.substr(0, 80);
}

// Where a launched program's standard streams lead: never into the helper's
// and never into a pipe that could fill. Input and output go nowhere; errors
// go to a file of the helper's that no one else can open.
bool streamsLeadAway(Pid pid) {
    auto target = [&](int fd) {
        std::error_code ec;
        auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
        return ec ? std::string("(unreadable)") : path.string();
    };
    bool away = target(0) == "/dev/null" && target(1) == "/dev/null" && target(2).ends_with(" (deleted)");
    EXPECT_TRUE(away) << "streams of " << pid << ": " << target(0) << ", " << target(1) << ", " << target(2);
    return away;
}

TEST_F(DesktopHelperApps, LaunchesByDesktopIdAndFindsItRunning) {
    if (!desktop()->workspace().urlForApplication("gtk3-widget-factory"))
        GTEST_SKIP() << "gtk3-widget-factory is not installed";
    Json launched = helper->result("launch_app", {{"app", "gtk3-widget-factory"}});
    ASSERT_TRUE(launched.is_object());
    Pid pid = launched.value("pid", 0);
    ASSERT_GT(pid, 0) << launched.dump();
    TerminateAtEnd reap{pid};
    EXPECT_TRUE(streamsLeadAway(pid));
    EXPECT_EQ(launched["bundleId"], "gtk3-widget-factory");
    // The window may take longer than the launch's own wait; it shows up in the list.
    ASSERT_TRUE(waitFor([&] {
        Json app = listed(*helper, pid);
        return app.is_object() && !app["windows"].empty();
    }, 20));

    // Asked again, in other letter case, it is found running and not launched twice.
    Json again = helper->result("launch_app", {{"app", "GTK3-Widget-Factory"}});
    EXPECT_EQ(again.value("pid", 0), pid) << again.dump();
    EXPECT_FALSE(again["windows"].empty());
}

TEST_F(DesktopHelperApps, LaunchesAnExecutableByPathAndRefusesUnknownNames) {
    Json launched = helper->result("launch_app", {{"app", testApp("form")}});
    ASSERT_TRUE(launched.is_object());
    Pid pid = launched.value("pid", 0);
    ASSERT_GT(pid, 0) << launched.dump();
    TerminateAtEnd reap{pid};
    EXPECT_TRUE(streamsLeadAway(pid));
    ASSERT_TRUE(waitFor([&] {
        Json app = listed(*helper, pid);
        return app.is_object() && !app["windows"].empty() && app["windows"][0]["title"] == "Brivane Form";
    }, 20));

    struct Case {
        const char* name;
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no app", Json::object(), "missing 'app'"},
        {"empty app", {{"app", ""}}, "missing 'app'"},
        {"app not a string", {{"app", 7}}, "missing 'app'"},
        {"unknown name", {{"app", "no-such-program-anywhere"}}, "no app named 'no-such-program-anywhere' was found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(helper->error("launch_app", c.params), c.message);
    }
    std::string missingPath = helper->error("launch_app", {{"app", "/no/such/program"}});
    EXPECT_EQ(missingPath.rfind("could not open '/no/such/program': ", 0), 0u) << missingPath;
}

// A program that ends while it starts is an error that says how it ended and
// what it wrote last, whatever it wrote before.
TEST_F(DesktopHelperApps, AProgramThatEndsWhileStartingSaysWhy) {
    std::string path = testApp("fails");
    EXPECT_EQ(helper->error("launch_app", {{"app", path}}),
              "could not open '" + path + "': it exited with status 3 before it showed a window; the last it wrote to "
              "standard error: warning 39: nothing to worry about warning 40: nothing to worry about "
              "brivane-test-fails: cannot start: the display is made of cheese");
}

// Desktop entries of the test's own, in a data folder the helper reads.
class DesktopHelperEntries : public DesktopHelperTest {
protected:
    void SetUp() override {
        std::string applications = data_.path() + "/applications";
        std::filesystem::create_directories(applications);
        // A launcher whose child shows the window, described by a GenericName.
        std::ofstream(applications + "/brivane-test-launcher.desktop")
            << "[Desktop Entry]\nType=Application\nName=Brivane Launcher Test\nGenericName=Gadget Viewer\n"
            << "Exec=" << testApp("launcher") << "\nStartupWMClass=Brivane-test-form\n";
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        DesktopHelperTest::SetUp();
    }
    void TearDown() override {
        DesktopHelperTest::TearDown();
        unsetenv("XDG_DATA_HOME");
    }

    Folder data_;
};

// The process that owns the windows is the application, not the launcher
// that started it; it is named after the entry its window's class names, and
// asked for again it is found, not started twice.
TEST_F(DesktopHelperEntries, ALauncherNamesTheProcessThatShowsTheWindows) {
    Json launched = helper->result("launch_app", {{"app", "gadget"}});
    ASSERT_TRUE(launched.is_object());
    Pid pid = launched.value("pid", 0);
    ASSERT_GT(pid, 0) << launched.dump();
    TerminateAtEnd reap{pid};
    std::ifstream command("/proc/" + std::to_string(pid) + "/comm");
    std::string program;
    std::getline(command, program);
    EXPECT_EQ(program, "brivane-test-fo") << "the launcher's child, not the launcher";  // comm holds 15 characters
    EXPECT_TRUE(streamsLeadAway(pid));
    EXPECT_EQ(launched["name"], "Brivane Launcher Test");
    EXPECT_EQ(launched["bundleId"], "brivane-test-launcher");
    ASSERT_TRUE(waitFor([&] {
        Json app = listed(*helper, pid);
        return app.is_object() && !app["windows"].empty() && app["windows"][0]["title"] == "Brivane Form";
    }, 20)) << listed(*helper, pid).dump();
    EXPECT_EQ(listed(*helper, pid)["bundleId"], "brivane-test-launcher");
    EXPECT_EQ(helper->result("get_window_state", {{"pid", pid}, {"tree", false}})["title"], "Brivane Form");

    for (const char* name : {"Brivane Launcher Test", "gadget viewer"}) {
        Json again = helper->result("launch_app", {{"app", name}});
        EXPECT_EQ(again.value("pid", 0), pid) << name << ": " << again.dump();
    }
    int launchers = 0;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(process.path() / "exe", ec) == testApp("launcher")) ++launchers;
    }
    EXPECT_EQ(launchers, 1) << "the launcher was started again";
}

TEST_F(DesktopHelperApps, ActivateAndGiveTheFrontBack) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    RunningProgram* list = start("list");
    ASSERT_TRUE(list);
    // The window manager gives the newest window the focus.
    ASSERT_TRUE(waitFor([&] { return isActive(*helper, list->pid()); }, 10)) << "the list never came to the front";

    // Nothing brought forward yet: nothing to give back.
    EXPECT_EQ(helper->result("restore_front"), Json({{"restored", false}}));
    // Activating the application already in front records nothing either.
    EXPECT_EQ(helper->result("activate", {{"pid", list->pid()}}), Json({{"ok", true}}));
    EXPECT_EQ(helper->result("restore_front"), Json({{"restored", false}}));

    EXPECT_EQ(helper->result("activate", {{"pid", form->pid()}, {"window", 5}}), Json({{"ok", true}}));
    EXPECT_TRUE(waitFor([&] { return isActive(*helper, form->pid()); }, 5)) << "the form did not come to the front";
    EXPECT_FALSE(isActive(*helper, list->pid()));

    EXPECT_EQ(helper->result("restore_front"), Json({{"restored", true}}));
    EXPECT_TRUE(waitFor([&] { return isActive(*helper, list->pid()); }, 5)) << "the list did not get the front back";
    EXPECT_EQ(helper->result("restore_front"), Json({{"restored", false}})) << "a second restore has nothing to do";

    // A process without windows cannot be activated.
    EXPECT_EQ(helper->error("activate", {{"pid", 999999}}), "the app has no open windows");
    EXPECT_EQ(helper->error("activate", Json::object()), "missing number 'pid'");
}

}  // namespace
}  // namespace brivane::linux_test
