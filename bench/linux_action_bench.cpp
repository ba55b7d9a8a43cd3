// The round trip of an action on the real desktop, through the real helper:
// the reference client (brivane-ctl, the one program the helper trusts) sends
// "click" with settling turned off on a check box of gtk3-widget-factory, and
// "status" for comparison, over one connection. Run inside
// scripts/desktop-session.sh:
//   build/bin/linux_action_bench [rounds]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ctl_client.h"
#include "timing.h"

using Json = nlohmann::json;
using brivane::bench::Clock;
using brivane::bench::median;
using brivane::bench::ms;

int main(int argc, char** argv) {
    // Without an argument there are 31 rounds. atoi turns text that is no number into 0, and max
    // lifts 0 or a negative value to 1, so the loop below is entered at least once.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    // brivane-ctl is looked up beside the running binary, so the working directory does not
    // matter.
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    pid_t app = 0;
    brivane::client::SpawnOptions byName;
    byName.searchPath = true;
    if ((app = brivane::client::spawn({"gtk3-widget-factory"}, byName)) < 0) {
        std::fprintf(stderr, "cannot start gtk3-widget-factory\n");
        return 1;
    }
    int status = 1;
    {
        // The client lives in this inner block so that its destructor, which ends its input and
        // waits up to 30 seconds for it to exit, runs before the application is stopped below.
        brivane::bench::CtlClient client((here / "brivane-ctl").string());
        std::optional<int64_t> target;
        // The application was only just spawned and may have no window yet. A missing reply or an
        // error reply leaves the tree empty, which does not match and is tried again; 100 tries
        // with pauses of 200 ms give it about 20 seconds plus the time of the calls.
        for (int i = 0; i < 100 && !target; ++i) {
            auto state = client.call("get_window_state", {{"pid", app}});
            std::smatch m;
            std::string tree = state && state->contains("result") ? (*state)["result"].value("tree", "") : "";
            // The first match wins: a tree holding "[12] CheckBox" makes the target 12, the number
            // that "click" takes as its element.
            if (std::regex_search(tree, m, std::regex(R"(\[(\d+)\] CheckBox)"))) target = std::stoll(m[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!target) {
            std::fprintf(stderr, "no check box found in gtk3-widget-factory's window\n");
        } else {
            std::vector<double> clickMs, statusMs;
            std::string via;
            for (int r = 0; r < rounds; ++r) {
                auto start = Clock::now();
                auto reply = client.call("click", {{"pid", app}, {"element", *target}, {"settle", false}});
                clickMs.push_back(ms(Clock::now() - start));
                if (!reply || !reply->contains("result")) {
                    std::fprintf(stderr, "click failed: %s\n", reply ? reply->dump().c_str() : "(no reply)");
                    break;
                }
                via = (*reply)["result"].value("via", "");
                start = Clock::now();
                client.call("status");
                statusMs.push_back(ms(Clock::now() - start));
            }
            std::printf("click with settling off on gtk3-widget-factory (via %s), median of %zu:\n", via.c_str(),
                        clickMs.size());
            std::printf("  click:  %7.2f ms\n", median(clickMs));
            std::printf("  status: %7.2f ms (the same path without an action)\n", median(statusMs));
            status = clickMs.size() == size_t(rounds) ? 0 : 1;
        }
    }
    // The application is a child of this process, so waitpid collects it after the signal and
    // leaves no zombie.
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
    return status;
}
