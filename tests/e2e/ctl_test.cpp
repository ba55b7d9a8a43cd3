// The reference client against the real helper.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

struct CtlRun {
    // Stays negative when the client doesn't exit in time, so it can't be taken for success.
    int status = -1;
    std::string out, err;
};

// Runs the client to its end and returns its exit status with both output streams. The streams go
// to files in a temporary folder, which must live until they have been read at the end.
CtlRun runCtl(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {}) {
    client::TempDir folder;
    client::SpawnOptions options;
    options.environment = environment;
    // emplace adds the entry only if the key is absent, so a test can choose another platform, or
    // an empty one, through its own environment.
    options.environment.emplace("BRIVANE_PLATFORM", "sim");
    options.stdoutPath = folder.path() + "/out";
    options.stderrPath = folder.path() + "/err";
    std::vector<std::string> command{BRIVANE_CTL_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CtlRun run;
    pid_t pid = client::spawn(command, options);
    run.status = client::waitExit(pid, 60s).value_or(-1);
    auto read = [](const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    run.out = read(options.stdoutPath);
    run.err = read(options.stderrPath);
    return run;
}

TEST(ReferenceClient, PrintsOneReplyLinePerRequest) {
    CtlRun run = runCtl({"request_permissions", "screen=false", "accessibility=\"text\""});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The first newline is also the last character, so the output is a single line.
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_EQ(Json::parse(run.out)["result"], Json({{"accessibility", true}, {"screenRecording", true}}));
}

TEST(ReferenceClient, FailsClearlyWhenTheHelperDoesNotServeIt) {
    HelperOptions options;
    // The helper runs without the test connecting to it; the client started below is the one to
    // connect.
    options.connect = false;
    HelperProcess running(options);
    std::string wrongToken = running.folder() + "/client-token";
    client::writePrivateFile(wrongToken, std::string(64, 'w') + "\n");

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // /bin/true exits at once without opening a socket. The second case reaches the running helper
    // but shows it a token of the right form with the wrong content.
    const std::vector<Case> cases = {
        {"helper that never listens", {"--helper", "/bin/true", "status"}, "not listening"},
        {"refused token", {"--socket", running.socketPath(), "--token-file", wrongToken, "status"}, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtlRun run = runCtl(c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The rejected token must not be echoed in the error text.
        EXPECT_EQ(run.err.find(std::string(64, 'w')), std::string::npos);
    }
}

// Asking for a fixture means the simulated desktop, even where the
// environment asks for the real one; "status" says which backend answers.
TEST(ReferenceClient, AFixtureAlwaysMeansTheSimulatedDesktop) {
    // Passed through the environment, this replaces runCtl's default of "sim", so only --fixture
    // can bring the simulated desktop back.
    const std::map<std::string, std::string> realDesktop{{"BRIVANE_PLATFORM", "linux"}, {"DISPLAY", ":9876"}};
    CtlRun status = runCtl({"--fixture", fixturePath("apps-desktop.json"), "status"}, realDesktop);
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(Json::parse(status.out)["result"]["platform"], "sim");
    CtlRun apps = runCtl({"--fixture", fixturePath("apps-desktop.json"), "list_apps"}, realDesktop);
    ASSERT_EQ(apps.status, 0) << apps.err;
    // The app comes from the fixture, so the file was really loaded and not just the platform
    // switched.
    EXPECT_NE(apps.out.find("\"Files\""), std::string::npos) << apps.out;
}

TEST(ReferenceClient, WithoutADesktopItFailsInsteadOfInventingOne) {
    // The empty BRIVANE_PLATFORM is needed: without that entry runCtl would fill in "sim" and the
    // client would find a desktop.
    CtlRun run = runCtl({"list_apps"}, {{"BRIVANE_PLATFORM", ""}, {"BRIVANE_SIM_DESKTOP", ""}, {"DISPLAY", ""}});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("set BRIVANE_PLATFORM=sim"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brivane::test
