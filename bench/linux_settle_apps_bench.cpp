// How long an action on a still window waits for it to settle, per desktop
// application. The helper (through brivane-ctl) launches each application;
// this process then presses escape in its window (on a main window with
// nothing open, a key that changes nothing)
// through the same method the helper runs, several times, and reports the
// median "settled_ms", the median cost of one settle sample and, with -v,
// which parts of the signature differed between consecutive samples and
// where one sample spends its time. Run inside scripts/desktop-session.sh
// (with --user NAME when running as root: VLC and Chromium refuse root):
//   build/bin/linux_settle_apps_bench [rounds] [-v] [application names...]
#include <cstdio>
#include <cstdlib>

#if defined(BRIVANE_LINUX_BACKEND_BUILT)
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ax/readers.h"
#include "core/context.h"
#include "ctl_client.h"
#include "platform/linux/backend.h"
#include "platform/composed.h"
#include "service/dispatch.h"
#include "timed_accessibility.h"
#include "timing.h"
#include "window/settle.h"

using namespace brivane;
using brivane::bench::median;

namespace {

// The signature's parts, split where the walk joins them.
std::vector<std::string> parts(const std::string& signature) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = signature.find('|', start);
        out.push_back(signature.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// The first parts where two signatures differ, for the log.
std::string difference(const std::string& a, const std::string& b) {
    auto x = parts(a), y = parts(b);
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < std::max(x.size(), y.size()) && shown < 3; ++i) {
        std::string left = i < x.size() ? x[i] : "(none)", right = i < y.size() ? y[i] : "(none)";
        if (left == right) continue;
        out += "\n      #" + std::to_string(i) + ": \"" + left.substr(0, 60) + "\" -> \"" + right.substr(0, 60) + "\"";
        ++shown;
    }
    return out;
}

struct App {
    std::string name;  // as launch_app takes it
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool verbose = false;
    std::vector<App> apps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-v")
            verbose = true;
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])))
            rounds = std::max(1, std::atoi(arg.c_str()));
        else
            apps.push_back({arg});
    }
    if (apps.empty())
        apps = {{"mousepad"}, {"featherpad"}, {"Text Editor"}, {"LibreOffice Writer"}, {"LibreOffice Calc"},
                {"thunar"}, {"Terminal"}, {"GIMP"}, {"VLC media player"}, {"gnome-calculator"}, {"Chromium"}};
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();

    std::string error;
    auto backend = platform::linux_backend::make(error);
    if (!backend) {
        std::fprintf(stderr, "no desktop: %s\n", error.c_str());
        return 1;
    }
    bench::CtlClient client((here / "brivane-ctl").string());
    std::printf("%-20s %10s %12s %8s %s\n", "application", "settled_ms", "sample ms", "samples", "(medians)");
    for (const auto& app : apps) {
        auto launched = client.call("launch_app", {{"app", app.name}});
        if (!launched || !launched->contains("result")) {
            std::printf("%-20s not launched: %s\n", app.name.c_str(),
                        launched ? launched->value("error", core::Json::object()).value("message", "").c_str() : "(no reply)");
            continue;
        }
        int pid = (*launched)["result"].value("pid", 0);
        core::Context context(*backend);
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            shown = !ax::windows(context.ax(), pid).empty();
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!shown) {
            std::printf("%-20s shows no window\n", app.name.c_str());
            kill(pid, SIGTERM);
            continue;
        }
        // A read first, as an agent's; then time for start-up work to end.
        client.call("get_window_state", {{"pid", pid}});
        std::this_thread::sleep_for(std::chrono::seconds(3));

        std::vector<double> settled, sampleMs, samples;
        std::string log, last;
        double actionStart = 0;
        context.settleObserver = [&](const std::string& text, bool busy, double before, double after) {
            sampleMs.push_back((after - before) * 1000);
            samples.back() += 1;
            if (verbose) {
                char line[96];
                std::snprintf(line, sizeof line, "\n    %6.0f ms: sample of %.0f ms%s%s", (before - actionStart) * 1000,
                              (after - before) * 1000, busy ? ", busy" : "", text == last ? ", equal" : "");
                log += line;
                if (!last.empty() && text != last) log += difference(last, text);
            }
            last = text;
        };
        for (int r = 0; r < rounds; ++r) {
            samples.push_back(0);
            last.clear();
            if (verbose) log += "\n  round " + std::to_string(r + 1) + ":";
            actionStart = context.clock().now();
            try {
                core::Json answer = service::runMethod(context, "press_key", {{"pid", pid}, {"key", "escape"}});
                settled.push_back(answer.value("settled_ms", 0.0));
            } catch (const core::RPCError& e) {
                std::printf("%-20s press_key failed: %s\n", app.name.c_str(), e.message.c_str());
                break;
            }
        }
        if (!settled.empty())
            std::printf("%-20s %10.0f %12.1f %8.0f\n", app.name.c_str(), median(settled), median(sampleMs), median(samples));
        if (verbose) {
            std::printf("%s\n", log.c_str());
            // Where one sample spends its time, by attribute.
            bench::TimedAccessibility timed(context.ax());
            platform::ComposedPlatform timedPlatform(*backend);
            timedPlatform.replace(timed);
            core::Context timedContext(timedPlatform);
            auto windows = ax::windows(context.ax(), pid);
            // After a pause as long as the settle's, so that nothing the last
            // sample fetched answers this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!windows.empty()) {
                std::string text = window::settleSignature(timedContext, pid, windows.front()).text;
                std::printf("  one sample (%s) by call (calls, ms):", text.substr(text.rfind("|#") + 1).c_str());
                for (const auto& [name, entry] : timed.spent) std::printf(" %s %d %.1f;", name.c_str(), entry.first, entry.second);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
        kill(pid, SIGTERM);
    }
    return 0;
}

#else
int main() {
    std::fprintf(stderr, "built without the Linux desktop backend\n");
    return 1;
}
#endif
