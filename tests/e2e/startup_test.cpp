// The helper executable's start-up: command line, token file, socket path,
// and the desktop backend.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;
// Launches the helper with chosen arguments, token files, socket paths and environments, then
// checks its exit status, its output and what remains on disk. Status 2 goes with this usage text
// and covers a bad command line or token, 4 a socket path that is too long, 5 a failed bind and 6
// a desktop backend that cannot start. Tests that expect a refusal, or that connect by themselves,
// set connect to false. They wait for the exit before reading output or looking for files, since
// both can change while the process runs.
const std::string usage = "usage: --socket <path> --token-file <file holding a secret of 32+ chars>\n";

// One refused start. tokenFileGone is compared only when a token file was created: it is false
// where the command line itself is refused and the file stays, and true where the file was read,
// deleted and then found unfit.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // "SOCKET" and "TOKEN" stand for paths in the private folder
    const char* tokenFileContents;       // null: no token file
    bool tokenFileGone;
};

TEST(HelperStartup, RefusesWithUsageText) {
    const std::string okToken(32, 'k');
    const std::vector<UsageCase> cases = {
        {"no arguments", {}, "", false},
        {"socket missing", {"--token-file", "TOKEN"}, "x", false},
        {"token file missing", {"--socket", "SOCKET"}, "x", false},
        {"token file option last", {"--socket", "SOCKET", "--token-file"}, "x", false},
        {"socket option last", {"--token-file", "TOKEN", "--socket"}, "x", false},
        {"no such token file", {"--socket", "SOCKET", "--token-file", "TOKEN"}, nullptr, false},
        {"31 characters in spaces", {"--socket", "SOCKET", "--token-file", "TOKEN"}, "  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \n", true},
        {"only white space", {"--socket", "SOCKET", "--token-file", "TOKEN"}, " \t\r\n\u2028\u00a0 ", true},
        {"empty file", {"--socket", "SOCKET", "--token-file", "TOKEN"}, "", true},
        // 31 user-perceived characters, 62 code points.
        {"characters, not code points", {"--socket", "SOCKET", "--token-file", "TOKEN"},
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the helper, so it is destroyed after it and the folder outlives the
        // process object.
        client::TempDir folder;
        std::string socketPath = folder.path() + "/s", tokenPath = folder.path() + "/token";
        // A null pointer creates no file, while "" creates an empty one; the two cases differ in
        // what is left to delete.
        if (c.tokenFileContents) client::writePrivateFile(tokenPath, c.tokenFileContents);
        std::vector<std::string> arguments;
        // Only an argument that equals a placeholder in full is replaced; option names pass
        // through unchanged.
        for (auto& a : c.arguments) arguments.push_back(a == "SOCKET" ? socketPath : a == "TOKEN" ? tokenPath : a);
        HelperOptions options;
        options.connect = false;
        HelperProcess helper(arguments, options);
        EXPECT_EQ(helper.waitExit(), 2);
        EXPECT_EQ(helper.stderrText(), usage);
        EXPECT_EQ(helper.stdoutText(), "");
        EXPECT_FALSE(fs::exists(socketPath));
        if (c.tokenFileContents) {
            // Shows how far the helper got: with "--token-file" last and no value the file must
            // still exist, but with an empty token file it must be gone.
            EXPECT_EQ(!fs::exists(tokenPath), c.tokenFileGone);
        }
    }
}

// Tokens that start the helper, and the exact secret it then expects.
TEST(HelperStartup, AcceptsTokensAndAuthenticatesWithTheTrimmedText) {
    // token is what the client has to send, which can differ from the bytes in the file.
    struct Case {
        const char* name;
        std::string fileContents;
        std::string token;
    };
    // One short of the minimum of 32, so the added \xff byte has to count as a character for the
    // start to succeed. It is read as U+FFFD, the bytes EF BF BD, and the client must send that
    // form.
    const std::string a31(31, 'a');
    const std::vector<Case> cases = {
        {"32 characters and a newline", std::string(32, 'b') + "\n", std::string(32, 'b')},
        {"inner space kept", "\t " + std::string(16, 'c') + " " + std::string(16, 'c') + " \r\n",
         std::string(16, 'c') + " " + std::string(16, 'c')},
        {"invalid byte counts as one character", a31 + "\xff", a31 + "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::TempDir folder;
        std::string socketPath = folder.path() + "/s", tokenPath = folder.path() + "/token";
        client::writePrivateFile(tokenPath, c.fileContents);
        HelperOptions options;
        options.connect = false;
        // The token-file option first, among arguments that are ignored.
        HelperProcess helper({"--verbose", "--token-file", tokenPath, "--socket", socketPath, "extra"}, options);
        // Stops the test if the helper refused to start, since the checks below need a connection.
        ASSERT_TRUE(helper.connect());
        // Once a connection is possible the token file must already be gone.
        EXPECT_FALSE(fs::exists(tokenPath));
        helper.send(Json{{"token", c.token}, {"id", 1}}.dump() + "\n");
        auto line = helper.readLine();
        // Must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(line) << helper.stderrText();
        Json reply = Json::parse(*line);
        EXPECT_EQ(reply["result"]["authenticated"], true);
    }
}

// A token file path may name anything: only a small regular file is read.
// Nothing else is followed, waited on, read without end or removed, and each
// refusal is the usual start-up refusal.
TEST(HelperStartup, OnlyASmallRegularTokenFileIsRead) {
    const std::string secret(40, 's');
    struct Case {
        const char* name;
        // Runs inside the case loop, when the private folder exists, and may create whatever the
        // case needs there.
        std::function<std::string(const std::string& folder)> prepare;  // returns the path to give
        bool accepted;
        bool removed;  // what the path names is gone afterwards
    };
    // Returns a function that runs later, so contents and mode are captured by value; references
    // would dangle once this call returns.
    auto file = [](std::string contents, mode_t mode = 0600) {
        return [contents, mode](const std::string& folder) {
            client::writePrivateFile(folder + "/token", contents);
            ::chmod((folder + "/token").c_str(), mode);
            return folder + "/token";
        };
    };
    // The size limit counts raw bytes before trimming: 40 bytes of secret plus 4056 spaces make
    // 4096 and pass, while one more space makes 4097 and the file is refused and left in place.
    const std::vector<Case> cases = {
        {"a regular file", file(secret + "\n"), true, true},
        // Readable by others: the client chose that; the helper deletes it at once all the same.
        {"a world-readable file", file(secret, 0644), true, true},
        {"4096 bytes", file(secret + std::string(4096 - secret.size(), ' ')), true, true},
        {"4097 bytes", file(secret + std::string(4097 - secret.size(), ' ')), false, false},
        {"an empty file", file(""), false, true},  // read, so deleted, then refused
        {"a symbolic link to a token file",
         [&](const std::string& folder) {
             client::writePrivateFile(folder + "/secret", secret);
             fs::create_symlink(folder + "/secret", folder + "/token");
             return folder + "/token";
         },
         false, false},
        {"a FIFO",
         [](const std::string& folder) {
             ::mkfifo((folder + "/token").c_str(), 0600);
             // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading
             // would hang and the helper would not exit.
             return folder + "/token";
         },
         false, false},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, false, false},
        {"a directory",
         [](const std::string& folder) {
             fs::create_directory(folder + "/token");
             return folder + "/token";
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::TempDir folder;
        // prepare needs the folder, so it has to run after the folder is created and before the
        // helper starts.
        const std::string socketPath = folder.path() + "/s", tokenPath = c.prepare(folder.path());
        HelperOptions options;
        options.connect = false;
        HelperProcess helper({"--socket", socketPath, "--token-file", tokenPath}, options);
        if (c.accepted) {
            ASSERT_TRUE(helper.connect());
            helper.send(Json{{"token", secret}, {"id", 1}}.dump() + "\n");
            auto line = helper.readLine();
            ASSERT_TRUE(line) << helper.stderrText();
            EXPECT_EQ(Json::parse(*line)["result"]["authenticated"], true);
        } else {
            // Also proves that the start-up ends: /dev/zero has no end, so reading until end of
            // file would never return.
            EXPECT_EQ(helper.waitExit(), 2);
            EXPECT_EQ(helper.stderrText(), usage);
        }
        // symlink_status examines the link itself. Plain exists would follow it and report on the
        // target instead.
        EXPECT_EQ(!fs::exists(fs::symlink_status(tokenPath)), c.removed);
        // Only the symbolic link case creates this file; its text must be unchanged after the
        // refusal.
        if (fs::exists(folder.path() + "/secret")) {
            std::ifstream target(folder.path() + "/secret");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), secret) << "a link's target is never touched";
        }
    }
}

TEST(HelperStartup, SocketIsPrivateAndRemovedWhenTheConnectionEnds) {
    HelperProcess helper;
    struct stat info {};
    ASSERT_EQ(::stat(helper.socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The helper is already connected here, so the token file has been used and deleted.
    EXPECT_FALSE(fs::exists(helper.tokenFile()));
    helper.closeConnection();
    EXPECT_EQ(helper.waitExit(), 0);
    EXPECT_FALSE(fs::exists(helper.socketPath()));
    EXPECT_EQ(helper.stdoutText(), "");
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(HelperStartup, SocketPathLimitAndBindFailures) {
    struct Case {
        const char* name;
        // Length of the whole path including the folder, not of the file name; a negative value
        // asks for an empty path.
        int pathBytes;        // 0: use `relative`
        const char* relative; // path inside the folder
        bool fileThere;
        // 4 means the path is too long, found at 104 bytes, and 5 means that binding failed.
        int status;           // 0: starts
    };
    const std::vector<Case> cases = {
        {"103 bytes", 103, nullptr, false, 0},
        {"104 bytes", 104, nullptr, false, 4},
        {"file already there", 0, "taken", true, 5},
        {"folder missing", 0, "missing/s", false, 5},
        {"empty path", -1, nullptr, false, 5},  // would bind an abstract socket nobody can find
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::TempDir folder;
        std::string socketPath = folder.path() + "/";
        // Pads the path to its full length: a folder path of 20 bytes plus the slash is 21, so 82
        // letters are added to reach 103. The folder path must stay shorter than the target,
        // because the subtraction is unsigned and would wrap.
        if (c.pathBytes < 0) socketPath.clear();
        else if (c.pathBytes) socketPath += std::string(c.pathBytes - socketPath.size(), 'p');
        else socketPath += c.relative;
        if (c.fileThere) client::writePrivateFile(socketPath, "keep me");
        std::string tokenPath = folder.path() + "/token";
        // A valid token, so that a refusal can only come from the socket path.
        client::writePrivateFile(tokenPath, std::string(40, 't'));
        HelperOptions options;
        options.connect = false;
        HelperProcess helper({"--socket", socketPath, "--token-file", tokenPath}, options);
        if (c.status == 0) {
            EXPECT_TRUE(helper.connect());
            EXPECT_TRUE(helper.running());
        } else {
            EXPECT_EQ(helper.waitExit(), c.status);
            // Unlike a usage error, these failures print nothing; the exit status is the only
            // signal.
            EXPECT_EQ(helper.stderrText(), "");
        }
        EXPECT_EQ(helper.stdoutText(), "");
        if (c.fileThere) {
            EXPECT_TRUE(fs::exists(socketPath)) << "an existing file must never be removed";
        }
    }
}

TEST(HelperStartup, MalformedDesktopFixtureStopsWithAMessage) {
    HelperOptions options;
    // The app entry has a name but no pid, which is enough to reject the whole fixture.
    options.fixtureText = R"({"apps": [{"name": "no pid"}]})";
    options.connect = false;
    HelperProcess helper(options);
    EXPECT_EQ(helper.waitExit(), 6);
    EXPECT_NE(helper.stderrText().find("desktop backend cannot start"), std::string::npos) << helper.stderrText();
    EXPECT_EQ(helper.stderrText().find(helper.token()), std::string::npos);
    // The token file is gone although the start failed, so a failing backend does not leave the
    // secret on disk.
    EXPECT_FALSE(fs::exists(helper.tokenFile()));
    EXPECT_FALSE(fs::exists(helper.socketPath()));
}

// Without BRIVANE_PLATFORM and without a fixture only the real desktop
// serves; when it cannot be reached the helper says why and stops, instead of
// serving invented applications.
TEST(HelperStartup, WithoutADesktopTheHelperStopsAndSaysWhy) {
    struct Case {
        const char* display;
        const char* reason;  // with the Linux backend built
    };
    const std::vector<Case> cases = {
        {"", "DISPLAY is not set"},
        {":9876", "cannot open the X display ':9876'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        HelperOptions options;
        options.connect = false;
        // An empty BRIVANE_PLATFORM must act like an unset one, or the run would not get as far as
        // looking for a display.
        options.environment = {{"BRIVANE_PLATFORM", ""}, {"DISPLAY", c.display}};
        HelperProcess helper(options);
        EXPECT_EQ(helper.waitExit(), 6);
        std::string err = helper.stderrText();
        // One newline means a single-line message, without a usage text or further output.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("set BRIVANE_PLATFORM=sim"), std::string::npos) << err;
#ifdef BRIVANE_LINUX_BACKEND_BUILT
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
#endif
        EXPECT_EQ(err.find(helper.token()), std::string::npos);
        EXPECT_FALSE(fs::exists(helper.socketPath()));
    }
}

}  // namespace
}  // namespace brivane::test
