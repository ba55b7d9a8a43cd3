// "launch_app": find an application, open it when needed, wait briefly for
// its first window; and the waits "open" shares. Runs on the connection thread.
#include "apps/launching.h"
#include "apps/methods.h"
#include "apps/summary.h"
#include "ax/readers.h"
#include "core/answer.h"

namespace brivane::apps {

namespace {

constexpr int windowPolls = 40;
constexpr int64_t windowPollMs = 100;
// The system normally answers an open within seconds; an answer that never
// comes must not hold the connection forever.
constexpr double openAnswerLimitSeconds = 60;
constexpr int64_t openCheckMs = 10;

}  // namespace

platform::RunningApp awaitOpen(core::Context& context, const std::string& name,
                               const std::function<void(platform::Workspace::OpenCompletion)>& start) {
    auto answer = core::Answer<platform::RunningApp>::make();
    start([answer](auto app, auto error) { answer->deliver(std::move(app), std::move(error)); });
    auto reply = answer->await(context.clock(), openAnswerLimitSeconds, openCheckMs);
    if (!reply) throw core::RPCError("could not open '" + name + "': the system did not answer within 60 seconds");
    if (reply->value) return *reply->value;
    throw core::RPCError("could not open '" + name + "': " + reply->error.value_or("unknown"));
}

core::Json summaryOnceShown(core::Context& context, const platform::RunningApp& opened) {
    auto& ax = context.ax();
    for (int poll = 0; poll < windowPolls; ++poll) {
        if (!ax::windows(ax, opened.pid).empty()) break;
        context.clock().sleepMs(windowPollMs);
    }
    // The summary shows the application as it is now, not as it was opened.
    return appSummary(context, context.workspace().runningApplication(opened.pid).value_or(opened));
}

core::Json launchAppMethod(core::Context& context, const core::Json& params) {
    auto name = core::readString(params, "app");
    if (!name || name->empty()) throw core::RPCError("missing 'app'");
    auto& ax = context.ax();
    if (auto running = runningApp(context, *name); running && !ax::windows(ax, running->pid).empty())
        return appSummary(context, *running);
    auto path = findApplicationURL(context, *name);
    if (!path) throw core::RPCError("no app named '" + *name + "' was found");
    // Named another way (by its program, say), the application may already run.
    for (auto& running : context.workspace().runningApplications())
        if (running.bundlePath == *path && !running.terminated && !ax::windows(ax, running.pid).empty())
            return appSummary(context, running);
    platform::RunningApp opened = awaitOpen(context, *name, [&](auto completion) {
        context.workspace().openApplication(*path, true, std::move(completion));
    });
    return summaryOnceShown(context, opened);
}

}  // namespace brivane::apps
