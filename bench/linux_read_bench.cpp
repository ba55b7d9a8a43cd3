// Real-desktop figures for the Linux backend, run inside
// scripts/desktop-session.sh: a full window read of gtk3-widget-factory by
// the backend against a plain element-by-element libatspi walk (no cache)
// reading the same attributes, and one window's screenshot against
// ImageMagick's `import -window`. Prints medians of interleaved rounds.
//   scripts/desktop-session.sh build/bin/linux_read_bench [rounds]
#include <cstdio>
#include <cstdlib>

#if defined(BRIVANE_LINUX_BACKEND_BUILT)
#include <atspi/atspi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ax/readers.h"
#include "capture/capture.h"
#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/backend.h"
#include "platform/linux/atspi/client.h"
#include "core/context.h"
#include "window/registry.h"
#include "window/render.h"
#include "launch.h"
#include "timed_accessibility.h"
#include "timing.h"

using namespace brivane;
using brivane::bench::Clock;
using brivane::bench::median;
using brivane::bench::ms;

namespace {


// What the tree rendering reads of every element, asked one call at a time.
int plainWalk(AtspiAccessible* node, int depth) {
    // One GError pointer serves every call here. GLib wants it null on entry, so drop() has to
    // follow each call that may set it, before the next one is made.
    GError* error = nullptr;
    auto drop = [&] {
        if (error) g_error_free(error);
        error = nullptr;
    };
    AtspiRole role = atspi_accessible_get_role(node, &error);
    drop();
    // g_free accepts null, so a call that failed and returned nothing needs no check of its own.
    g_free(atspi_accessible_get_name(node, &error));
    drop();
    g_free(atspi_accessible_get_description(node, &error));
    drop();
    if (auto* states = atspi_accessible_get_state_set(node)) g_object_unref(states);
    // The interface getters hand over a reference, which is why each successful one is paired with
    // g_object_unref.
    if (auto* component = atspi_accessible_get_component_iface(node)) {
        g_free(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error));
        drop();
        g_object_unref(component);
    }
    // The text of a password field is never asked for; the role read above is kept for this test.
    if (role != ATSPI_ROLE_PASSWORD_TEXT)
        if (auto* text = atspi_accessible_get_text_iface(node)) {
            // An end offset of -1 stands for the end of the text, so the whole content is
            // transferred.
            g_free(atspi_text_get_text(text, 0, -1, &error));
            drop();
            g_object_unref(text);
        }
    if (auto* action = atspi_accessible_get_action_iface(node)) {
        int n = atspi_action_get_n_actions(action, &error);
        drop();
        for (int i = 0; i < n; ++i) {
            g_free(atspi_action_get_action_name(action, i, &error));
            drop();
        }
        g_object_unref(action);
    }
    // The count includes the node itself: a leaf returns 1, and a window with two leaves under it
    // returns 3.
    int count = 1;
    // The window is depth 0, so elements at depth 40 are still read and counted but their children
    // are not. This also bounds the recursion should a tree ever loop back on itself.
    if (depth >= 40) return count;
    int children = atspi_accessible_get_child_count(node, &error);
    drop();
    for (int i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        drop();
        // An element can vanish between the child count and this request; a null child is left out
        // of the total.
        if (!child) continue;
        count += plainWalk(child, depth + 1);
        g_object_unref(child);
    }
    return count;
}

// The plain walk runs in a process of its own that never switches libatspi's
// cache on, so neither side's cache state leaks into the other's figure:
//   linux_read_bench --plain-walk PID   prints "milliseconds elements"
int plainWalkMain(int pid) {
    if (atspi_init() < 0) return 1;
    // The limits are in milliseconds: a call to an application that does not answer fails after
    // 1.5 seconds instead of holding up the walk for longer.
    atspi_set_timeout(1500, 1500);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (int(atspi_accessible_get_process_id(app, nullptr)) == pid) {
            // The application's first child is taken as the window. main() reads the first window
            // the backend lists, and the two figures compare only while both are the same window.
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, 0, nullptr);
            if (!window) return 1;
            // The clock starts after the connection and the search for the application, so process
            // start-up is not part of the figure.
            auto start = Clock::now();
            int walked = plainWalk(window, 0);
            // walkOnce() parses exactly this pair, a decimal number and an integer, so the two
            // formats have to change together.
            std::printf("%.3f %d\n", ms(Clock::now() - start), walked);
            return 0;
        }
        g_object_unref(app);
    }
    return 1;
}

