// Starting programs and telling which process is the application: the pure
// rules, and short shell programs started the way "launch_app" starts them.
// No desktop needed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/linux/app_process.h"
#include "platform/linux/launcher.h"

namespace brivane::platform::linux_backend {
namespace {

// gtkModules appends whichever of gail and atk-bridge is absent, in that order, and leaves
// existing entries where they stand: "atk-bridge" lacks only gail and becomes "atk-bridge:gail". A
// list that already has both comes back unchanged, so a nested launch does not make it grow.
TEST(Launcher, GtkModulesGetTheBridgeOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "gail:atk-bridge"},
        {"canberra-gtk-module", "canberra-gtk-module:gail:atk-bridge"},  // kept, not replaced
        {"gail:atk-bridge", "gail:atk-bridge"},
        {"atk-bridge", "atk-bridge:gail"},
        {"canberra-gtk-module,gail", "canberra-gtk-module,gail:atk-bridge"},  // GTK splits on commas too
        {"gail-extra:", "gail-extra:gail:atk-bridge"},                      // names, not prefixes
    };
    for (const auto& [current, modules] : cases) EXPECT_EQ(gtkModules(current), modules) << current;
}

// endingText takes the raw status that waitpid reports, not an exit code. W_EXITCODE(1, 0) puts
// the 1 in the second byte, while a bare SIGKILL is the status of a process ended by that signal.
TEST(Launcher, EndingsAndLastWords) {
    EXPECT_EQ(endingText(W_EXITCODE(1, 0)), "it exited with status 1");
    EXPECT_EQ(endingText(W_EXITCODE(0, 0)), "it exited with status 0");
    EXPECT_EQ(endingText(SIGKILL), "it was ended by signal 9 (Killed)");

    // The default limit is 400 bytes, so the last 400 of these 500 characters stay. The ellipsis
    // comes on top of the limit.
    const std::string longLine(500, 'x');
    // Lines are joined with one space, which counts towards the limit: 396 + 1 + 4 is 401, one too
    // many, so the whole line of a's goes. Only a last line that is too long by itself is cut.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"\n  \n", ""},
        {"only line", "only line"},
        {"one\ntwo\n", "one two"},
        {"1\n2\n3\n4\n5\n6\n", "3 4 5 6"},                  // at most four lines
        {"a\n\n   \nb  \n\n", "a b"},                      // blank lines are no lines
        {"\tred\x1b[0m\r\n", "red [0m"},                   // control characters as spaces, then trimmed
        {"early\n" + longLine, "…" + longLine.substr(100)},  // a long last line keeps its end
        {std::string(396, 'a') + "\nlast", "last"},         // what does not fit whole is left out
        {"caf\xC3", "caf\xEF\xBF\xBD"},                     // invalid UTF-8 as U+FFFD
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(lastLines(text), words) << text;
    // The é takes two bytes, so the text has 401. Keeping exactly 400 would start on the second
    // byte of the é, so the whole character is dropped and 399 bytes remain.
    EXPECT_EQ(lastLines("é" + std::string(399, 'y'), 4, 400), "…" + std::string(399, 'y')) << "cut between characters";
}

