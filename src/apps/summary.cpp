#include "apps/summary.h"

#include <cmath>
#include <limits>

#include "ax/readers.h"
#include "ax/text.h"
#include "platform/ax_names.h"

namespace brivane::apps {

using core::Json;

namespace {

// Window sizes come from another process; a value that is not a finite
// number cannot be written as an integer and is left out.
std::optional<int64_t> truncatedDimension(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // As a double this limit rounds up to 2^63, one past the largest int64_t, so >= stops each
    // value whose cast would overflow: 1e19 becomes 9223372036854775807.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(std::trunc(value));
}

Json windowSummary(platform::Accessibility& ax, const platform::Element& window, size_t index) {
    Json summary = {{"window", index}, {"title", ax::displayTitle(ax::text(ax, window, AX::Title).value_or(""))}};
    if (auto rect = ax::frame(ax, window)) {
        auto width = truncatedDimension(rect->width), height = truncatedDimension(rect->height);
        if (width && height) summary["size"] = Json::array({*width, *height});
    }
    // ax::text gives a true boolean as "1"; a window that answers false or cannot be read gets no
    // key.
    if (ax::text(ax, window, AX::Minimized) == std::optional<std::string>("1")) summary["minimized"] = true;
    return summary;
}

}  // namespace

Json appSummary(core::Context& context, const platform::RunningApp& app) {
    auto& ax = context.ax();
    Json windows = Json::array();
    bool answered = true;
    if (ax.isProcessTrusted()) {
        auto list = ax::windows(ax, app.pid, &answered);
        for (size_t i = 0; i < list.size() && answered; ++i) windows.push_back(windowSummary(ax, list[i], i));
    }
    // An application that does not answer keeps the windows it last listed.
    if (answered) context.lastWindows[app.pid] = windows;
    else if (auto last = context.lastWindows.find(app.pid); last != context.lastWindows.end()) windows = last->second;
    Json summary{
        {"name", ax::displayTitle(app.localizedName.value_or(""))},
        {"bundleId", ax::displayTitle(app.bundleIdentifier.value_or(""))},
        {"pid", app.pid},
        {"active", app.active},
        {"windows", std::move(windows)},
    };
    if (!answered) summary["responding"] = false;
    return summary;
}

std::optional<platform::RunningApp> runningApp(core::Context& context, std::string_view name) {
    // Compared as listed, so a name from "list_apps" finds its application.
    auto listed = [](std::string_view text) { return ax::lowercase(ax::displayTitle(text)); };
    std::string wanted = listed(name);
    for (auto& app : context.workspace().runningApplications()) {
        if (app.bundleIdentifier && listed(*app.bundleIdentifier) == wanted) return app;
        if (app.localizedName && listed(*app.localizedName) == wanted) return app;
    }
    return std::nullopt;
}

std::optional<std::string> findApplicationURL(core::Context& context, const std::string& name) {
    auto& workspace = context.workspace();
    if (name.starts_with("/")) return name;
    if (auto registered = workspace.urlForApplication(name)) return registered;
    std::string bundleName = name.ends_with(".app") ? name : name + ".app";
    const std::string folders[] = {
        "/Applications", "/System/Applications", "/System/Applications/Utilities", "/Applications/Utilities",
        workspace.homeDirectory() + "/Applications",
    };
    for (auto& folder : folders) {
        std::string candidate = folder + "/" + bundleName;
        if (workspace.fileExists(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace brivane::apps
