#include "window/find.h"

#include <algorithm>
#include <iterator>

#include "ax/readers.h"
#include "ax/text.h"
#include "ax/web.h"
#include "platform/ax_names.h"
#include "platform/read_limits.h"
#include "window/registry.h"
#include "window/render.h"

namespace brivane::window {

using core::Json;

namespace {

constexpr int64_t defaultMatchLimit = 25, maxMatchLimit = 500;
// As many elements per window as the largest read shows.
constexpr int64_t walkLimit = maxElementLimit;

// The roles reads show, as their lines write them.
constexpr const char* shownRoles[] = {
    "BusyIndicator", "Button", "Cell", "CheckBox", "ComboBox", "Dialog", "Group", "Heading", "Image",
    "Incrementor", "LayoutArea", "LevelIndicator", "Link", "List", "Menu", "MenuBar", "MenuBarItem",
    "MenuButton", "MenuItem", "Outline", "PopUpButton", "ProgressIndicator", "RadioButton", "Row",
    "ScrollArea", "ScrollBar", "SearchField", "SecureTextField", "Slider", "SplitGroup", "Splitter",
    "StaticText", "TabButton", "TabGroup", "Table", "TextArea", "TextField", "Toggle", "Toolbar",
    "Unknown", "WebArea", "Window"};

struct StateName {
    const char* name;
    ElementState state;
};
constexpr StateName stateNames[] = {{"enabled", ElementState::enabled},
                                    {"focused", ElementState::focused},
                                    {"checked", ElementState::checked},
                                    {"selected", ElementState::selected}};

const char* nameOf(ElementState state) {
    for (const auto& entry : stateNames)
        if (entry.state == state) return entry.name;
    return "?";
}

std::string roleList() {
    std::string out;
    for (const char* role : shownRoles) out += (out.empty() ? "" : ", ") + std::string(role);
    return out;
}

bool contains(const std::optional<std::string>& text, const std::string& loweredNeedle) {
    return text && ax::findText(ax::lowercase(*text), loweredNeedle).has_value();
}

// Checked and selected are asked only of elements that passed the cheaper tests.
bool hasState(platform::Accessibility& ax, const ShownElement& shown, ElementState state) {
    switch (state) {
        case ElementState::enabled: return shown.enabled;
        case ElementState::focused: return shown.focused;
        case ElementState::checked:
            if (shown.role == "MenuItem" && ax::text(ax, shown.element, AX::MenuItemMarkChar)) return true;
            return (shown.role == "CheckBox" || shown.role == "RadioButton" || shown.role == "Toggle" ||
                    shown.role == "MenuItem") &&
                   shown.value == std::optional<std::string>("1");
        case ElementState::selected:
            if (ax::text(ax, shown.element, AX::Selected) == std::optional<std::string>("1")) return true;
            return shown.role == "TabButton" && shown.value == std::optional<std::string>("1");
    }
    return false;
}

}  // namespace

std::string ElementQuery::describe() const {
    std::vector<std::string> parts;
    if (role) parts.push_back("role " + *role);
    if (text) parts.push_back("text \"" + ax::clip(*text, 60) + "\"");
    for (auto state : states) parts.push_back(nameOf(state));
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

bool hasQuery(const Json& params) {
    for (const char* key : {"role", "text", "states"})
        if (params.contains(key) && !params[key].is_null()) return true;
    return false;
}

ElementQuery readQuery(const Json& params) {
    ElementQuery query;
    if (auto role = core::optionalString(params, "role")) {
        std::string wanted = ax::lowercase(role->compare(0, 2, "AX") == 0 ? role->substr(2) : *role);
        for (const char* known : shownRoles)
            if (ax::lowercase(known) == wanted) query.role = known;
        if (!query.role)
            throw core::RPCError("unknown role '" + ax::clip(ax::sanitizeUtf8(*role), 40) +
                                 "'; roles are named as reads show them: " + roleList());
    }
    if (auto text = core::optionalString(params, "text")) {
        if (ax::trimWhitespaceAndNewlines(*text).empty()) throw core::RPCError("'text' is empty");
        query.text = ax::sanitizeUtf8(*text);
    }
    if (params.contains("states") && !params["states"].is_null()) {
        const Json& states = params["states"];
        if (!states.is_array()) throw core::RPCError("'states' must be a list of state names");
        for (const auto& entry : states) {
            const StateName* found = nullptr;
            if (entry.is_string())
                for (const auto& known : stateNames)
                    if (entry.get<std::string>() == known.name) found = &known;
            if (!found)
                throw core::RPCError("unknown state " + (entry.is_string() ? "'" + ax::clip(ax::sanitizeUtf8(entry.get<std::string>()), 40) + "'" : entry.dump()) +
                                     "; states are enabled, focused, checked, selected");
            if (std::find(query.states.begin(), query.states.end(), found->state) == query.states.end())
                query.states.push_back(found->state);
        }
    }
    if (!query.role && !query.text && query.states.empty())
        throw core::RPCError("the query is empty: give 'role', 'text' or 'states'");
    return query;
}

std::vector<int64_t> requestedWindows(core::Context& context, platform::Pid pid, std::optional<int64_t> window) {
    bool answered = true;
    auto list = ax::windows(context.ax(), pid, &answered);
    if (!answered) throw core::RPCError(core::notRespondingMessage);
    if (list.empty()) throw core::RPCError(noWindowsMessage(context, pid));
    if (window && *window >= int64_t(list.size()))
        throw core::RPCError("window " + std::to_string(*window) + " is not open; the app has " +
                             std::to_string(list.size()) + (list.size() == 1 ? " window" : " windows"));
    if (window) return {*window};
    std::vector<int64_t> all(list.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int64_t(i);
    return all;
}

FoundElements findElements(core::Context& context, platform::Pid pid, const std::vector<int64_t>& windows,
                           const ElementQuery& query, int64_t limit) {
    auto& ax = context.ax();
    FoundElements found;
    const std::optional<std::string> needle = query.text ? std::optional(ax::lowercase(*query.text)) : std::nullopt;
    bool answered = true;
    auto list = ax::windows(ax, pid, &answered);
    if (!answered) throw core::RPCError(core::notRespondingMessage);
    for (int64_t window : windows) {
        if (window >= int64_t(list.size())) continue;  // closed since
        WindowRegistry& known = registryForRead(context, WindowRef{pid, window, list[size_t(window)], window});
        auto visit = [&](const ShownElement& shown) {
            if (query.role && shown.role != *query.role) return;
            if (needle && !contains(shown.label, *needle) && !contains(shown.value, *needle)) return;
            for (auto state : query.states)
                if (!hasState(ax, shown, state)) return;
            if (int64_t(found.matches.size()) >= limit) {
                found.truncated = true;
                return;
            }
            found.matches.push_back({{"window", window},
                                     {"element", shown.number},
                                     {"line", shown.line},
                                     {"ancestors", shown.ancestors}});
        };
        // Every shown element is numbered, as a read numbers it; the lines
        // are no base for a later read's changes, which stay those of the
        // last read.
        RenderedTree tree = formatTree(ax, list[size_t(window)], walkLimit, known, false, visit);
        if (tree.unanswered > 0) found.incomplete = true;
    }
    return found;
}

namespace {

struct FindRequest {
    platform::Pid pid = 0;
    ElementQuery query;
    int64_t limit = defaultMatchLimit;
    std::optional<int64_t> window;  // every window when absent
};

FindRequest readFindRequest(const Json& params) {
    FindRequest request;
    request.pid = core::toPid(core::require(params, "pid"));
    request.query = readQuery(params);
    request.limit = std::min(core::optionalCount(params, "limit", 1).value_or(defaultMatchLimit), maxMatchLimit);
    request.window = core::optionalCount(params, "window");
    return request;
}

}  // namespace

Json findElementsMethod(core::Context& context, const Json& params) {
    const FindRequest request = readFindRequest(params);
    const platform::Pid pid = request.pid;
    ax::enableWebAccessibility(context, pid);
    FoundElements found = findElements(context, pid, requestedWindows(context, pid, request.window), request.query,
                                       request.limit);
    Json result = {{"pid", pid}, {"count", found.matches.size()}, {"matches", std::move(found.matches)},
                   {"truncated", found.truncated}};
    if (found.incomplete) result["incomplete"] = true;
    return result;
}

}  // namespace brivane::window