// Waits for a started program to end, at most 10 s.
bool ends(const StartedProgram& program) {
    // Callers ask ending() again after this returns, so it has to keep its answer once the process
    // is gone.
    for (int i = 0; i < 1000 && !program.ending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return program.ending().has_value();
}

TEST(Launcher, AStartedProgramsEndAndWords) {
    // Both variables are set in the test's own environment to show what startProgram changes for
    // the child: the module list is extended, and NO_AT_BRIDGE is taken out, which makes the shell
    // print its fallback word "removed".
    setenv("GTK_MODULES", "mine", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    std::string error;
    auto program = startProgram({"sh", "-c", "echo \"$GTK_MODULES ${NO_AT_BRIDGE:-removed} $GNOME_ACCESSIBILITY\" >&2"},
                                error);
    // Cleared before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would inherit the values.
    unsetenv("GTK_MODULES");
    unsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(program && ends(*program)) << error;
    EXPECT_EQ(program->ending(), "it exited with status 0");
    EXPECT_FALSE(program->failed());
    EXPECT_EQ(program->lastWords(), "mine:gail:atk-bridge removed 1") << "the environment a started program gets";

    // Only the end of what it wrote is read, from the start of a line.
    program = startProgram({"sh", "-c", "echo first >&2; head -c 9000 /dev/zero | tr '\\0' x >&2; echo >&2; "
                                        "echo done >&2; exit 4"},
                           error);
    ASSERT_TRUE(program && ends(*program)) << error;
    EXPECT_EQ(program->ending(), "it exited with status 4");
    EXPECT_TRUE(program->failed());
    // The line of 9000 x's is too long to fit whole beside "done", so none of it appears, and
    // neither does the short "first" before it.
    EXPECT_EQ(program->lastWords(), "done");

    // $$ is the shell's own process id, so the started process itself dies by the signal and has
    // no exit status. That counts as a failure too.
    program = startProgram({"sh", "-c", "kill -9 $$"}, error);
    ASSERT_TRUE(program && ends(*program)) << error;
    EXPECT_EQ(program->ending(), "it was ended by signal 9 (Killed)");
    EXPECT_TRUE(program->failed());
    EXPECT_EQ(program->lastWords(), "");

    // A program that cannot be executed yields no StartedProgram, only a reason in error. It is
    // not reported as one that started and then ended with a status.
    EXPECT_FALSE(startProgram({"/no/such/program"}, error));
    EXPECT_NE(error, "");
}

TEST(AppProcess, WhichProcessIsTheApplication) {
    struct Case {
        const char* name;
        std::vector<SeenProcess> seen;
        bool ended;
        std::optional<Pid> application;
        // Last, so that a case can leave it out. The one case that sets 0 stands for a launch with
        // no process of its own, because the session bus started the application.
        Pid startedPid = 100;
    };
    // On the bus the started process comes first, then its descendants, those with windows ahead,
    // then a new process showing the entry. One that ran before counts only after the launcher
    // ended or when there was none. Off the bus, only a process of the launch with windows will
    // do.
    const std::vector<Case> cases = {
        {"nothing yet", {}, false, std::nullopt},
        {"the started process on the bus, even without windows",
         {{.pid = 101, .onBus = true, .hasWindows = true, .fromLaunch = true}, {.pid = 100, .onBus = true, .fromLaunch = true}},
         false, 100},
        {"a launcher's child", {{.pid = 101, .onBus = true, .fromLaunch = true}}, false, 101},
        {"a child with windows before one without",
         {{.pid = 101, .onBus = true, .fromLaunch = true}, {.pid = 102, .onBus = true, .hasWindows = true, .fromLaunch = true}},
         false, 102},
        {"a new process showing the entry", {{.pid = 300, .onBus = true, .showsEntry = true, .isNew = true}}, false, 300},
        {"one that ran before, while the launcher runs", {{.pid = 300, .onBus = true, .hasWindows = true, .showsEntry = true}},
         false, std::nullopt},
        {"one that ran before, once the launcher handed over and ended",
         {{.pid = 300, .onBus = true, .hasWindows = true, .showsEntry = true}}, true, 300},
        {"one that ran before, when the session bus started it",
         {{.pid = 300, .onBus = true, .showsEntry = true}}, false, 300, 0},
        {"a new process of another entry", {{.pid = 300, .onBus = true, .hasWindows = true, .isNew = true}}, true,
         std::nullopt},
        {"the launch's own child before a process showing the entry",
         {{.pid = 300, .onBus = true, .hasWindows = true, .showsEntry = true, .isNew = true},
          {.pid = 101, .onBus = true, .fromLaunch = true}},
         false, 101},
        {"off the bus: a process of the launch with windows",
         {{.pid = 101, .hasWindows = true, .fromLaunch = true}}, false, 101},
        {"off the bus, windows not shown long enough", {{.pid = 101, .fromLaunch = true}}, false, std::nullopt},
        {"off the bus, not of the launch", {{.pid = 500, .hasWindows = true}}, false, std::nullopt},
        {"on the bus before off it",
         {{.pid = 100, .hasWindows = true, .fromLaunch = true}, {.pid = 101, .onBus = true, .fromLaunch = true}}, false,
         101},
    };
    for (const auto& c : cases) EXPECT_EQ(applicationAmong(c.startedPid, c.seen, c.ended), c.application) << c.name;
}

// A process counts as its own descendant, so the started process needs no separate test. Nothing
// descends from 0, although parent chains end there; otherwise a launch without a process would
// claim every process.
TEST(AppProcess, Ancestry) {
    EXPECT_EQ(parentOf(getpid()), getppid());
    EXPECT_TRUE(descendsFrom(getpid(), getppid()));
    EXPECT_TRUE(descendsFrom(getpid(), getpid()));
    EXPECT_FALSE(descendsFrom(getppid(), getpid()));
    EXPECT_FALSE(descendsFrom(getpid(), 0));
    // Far above the largest process id Linux hands out (4194304), so no such process can exist.
    EXPECT_FALSE(parentOf(999999999));
}

}  // namespace
}  // namespace brivane::platform::linux_backend
