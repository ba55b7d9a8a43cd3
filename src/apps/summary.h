// The application summary that "list_apps" and "launch_app" answer with, and
// finding an application by name, bundle identifier or path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::apps {

// {"name", "bundleId", "pid", "active", "windows": [{"window", "title", "size"?, "minimized"?}]}
core::Json appSummary(core::Context& context, const platform::RunningApp& app);
// The first running application, of any activation policy, whose bundle
// identifier or else localized name equals the name as listed (ax::displayTitle),
// ignoring case.
std::optional<platform::RunningApp> runningApp(core::Context& context, std::string_view name);
// An absolute path as given; else the bundle registered under the name as
// identifier; else "<name>.app" in the usual application folders.
std::optional<std::string> findApplicationURL(core::Context& context, const std::string& name);

}  // namespace brivane::apps
