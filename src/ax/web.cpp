#include "ax/web.h"

#include <string>
#include <vector>

#include "ax/readers.h"
#include "platform/ax_names.h"

namespace brivane::ax {

namespace {

constexpr int maxSearchDepth = 8;
constexpr int contentChecks = 25;
constexpr int64_t checkPauseMs = 100;
constexpr std::string_view rendererSuffix = " Helper (Renderer).app";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string joinPath(std::string base, std::string_view component) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + std::string(component);
}

bool hasRendererHelper(const std::vector<std::string>& entries) {
    for (auto& entry : entries)
        if (endsWith(entry, rendererSuffix)) return true;
    return false;
}

// Applications that refuse the manual switch may still be built on a web
// engine: their bundle then carries the engine's renderer helper, either
// directly among the frameworks or inside one framework's helpers.
bool looksLikeWebEngineApp(core::Context& context, platform::Pid pid) {
    auto& workspace = context.workspace();
    auto app = workspace.runningApplication(pid);
    if (!app || !app->bundlePath) return false;
    std::string frameworks = joinPath(*app->bundlePath, "Contents/Frameworks");
    auto entries = workspace.contentsOfDirectory(frameworks).value_or(std::vector<std::string>{});
    if (hasRendererHelper(entries)) return true;
    for (auto& entry : entries) {
        if (!endsWith(entry, ".framework")) continue;
        auto helpers = workspace.contentsOfDirectory(joinPath(frameworks, entry) + "/Versions/Current/Helpers");
        if (helpers && hasRendererHelper(*helpers)) return true;
    }
    return false;
}

}  // namespace

void enableWebAccessibility(core::Context& context, platform::Pid pid) {
    if (!context.webAccessibilityEnabled.insert(pid).second) return;
    auto& ax = context.ax();
    auto application = ax.applicationElement(pid);
    bool accepted = ax.setAttributeValue(application, AX::ManualAccessibility, Value(true)) == platform::ax_error::success;
    if (!accepted && !looksLikeWebEngineApp(context, pid)) return;
    ax.setAttributeValue(application, AX::EnhancedUserInterface, Value(true));
    for (int check = 0; check < contentChecks; ++check) {
        context.clock().sleepMs(checkPauseMs);
        if (hasWebContent(context, pid)) return;
    }
}

bool hasWebContent(core::Context& context, platform::Pid pid) {
    for (auto& window : windows(context.ax(), pid))
        if (holdsWebContent(context, window, 0)) return true;
    return false;
}

bool holdsWebContent(core::Context& context, const platform::Element& element, int depth) {
    if (depth > maxSearchDepth) return false;
    auto& ax = context.ax();
    if (text(ax, element, AX::Role) == std::optional<std::string>(AX::WebArea)) return !children(ax, element).empty();
    for (auto& child : children(ax, element))
        if (holdsWebContent(context, child, depth + 1)) return true;
    return false;
}

}  // namespace brivane::ax
