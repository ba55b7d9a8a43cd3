#include "menus/methods.h"

#include <optional>
#include <string>
#include <vector>

#include "ax/readers.h"
#include "ax/text.h"
#include "ax/web.h"
#include "core/request.h"
#include "input/events.h"
#include "menus/shortcut.h"
#include "menus/tree.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane::menus {

using core::Json;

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
    std::string title = ax::displayTitle(menuTitle(ax, item));
    if (title.empty()) return std::nullopt;  // separators and untitled items
    Json map = {{"title", title}, {"enabled", !isDisabled(ax, item)}, {"submenu", ownsSubmenu(ax, item)}};
    if (auto character = ax::text(ax, item, AX::MenuItemCmdChar)) {
        auto modifiers = modifierValue(ax::attribute(ax, item, AX::MenuItemCmdModifiers));
        auto shortcut = shortcutText(*character, modifiers);
        if (shortcut && input::canPress(*shortcut)) map["shortcut"] = *shortcut;
    }
    if (ax::text(ax, item, AX::MenuItemMarkChar)) map["checked"] = true;
    return map;
}

// Some applications (Thunar, Gecko) build a menu's items, and update
// whether they are enabled, only when the menu opens. A menu of the menu bar
// or a submenu that lists nothing is opened as a person opens it (pressed,
// then read until its items appear, at most a second) and counted in
// `opened`, and so are the items read from it. Only items that open a menu
// are pressed: pressing another item that lists nothing would choose it.
// Whether the menu an item opens is closed: by its expanded state where it
// has one (Gecko marks its menus showing, open or not), else by its menu.
bool closedMenu(platform::Accessibility& ax, const platform::Element& item) {
    if (auto expanded = ax::text(ax, item, AX::Expanded)) return *expanded == "0";
    for (auto& child : ax::children(ax, item))
        if (ax::text(ax, child, AX::Role) == std::optional<std::string>(AX::Menu))
            return ax::text(ax, child, AX::Hidden) == std::optional<std::string>("1");
    return false;
}

// A submenu opens only from an open menu: the items above one, from the
// menu bar down, are opened where they are closed, each counted in `opened`.
void openAbove(core::Context& context, const platform::Element& item, int& opened) {
    auto& ax = context.ax();
    constexpr int deepest = 8;
    std::vector<platform::Element> above;
    auto up = ax::element(ax::attribute(ax, item, AX::Parent));
    for (int level = 0; up && level < deepest; ++level) {
        auto role = ax::text(ax, *up, AX::Role);
        if (role == std::optional<std::string>(AX::MenuBar)) break;
        if (role == std::optional<std::string>(AX::MenuItem) || role == std::optional<std::string>(AX::MenuBarItem))
            above.push_back(*up);
        up = ax::element(ax::attribute(ax, *up, AX::Parent));
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (!closedMenu(ax, *it)) continue;
        if (ax.performAction(*it, AX::Press) != platform::ax_error::success) return;
        ++opened;
        for (int wait = 0; wait < 20 && closedMenu(ax, *it); ++wait) context.clock().sleepMs(50);
    }
}

std::vector<platform::Element> itemsOf(core::Context& context, const platform::Element& menu, int& opened) {
    auto& ax = context.ax();
    auto items = menuChildren(ax, menu);
    if (!items.empty()) return items;
    const bool top = ax::text(ax, menu, AX::Role) == std::optional<std::string>(AX::MenuBarItem);
    if (!top && !ownsSubmenu(ax, menu)) return items;
    if (!top) openAbove(context, menu, opened);
    if (ax.performAction(menu, AX::Press) != platform::ax_error::success) return items;
    ++opened;
    for (int wait = 0; wait < 20; ++wait) {
        context.clock().sleepMs(50);
        if (auto now = menuChildren(ax, menu); !now.empty()) return now;
    }
    return items;
}

platform::Element walk(core::Context& context, platform::Pid pid, const std::vector<std::string>& path, int& opened) {
    return menuNode(context.ax(), pid, path,
                    [&](const platform::Element& menu) { return itemsOf(context, menu, opened); });
}

// Closes what a walk opened.
void closeMenus(core::Context& context, int opened) {
    for (int i = 0; i < opened; ++i) input::pressKey(context, "escape");
}

// A menu request: the application and the path, with the window and the
// settle option of the action it may be.
struct MenuRequest {
    core::WindowRequest target;
    std::optional<std::vector<std::string>> path;
};

MenuRequest readMenuRequest(const Json& params) { return {core::readWindowRequest(params), readPath(params)}; }

}  // namespace

Json menuItemsMethod(core::Context& context, const Json& params) {
    const MenuRequest request = readMenuRequest(params);
    platform::Pid pid = request.target.pid();
    ax::enableWebAccessibility(context, pid);
    auto path = request.path.value_or(std::vector<std::string>{});
    auto& ax = context.ax();
    int opened = 0;
    Json items = Json::array();
    try {
        platform::Element node = walk(context, pid, path, opened);
        for (auto& child : itemsOf(context, node, opened))
            if (auto map = itemMap(ax, child)) items.push_back(std::move(*map));
    } catch (...) {
        closeMenus(context, opened);
        throw;
    }
    closeMenus(context, opened);
    return items;
}

Json menuMethod(core::Context& context, const Json& params) {
    const MenuRequest request = readMenuRequest(params);
    platform::Pid pid = request.target.pid();
    const auto& path = request.path;
    if (!path || path->empty()) throw core::RPCError("give the menu path, e.g. [\"File\", \"Save\"]");
    auto& ax = context.ax();
    int opened = 0;
    platform::Element item = walk(context, pid, *path, opened);
    if (isDisabled(ax, item)) {
        closeMenus(context, opened);
        throw core::RPCError("menu item \"" + shownPath(*path) + "\" is disabled right now");
    }
    if (ax.performAction(item, AX::Press) != platform::ax_error::success) {
        closeMenus(context, opened);
        throw core::RPCError("could not choose \"" + shownPath(*path) + "\"");
    }
    return window::settleAndAnswer(context, request.target, pid, request.target.window);
}

}  // namespace brivane::menus
