// The X server going away must not end the helper: it keeps answering, and
// the requests that need the display fail with a clear error.
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "ctl_session.h"
#include "desktop.h"

namespace brivane::linux_test {
namespace {

// A second X server for one helper, on a display number nobody uses.
struct PrivateDisplay {
    std::string name;
    std::unique_ptr<RunningProgram> server;
    PrivateDisplay() {
        for (int n = 90 + getpid() % 100; n < 400 && name.empty(); ++n) {
            struct stat info;
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (stat(socket.c_str(), &info) == 0) continue;
            auto candidate = std::make_unique<RunningProgram>(std::vector<std::string>{
                "Xvfb", ":" + std::to_string(n), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
            if (candidate->pid() <= 0) return;
            if (waitFor([&] { return stat(socket.c_str(), &info) == 0; }, 10)) {
                name = ":" + std::to_string(n);
                server = std::move(candidate);
            }
        }
    }
};

TEST(DisplayLoss, TheHelperKeepsServingWithClearErrors) {
    REQUIRE_DESKTOP();
    PrivateDisplay display;
    if (display.name.empty()) GTEST_SKIP() << "cannot start a second Xvfb";
    // The application stays on the session's display; only the helper's goes away.
    RunningProgram form({testApp("form")});
    ASSERT_TRUE(form.firstWindow());

    std::string sessionDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", display.name.c_str(), 1);
    CtlSession helper;
    setenv("DISPLAY", sessionDisplay.c_str(), 1);
    ASSERT_TRUE(helper.started());
    ASSERT_FALSE(helper.result("status").is_null());
    Json pid = form.pid();

    display.server->stop();
    // Each reply comes, in order: nothing that needs the display ends the helper.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_NE(helper.error("get_window_state", {{"pid", pid}, {"screenshot", true}, {"tree", false}})
                      .find("the X display went away"),
                  std::string::npos);
        // Synthetic input that cannot be posted is skipped, as anywhere: the reply still comes.
        EXPECT_FALSE(helper.call("press_key", {{"pid", pid}, {"key", "a"}}).is_null());
        // Reading through accessibility does not need the display.
        EXPECT_NE(helper.result("get_window_state", {{"pid", pid}}).value("tree", "").find("Greet"), std::string::npos);
        EXPECT_FALSE(helper.result("status").is_null());
        Json apps = helper.result("list_apps");
        EXPECT_TRUE(apps.is_object() || apps.is_array()) << apps.dump();
    }
}

}  // namespace
}  // namespace brivane::linux_test
