// The fixture of the tests that drive everyday applications from Debian:
// each test's applications start with settings of their own, launched
// through the helper and ended with the test.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop_helper.h"

namespace brivane::linux_test {

namespace fs = std::filesystem;

inline bool installed(const std::string& program) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (fs::exists(std::string(folder) + program)) return true;
    return false;
}

// What a shell command prints, at most 64 KB.
inline std::string output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0 && out.size() < 65536) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The titles of the windows that the window manager lists, read from X.
inline std::string managedWindowTitles() {
    return output("for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do xprop -id $w _NET_WM_NAME; done");
}

inline std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A private folder, removed with the test.
class Folder {
public:
    Folder() {
        std::string pattern = "/tmp/brivane-corpus-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Each test's applications start with settings of their own, so no earlier
// session (a restore question, a recent file) changes what they show.
class Corpus : public DesktopHelperTest {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            fs::create_directories(home_.path() + "/" + name);
            setenv(name, (home_.path() + "/" + name).c_str(), 1);
        }
        // And so do applications that the session bus starts.
        [[maybe_unused]] int ignored =
            std::system("dbus-update-activation-environment XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME >/dev/null 2>&1");
        DesktopHelperTest::SetUp();
    }
    void TearDown() override {
        DesktopHelperTest::TearDown();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) unsetenv(name);
    }

    // Launches through the helper and waits for the window; 0 on failure.
    Pid launch(const std::string& app) {
        Json launched = helper->result("launch_app", {{"app", app}});
        Pid pid = launched.is_object() ? launched.value("pid", 0) : 0;
        if (pid <= 0) {
            ADD_FAILURE() << "launch_app " << app << ": " << launched.dump();
            return 0;
        }
        reap_.emplace_back(new TerminateAtEnd{pid});  // a temporary would end the process at once
        Json reply, params = Json::object();
        params["pid"] = pid;
        if (!waitFor([&] { return (reply = helper->call("get_window_state", params)).contains("result"); }, 20))
            ADD_FAILURE() << app << " showed no window: " << reply.dump() << " after " << launched.dump();
        return pid;
    }
    // The number of the first line of a fresh read that starts with `start`, waiting for it.
    int64_t await(Pid pid, const std::string& start, Json params = Json::object()) {
        std::optional<int64_t> found;
        std::string text;
        waitFor([&] {
            params["pid"] = pid;
            Json reply = helper->call("get_window_state", params);
            text = reply.contains("result") ? reply["result"].value("tree", "") : "";
            found = elementNumber(text, start);
            return found.has_value();
        }, 10);
        if (!found) ADD_FAILURE() << "no line starts with " << start << " in\n" << text;
        return found.value_or(-1);
    }
    std::optional<std::string> value(Pid pid, int64_t number, int64_t window = 0) {
        Json state = helper->result("get_window_state", {{"pid", pid}, {"window", window}, {"structured", true}});
        if (!state.is_object()) return std::nullopt;
        for (const auto& item : state.value("items", Json::array()))
            if (item.value("id", -1) == number) return item.value("value", "");
        return std::nullopt;
    }
    // LibreOffice opens with its "Tip of the Day" dialog in front of the
    // document on a first start; it is closed as a person would close it.
    void closeTipOfTheDay(Pid pid) {
        std::optional<int64_t> tip;
        if (!waitFor([&] { return (tip = windowTitled(pid, "Tip of the Day")).has_value(); }, 8)) return;
        int64_t ok = await(pid, "Button \"OK\"", {{"window", *tip}});
        if (ok >= 0) helper->result("click", {{"pid", pid}, {"window", *tip}, {"element", ok}});
        waitFor([&] { return !windowTitled(pid, "Tip of the Day"); }, 5);
    }
    // The window index of the window whose title holds `part`.
    std::optional<int64_t> windowTitled(Pid pid, const std::string& part) {
        Json apps = helper->result("list_apps");
        for (const auto& app : apps.is_array() ? apps : Json::array())
            if (app.value("pid", 0) == pid)
                for (const auto& window : app["windows"])
                    if (window.value("title", "").find(part) != std::string::npos) return window.value("window", 0);
        return std::nullopt;
    }

    Folder home_;
    std::vector<std::unique_ptr<TerminateAtEnd>> reap_;
};

}  // namespace brivane::linux_test
