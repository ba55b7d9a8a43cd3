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

#include "timing.h"

using Json = nlohmann::json;
using brivane::bench::Clock;
using brivane::bench::median;
using brivane::bench::ms;

namespace {


// brivane-ctl reading requests from a pipe and writing one reply line each.
class Client {
public:
    explicit Client(const std::string& program) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        setenv("BRIVANE_PLATFORM", "linux", 1);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toClient_ = in[1];
        fromClient_ = out[0];
    }
    ~Client() {
        if (toClient_ >= 0) close(toClient_);  // end of input: the client stops its helper and exits
        if (fromClient_ >= 0) close(fromClient_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    std::optional<Json> call(const std::string& method, const Json& params = Json::object()) {
        std::string line = Json{{"method", method}, {"params", params}}.dump() + "\n";
        if (write(toClient_, line.data(), line.size()) != ssize_t(line.size())) return std::nullopt;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                auto reply = Json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                return reply.is_discarded() ? std::nullopt : std::optional<Json>(reply);
            }
            pollfd p{fromClient_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return std::nullopt;
            char chunk[65536];
            ssize_t n = read(fromClient_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int toClient_ = -1, fromClient_ = -1;
    std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    pid_t app = 0;
    char* args[] = {const_cast<char*>("gtk3-widget-factory"), nullptr};
    if (posix_spawnp(&app, args[0], nullptr, nullptr, args, environ) != 0) {
        std::fprintf(stderr, "cannot start gtk3-widget-factory\n");
        return 1;
    }
    int status = 1;
    {
        Client client((here / "brivane-ctl").string());
        std::optional<int64_t> target;
        for (int i = 0; i < 100 && !target; ++i) {
            auto state = client.call("get_window_state", {{"pid", app}});
            std::smatch m;
            std::string tree = state && state->contains("result") ? (*state)["result"].value("tree", "") : "";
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
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
    return status;
}
