// What one settle sample costs against a full read of the same window, on a
// large real window: Chromium with its address bar's suggestions open. The
// helper (through brivane-ctl) launches the browser and types into the
// address bar; this process then times, interleaved, a settle sample and a
// full tree read of the window, each with fetched values cleared as at the
// start of a request. Run inside scripts/desktop-session.sh:
//   build/bin/linux_settle_bench [rounds]
#include <cstdio>
#include <cstdlib>

#if defined(BRIVANE_LINUX_BACKEND_BUILT)
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ax/readers.h"
#include "core/context.h"
#include "ctl_client.h"
#include "platform/linux/atspi/client.h"
#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/backend.h"
#include "platform/composed.h"
#include "timed_accessibility.h"
#include "timing.h"
#include "window/registry.h"
#include "window/render.h"
#include "window/settle.h"

using namespace brivane;
using brivane::bench::Clock;
using brivane::bench::median;
using brivane::bench::ms;

namespace {

// Each read is a request of its own, fetching afresh.
void clearFetched(platform::Platform& backend) {
    platform::linux_backend::AtspiLock lock(platform::linux_backend::atspiMutex());
    // The cast throws std::bad_cast for any other accessibility type, so callers pass the Linux
    // backend itself and not the composed platform that carries the timing wrapper. The lock is
    // held until the function returns.
    dynamic_cast<platform::linux_backend::AtspiAccessibility&>(backend.accessibility()).readAhead().clear();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // A fresh profile: no first-run pages, no history.
    auto home = std::filesystem::temp_directory_path() / ("brivane-settle-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    std::string error;
    auto backend = platform::linux_backend::make(error);
    if (!backend) {
        std::fprintf(stderr, "no desktop: %s\n", error.c_str());
        return 1;
    }
    int status = 1;
    pid_t browser = 0;
    {
        bench::CtlClient client((here / "brivane-ctl").string());
        auto launched = client.call("launch_app", {{"app", "chromium"}});
        if (!launched || !launched->contains("result")) {
            std::fprintf(stderr, "cannot launch chromium: %s\n", launched ? launched->dump().c_str() : "(no reply)");
            return 1;
        }
        browser = (*launched)["result"].value("pid", 0);
        std::optional<int64_t> address;
        std::string tree;
        for (int i = 0; i < 100 && !address; ++i) {
            auto state = client.call("get_window_state", {{"pid", browser}});
            tree = state && state->contains("result") ? (*state)["result"].value("tree", "") : "";
            std::smatch m;
            if (std::regex_search(tree, m, std::regex(R"(\[(\d+)\] (TextField|ComboBox) "[^"\n]*[Aa]ddress)")))
                address = std::stoll(m[1]);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!address) {
            std::fprintf(stderr, "no address field in chromium's window:\n%s\n", tree.c_str());
        } else {
            // Typing opens the suggestions under the address bar.
            client.call("set_value", {{"pid", browser}, {"element", *address}, {"value", "localhost:9/settle bench"},
                                      {"settle", false}});
            std::this_thread::sleep_for(std::chrono::seconds(2));
            core::Context context(*backend);
            auto& ax = context.ax();
            auto windows = ax::windows(ax, browser);
            if (windows.empty()) {
                std::fprintf(stderr, "chromium lists no window\n");
            } else {
                std::vector<double> sampleMs, readMs;
                size_t shown = 0;
                std::string signature;
                for (int r = 0; r < rounds; ++r) {
                    clearFetched(*backend);
                    auto start = Clock::now();
                    signature = window::settleSignature(context, browser, windows.front()).text;
                    sampleMs.push_back(ms(Clock::now() - start));
                    clearFetched(*backend);
                    window::WindowRegistry registry;
                    start = Clock::now();
                    auto read = window::formatTree(ax, windows.front(), 1000000, registry);
                    readMs.push_back(ms(Clock::now() - start));
                    shown = read.order.size();
                }
                auto counted = signature.rfind("|#");
                std::printf("chromium with its address suggestions open, median of %d rounds:\n", rounds);
                std::printf("  settle sample (%s elements visited): %7.1f ms\n",
                            counted == std::string::npos ? "?" : signature.substr(counted + 2).c_str(), median(sampleMs));
                std::printf("  full read (%zu elements shown):      %7.1f ms\n", shown, median(readMs));
                std::printf("  sample / read: %.2f\n", median(sampleMs) / std::max(median(readMs), 1e-9));
                clearFetched(*backend);
                bench::TimedAccessibility timed(ax);
                platform::ComposedPlatform timedPlatform(*backend);
                timedPlatform.replace(timed);
                core::Context timedContext(timedPlatform);
                window::settleSignature(timedContext, browser, windows.front());
                std::printf("  one sample by call (calls, ms):");
                for (const auto& [name, entry] : timed.spent) std::printf(" %s %d %.1f;", name.c_str(), entry.first, entry.second);
                std::printf("\n");
                clearFetched(*backend);
                timed.spent.clear();
                window::WindowRegistry timedRegistry;
                window::formatTree(timedContext.ax(), windows.front(), 1000000, timedRegistry);
                std::printf("  one read by call (calls, ms):");
                for (const auto& [name, entry] : timed.spent) std::printf(" %s %d %.1f;", name.c_str(), entry.first, entry.second);
                std::printf("\n");
                status = 0;
            }
        }
    }
    if (browser > 0) kill(browser, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}

#else
int main() {
    std::fprintf(stderr, "built without the Linux desktop backend\n");
    return 1;
}
#endif
