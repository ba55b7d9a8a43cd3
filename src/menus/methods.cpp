#include "menus/methods.h"

#include <optional>
#include <string>
#include <vector>

#include "ax/readers.h"
#include "ax/web.h"
#include "input/events.h"
#include "menus/shortcut.h"
#include "menus/tree.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane {

namespace {

// "path" when it is a list of strings.
std::optional<std::vector<std::string>> readPath(const Json& params) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find("path");
    if (it == params.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> path;
    for (auto& part : *it) {
        if (!part.is_string()) return std::nullopt;
        path.push_back(part.get<std::string>());
    }
    return path;
}

// The path as the client sent it, for messages.
std::string shownPath(const std::vector<std::string>& path) {
    std::string joined;
    for (auto& part : path) {
        if (!joined.empty()) joined += " \xE2\x80\xBA ";
        joined += part;
    }
    return joined;
}

bool isDisabled(platform::Accessibility& ax, const platform::Element& item) {
    return ax::text(ax, item, AX::Enabled) == std::optional<std::string>("0");
}

// A shortcut is listed only when "press_key" can press it exactly as listed.
std::optional<Json> itemMap(platform::Accessibility& ax, const platform::Element& item) {
    std::string title = menus::menuTitle(ax, item);
    if (title.empty()) return std::nullopt;  // separators and untitled items
    Json map = {{"title", title}, {"enabled", !isDisabled(ax, item)}, {"submenu", !menus::menuChildren(ax, item).empty()}};
    if (auto character = ax::text(ax, item, AX::MenuItemCmdChar)) {
        auto modifiers = menus::modifierValue(ax::attribute(ax, item, AX::MenuItemCmdModifiers));
        auto shortcut = menus::shortcutText(*character, modifiers);
        if (shortcut && canPress(*shortcut)) map["shortcut"] = *shortcut;
    }
    if (ax::text(ax, item, AX::MenuItemMarkChar)) map["checked"] = true;
    return map;
}

}  // namespace

Json menuItemsMethod(Context& context, const Json& params) {
    platform::Pid pid = toPid(require(params, "pid"));
    ax::enableWebAccessibility(context, pid);
    auto path = readPath(params).value_or(std::vector<std::string>{});
    auto& ax = context.ax();
    platform::Element node = menus::menuNode(ax, pid, path);
    Json items = Json::array();
    for (auto& child : menus::menuChildren(ax, node))
        if (auto map = itemMap(ax, child)) items.push_back(std::move(*map));
    return items;
}

Json menuMethod(Context& context, const Json& params) {
    platform::Pid pid = toPid(require(params, "pid"));
    auto path = readPath(params);
    if (!path || path->empty()) throw RPCError("give the menu path, e.g. [\"File\", \"Save\"]");
    auto& ax = context.ax();
    platform::Element item = menus::menuNode(ax, pid, *path);
    if (isDisabled(ax, item)) throw RPCError("menu item \"" + shownPath(*path) + "\" is disabled right now");
    if (ax.performAction(item, AX::Press) != platform::ax_error::success)
        throw RPCError("could not choose \"" + shownPath(*path) + "\"");
    int64_t settled = wantsSettle(params) ? settle(context, pid, readInt(params, "window").value_or(0)) : 0;
    return Json{{"ok", true}, {"settled_ms", settled}};
}

}  // namespace brivane
