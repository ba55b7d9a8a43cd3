// The steps "launch_app" and "open" share: waiting for the system's answer to
// an open, then briefly for the application's first window.
#pragma once

#include <functional>
#include <string>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::apps {

// Begins an open with `start` and waits for its answer on the context's
// clock; throws "could not open '<name>': <the system's reason>".
platform::RunningApp awaitOpen(core::Context& context, const std::string& name,
                               const std::function<void(platform::Workspace::OpenCompletion)>& start);
// The summary of an opened application once it shows a window, or once the
// brief wait for one has passed.
core::Json summaryOnceShown(core::Context& context, const platform::RunningApp& opened);

}  // namespace brivane::apps
