#include "window/wait.h"

#include <cmath>
#include <sstream>

#include "ax/readers.h"
#include "ax/text.h"
#include "ax/web.h"
#include "platform/ax_names.h"
#include "window/find.h"

namespace brivane::window {

using core::Json;

namespace {

constexpr double defaultWaitSeconds = 10;
constexpr int64_t pollMs = 200;
constexpr int64_t answerLimit = 25;

std::string seconds(double value) {
    std::ostringstream out;
    out << std::round(value * 10) / 10;
    return out.str() + " s";
}

double readTimeout(const Json& params) {
    if (!params.contains("timeout") || params["timeout"].is_null()) return defaultWaitSeconds;
    auto value = core::readDouble(params, "timeout");
    if (!value || !std::isfinite(*value) || *value < 0 || *value > maxWaitSeconds)
        throw core::RPCError("'timeout' must be a number of seconds from 0 to 30");
    return *value;
}

struct TitledWindow {
    int64_t index;
    std::string title;
};

// The first window whose title holds the text, by canonical equivalence and
// ignoring case. `answered` is false when the application did not answer.
std::optional<TitledWindow> windowTitled(core::Context& context, platform::Pid pid, const std::string& loweredText,
                                         bool& answered) {
    answered = true;
    auto list = ax::windows(context.ax(), pid, &answered);
    for (size_t i = 0; i < list.size(); ++i) {
        std::string title = ax::sanitizeUtf8(ax::text(context.ax(), list[i], AX::Title).value_or(""));
        if (ax::findText(ax::lowercase(title), loweredText)) return TitledWindow{int64_t(i), title};
    }
    return std::nullopt;
}

// What to wait for: a window's title or a query, never both.
struct WaitRequest {
    platform::Pid pid = 0;
    bool gone = false;
    double timeout = defaultWaitSeconds;
    std::optional<std::string> title;
    std::optional<ElementQuery> query;  // when there is no title
    std::optional<int64_t> window;      // of the query; every window when absent
};

// Every parameter is checked here, before any wait.
WaitRequest readWaitRequest(const Json& params) {
    WaitRequest request;
    request.pid = core::toPid(core::require(params, "pid"));
    request.gone = core::optionalBool(params, "gone").value_or(false);
    request.timeout = readTimeout(params);
    const auto& title = request.title = core::optionalString(params, "window_title");
    if (title && hasQuery(params)) throw core::RPCError("give either 'window_title' or a query ('role', 'text', 'states'), not both");
    if (title && params.contains("window") && !params["window"].is_null())
        throw core::RPCError("'window' belongs to a query; 'window_title' looks at every window of the app");
    if (title && ax::trimWhitespaceAndNewlines(*title).empty()) throw core::RPCError("'window_title' is empty");
    if (!title) {
        if (!hasQuery(params))
            throw core::RPCError("wait_for needs 'window_title' or a query ('role', 'text', 'states')");
        request.query = readQuery(params);
    }
    request.window = core::optionalCount(params, "window");
    return request;
}

}  // namespace

Json waitForMethod(core::Context& context, const Json& params) {
    const WaitRequest request = readWaitRequest(params);
    const platform::Pid pid = request.pid;
    const bool gone = request.gone;
    const double timeout = request.timeout;
    const auto& title = request.title;
    const auto& query = request.query;
    ax::enableWebAccessibility(context, pid);

    auto& clock = context.clock();
    const double start = clock.now();
    const std::string loweredTitle = title ? ax::lowercase(ax::sanitizeUtf8(*title)) : "";
    size_t stillMatching = 0;
    std::string lastTrouble;  // why the last look found nothing to look at
    for (;;) {
        Json answer;
        bool done = false;
        if (title) {
            bool answered = true;
            auto window = windowTitled(context, pid, loweredTitle, answered);
            // An application that does not answer has not closed its window.
            done = answered && window.has_value() != gone;
            if (done && window) answer = {{"window", window->index}, {"title", window->title}};
        } else {
            try {
                FoundElements found =
                    findElements(context, pid, requestedWindows(context, pid, request.window), *query, answerLimit);
                lastTrouble.clear();
                stillMatching = found.matches.size();
                done = found.matches.empty() == gone && !(gone && found.incomplete);
                if (done && !gone)
                    answer = {{"count", found.matches.size()}, {"matches", std::move(found.matches)},
                              {"truncated", found.truncated}};
            } catch (const core::RPCError& error) {
                // No window to look in (yet, or any more): nothing matches.
                lastTrouble = error.message;
                stillMatching = 0;
                done = gone && error.message != core::notRespondingMessage;
            }
        }
        const double waited = clock.now() - start;
        if (done) {
            answer["pid"] = pid;
            answer["waited_ms"] = int64_t(std::llround(waited * 1000));
            if (gone) answer["gone"] = true;
            return answer;
        }
        if (waited >= timeout) {
            const std::string after = "after " + seconds(waited);
            if (title)
                throw core::RPCError(gone ? after + " a window whose title holds \"" + ax::clip(*title, 60) + "\" is still open"
                                    : after + " no window's title holds \"" + ax::clip(*title, 60) + "\"");
            if (gone && !lastTrouble.empty())
                throw core::RPCError(after + " elements matching " + query->describe() + " could not be looked at (" +
                                     lastTrouble + ")");
            if (gone)
                throw core::RPCError(after + " " + std::to_string(stillMatching) +
                                     (stillMatching == 1 ? " element still matches " : " elements still match ") +
                                     query->describe());
            throw core::RPCError(after + " no element matches " + query->describe() +
                                 (lastTrouble.empty() ? "" : " (" + lastTrouble + ")"));
        }
        clock.sleepMs(std::min<int64_t>(pollMs, std::max<int64_t>(1, std::llround((timeout - waited) * 1000))));
    }
}

}  // namespace brivane::window
