// The helper's state, created by main in a fixed order and handed to every
// module. Requests never overlap, so nothing here is locked. Constants (the
// key tables, the version, the method table) live elsewhere.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/rpc.h"
#include "platform/platform.h"

// Each window's numbered elements, kept here for window/, which alone looks inside.
namespace brivane::window {
class WindowRegistry;
}

namespace brivane::core {

struct Context {
    explicit Context(platform::Platform& p);

    platform::Platform& platform;
    std::set<platform::Pid> webAccessibilityEnabled;
    std::map<std::string, std::shared_ptr<window::WindowRegistry>> registries;
    // The window summaries each application last listed, shown while it does not answer.
    std::map<platform::Pid, Json> lastWindows;
    std::optional<platform::Pid> frontBeforeHelper;
    std::optional<platform::Pid> appBroughtForward;
    bool eventSource = false;  // whether an event source could be created
    // What the running action's window showed before the action ("" for no
    // window), for its "changed"; set only while an action that settles runs.
    std::optional<std::string> signatureBeforeAction;
    // For benchmarks only: told of each settle sample (its text, whether the
    // window was busy, the clock before and after it); unset in the helper.
    std::function<void(const std::string&, bool, double, double)> settleObserver;

    platform::Accessibility& ax() { return platform.accessibility(); }
    platform::Workspace& workspace() { return platform.workspace(); }
    platform::Clock& clock() { return platform.clock(); }
};

}  // namespace brivane::core