// One walk in a fresh process, `command` followed by the process id: its
// time and the number of elements.
std::optional<std::pair<double, int>> walkOnce(const std::string& command, pid_t pid) {
    FILE* out = popen((command + " " + std::to_string(pid)).c_str(), "r");
    if (!out) return std::nullopt;
    double took = 0;
    int walked = 0;
    // Both fields must be read; a walker that prints nothing or only a time counts as failed.
    bool read = std::fscanf(out, "%lf %d", &took, &walked) == 2;
    // pclose stands first so that it runs whether or not the output could be parsed: it closes the
    // pipe and collects the child. A nonzero exit status discards the figures too.
    if (pclose(out) != 0 || !read) return std::nullopt;
    return std::make_pair(took, walked);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--plain-walk") return plainWalkMain(std::atoi(argv[2]));
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // --backend-only: only the backend's reads, for profiling them alone.
    bool backendOnly = argc > 2 && std::string(argv[2]) == "--backend-only";
    std::string error;
    auto backend = platform::linux_backend::make(error);
    if (!backend) {
        std::fprintf(stderr, "no desktop: %s\n", error.c_str());
        return 1;
    }
    pid_t pid = 0;
    brivane::client::SpawnOptions byName;
    byName.searchPath = true;
    if ((pid = brivane::client::spawn({"gtk3-widget-factory"}, byName)) < 0) {
        std::fprintf(stderr, "cannot start gtk3-widget-factory\n");
        return 1;
    }
    auto& ax = backend->accessibility();
    std::vector<platform::Element> windows;
    for (int i = 0; i < 300 && windows.empty(); ++i) {
        windows = ax::windows(ax, pid);
        if (windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (windows.empty()) {
        std::fprintf(stderr, "gtk3-widget-factory showed no window\n");
        kill(pid, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let it finish drawing
    platform::Element window = windows.front();
    std::vector<double> backendMs, plainMs, pyatspiMs;
    size_t shown = 0;
    int walked = 0, pyWalked = 0;
    // Debian's own interpreter, which has pyatspi (a virtual environment first in PATH may not).
    const std::string pyatspiWalk = std::string("/usr/bin/python3 ") + BRIVANE_PYATSPI_WALK;
    const std::string plainWalk = "/proc/" + std::to_string(getpid()) + "/exe --plain-walk";
    constexpr auto quiet = std::chrono::seconds(3);
    for (int r = 0; r < rounds; ++r) {
        if (!backendOnly) {
            auto plain = walkOnce(plainWalk, pid);
            if (!plain) {
                std::fprintf(stderr, "the plain walk failed\n");
                kill(pid, SIGTERM);
                return 1;
            }
            plainMs.push_back(plain->first);
            walked = plain->second;
            // The walker's queries leave the application working for a while
            // (it registers the objects asked for and announces them to every
            // client, this one included); let that pass so it is not counted
            // against the next read. Half a second was too short on the
            // January 2027 machine: the read then took 360 ms instead of 30.
            std::this_thread::sleep_for(quiet);
            if (auto py = walkOnce(pyatspiWalk, pid)) {
                pyatspiMs.push_back(py->first);
                pyWalked = py->second;
                std::this_thread::sleep_for(quiet);
            }
        }
        {  // each read is a request of its own, fetching afresh
            platform::linux_backend::AtspiLock lock(platform::linux_backend::atspiMutex());
            dynamic_cast<platform::linux_backend::AtspiAccessibility&>(ax).readAhead().clear();
        }
        window::WindowRegistry registry;
        auto start = Clock::now();
        auto tree = window::formatTree(ax, window, 1000000, registry);
        backendMs.push_back(ms(Clock::now() - start));
        shown = tree.order.size();
    }
    std::printf("window read, %d elements walked (%zu shown), median of %d rounds:\n", walked, shown, rounds);
    if (!pyatspiMs.empty())
        std::printf("  pyatspi walk (%d elements):    %8.1f ms (%.3f ms per element)\n", pyWalked, median(pyatspiMs),
                    median(pyatspiMs) / std::max(pyWalked, 1));
    std::printf("  plain libatspi walk, no cache: %8.1f ms (%.3f ms per element)\n", median(plainMs),
                median(plainMs) / std::max(walked, 1));
    std::printf("  backend (tree rendering):      %8.1f ms (%.3f ms per element)\n", median(backendMs),
                median(backendMs) / std::max(walked, 1));
    if (!pyatspiMs.empty())
        std::printf("  ratio to the pyatspi walk: %.1fx\n", median(pyatspiMs) / std::max(median(backendMs), 1e-9));
    std::printf("  ratio to the plain walk:   %.1fx\n", median(plainMs) / std::max(median(backendMs), 1e-9));
    {
        {
            platform::linux_backend::AtspiLock lock(platform::linux_backend::atspiMutex());
            dynamic_cast<platform::linux_backend::AtspiAccessibility&>(ax).readAhead().clear();
        }
        bench::TimedAccessibility timed(ax);
        window::WindowRegistry registry;
        window::formatTree(timed, window, 1000000, registry);
        std::printf("  one backend read by call (calls, ms):");
        for (const auto& [name, entry] : timed.spent) std::printf(" %s %d %.1f;", name.c_str(), entry.first, entry.second);
        std::printf("\n");
    }

    if (backendOnly) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    core::Context context(*backend);
    std::vector<double> captureMs, importMs;
    std::optional<std::vector<platform::CaptureWindow>> content;
    backend->screenCapture().shareableContent([&](auto list, auto) { content = std::move(list); });
    uint64_t xid = 0;
    for (const auto& w : content.value_or(std::vector<platform::CaptureWindow>{}))
        if (w.ownerPid == pid) xid = w.windowId;
    std::string import = "import -window " + std::to_string(xid) + " /tmp/brivane-import-bench.jpg";
    for (int r = 0; r < rounds && xid; ++r) {
        auto start = Clock::now();
        auto shot = capture::captureWindow(context, pid, window, 1280);
        captureMs.push_back(ms(Clock::now() - start));
        start = Clock::now();
        if (std::system(import.c_str()) != 0) break;
        importMs.push_back(ms(Clock::now() - start));
        if (r == 0)
            std::printf("screenshot %lldx%lld, %zu Base64 characters\n", (long long)shot["width"].get<int64_t>(),
                        (long long)shot["height"].get<int64_t>(), shot["data"].get<std::string>().size());
    }
    std::printf("screenshot, median of %zu rounds:\n", captureMs.size());
    std::printf("  backend capture + JPEG + Base64: %7.1f ms\n", median(captureMs));
    std::printf("  import -window (to JPEG file):   %7.1f ms\n", median(importMs));
    if (!importMs.empty()) std::printf("  ratio: %.1fx\n", median(importMs) / std::max(median(captureMs), 1e-9));

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

#else
int main() {
    std::fprintf(stderr, "built without the Linux desktop backend\n");
    return 1;
}
#endif
