// The helper's state, created by main in a fixed order and handed to every
// module. Requests never overlap, so nothing here is locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"

namespace brivane {

class WindowRegistry;

struct Context {
    explicit Context(platform::Platform& p);

    platform::Platform& platform;
    std::string helperVersion = "0.2.0";
    std::set<platform::Pid> webAccessibilityEnabled;
    std::map<std::string, std::shared_ptr<WindowRegistry>> registries;
    std::optional<platform::Pid> frontBeforeHelper;
    std::optional<platform::Pid> appBroughtForward;
    bool eventSource = false;  // whether an event source could be created
    std::map<std::string, uint16_t> keyCodes;
    std::map<std::string, uint64_t> modifierFlags;
    std::set<std::string> offMainMethods;

    platform::Accessibility& ax() { return platform.accessibility(); }
    platform::Workspace& workspace() { return platform.workspace(); }
    platform::Clock& clock() { return platform.clock(); }
};

}  // namespace brivane
