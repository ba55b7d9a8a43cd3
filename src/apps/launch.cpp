// "launch_app": find an application, open it when needed, wait briefly for
// its first window. Runs on the connection thread.
#include <memory>
#include <mutex>

#include "apps/methods.h"
#include "apps/summary.h"
#include "ax/readers.h"

namespace brivane {

namespace {

constexpr int windowPolls = 40;
constexpr int64_t windowPollMs = 100;
// The system normally answers an open within seconds; an answer that never
// comes must not hold the connection forever.
constexpr double openAnswerLimitSeconds = 60;
constexpr int64_t openCheckMs = 10;

// What the open's completion hands over. The completion may run on any
// thread, before or after openApplication returns, or after the wait gave
// up, so the record is shared and guarded.
struct OpenAnswer {
    std::mutex mutex;
    bool answered = false;
    std::optional<platform::RunningApp> app;
    std::optional<std::string> error;
};

// Opens the bundle with activation and waits for the system's answer on the
// helper's clock, so that the bound also holds on a simulated desktop.
platform::RunningApp openAndWait(Context& context, const std::string& path, const std::string& name) {
    auto answer = std::make_shared<OpenAnswer>();
    context.workspace().openApplication(path, true, [answer](std::optional<platform::RunningApp> app, std::optional<std::string> error) {
        std::lock_guard guard(answer->mutex);
        if (answer->answered) return;  // the completion runs once; be safe if it does not
        answer->answered = true;
        answer->app = std::move(app);
        answer->error = std::move(error);
    });
    auto& clock = context.clock();
    double start = clock.now();
    for (;;) {
        {
            std::lock_guard guard(answer->mutex);
            if (answer->answered) {
                if (answer->app) return *answer->app;
                throw RPCError("could not open '" + name + "': " + answer->error.value_or("unknown"));
            }
        }
        if (clock.now() - start >= openAnswerLimitSeconds)
            throw RPCError("could not open '" + name + "': the system did not answer within 60 seconds");
        clock.sleepMs(openCheckMs);
    }
}

}  // namespace

Json launchAppMethod(Context& context, const Json& params) {
    auto name = readString(params, "app");
    if (!name || name->empty()) throw RPCError("missing 'app'");
    auto& ax = context.ax();
    if (auto running = runningApp(context, *name); running && !ax::windows(ax, running->pid).empty())
        return appSummary(context, *running);
    auto path = findApplicationURL(context, *name);
    if (!path) throw RPCError("no app named '" + *name + "' was found");
    // Named another way (by its program, say), the application may already run.
    for (auto& running : context.workspace().runningApplications())
        if (running.bundlePath == *path && !running.terminated && !ax::windows(ax, running.pid).empty())
            return appSummary(context, running);
    platform::RunningApp opened = openAndWait(context, *path, *name);
    for (int poll = 0; poll < windowPolls; ++poll) {
        if (!ax::windows(ax, opened.pid).empty()) break;
        context.clock().sleepMs(windowPollMs);
    }
    // The summary shows the application as it is now, not as it was opened.
    return appSummary(context, context.workspace().runningApplication(opened.pid).value_or(opened));
}

}  // namespace brivane
