/*
 * Finds a menu element by walking down from an application's menu bar, one title of the path per
 * level. At each level menuNode gets the items from the caller's itemsOf or from menuChildren and
 * follows the first whose normalised title equals the wanted one. menuChildren passes over the
 * menu element between an item and its submenu, so a path holds item titles only. A title that
 * matches nothing ends in an RPCError that tells what was found at that level.
 */
#include "menus/tree.h"

#include "ax/readers.h"
#include "ax/text.h"
#include "core/rpc.h"
#include "platform/ax_names.h"

namespace brivane::menus {

std::vector<platform::Element> menuChildren(platform::Accessibility& ax, const platform::Element& element) {
    auto role = ax::text(ax, element, AX::Role);
    // These two hold their items directly. For any other element only the children of its menus
    // count, so an item without a submenu gives an empty list.
    if (role == AX::MenuBar || role == AX::Menu) return ax::children(ax, element);
    // An item holds its items inside the AXMenu it opens.
    std::vector<platform::Element> items;
    for (auto& child : ax::children(ax, element)) {
        if (ax::text(ax, child, AX::Role) != std::optional<std::string>(AX::Menu)) continue;
        auto inner = ax::children(ax, child);
        items.insert(items.end(), inner.begin(), inner.end());
    }
    return items;
}

bool ownsSubmenu(platform::Accessibility& ax, const platform::Element& item) {
    auto role = ax::text(ax, item, AX::Role);
    if (role != std::optional<std::string>(AX::MenuItem) && role != std::optional<std::string>(AX::MenuBarItem))
        return false;
    for (auto& child : ax::children(ax, item))
        if (ax::text(ax, child, AX::Role) == std::optional<std::string>(AX::Menu)) return true;
    return false;
}

std::string menuTitle(platform::Accessibility& ax, const platform::Element& element) {
    return ax::text(ax, element, AX::Title).value_or("");
}

std::string normalisedTitle(std::string_view raw) {
    // As listed: a title shown by "menu_items" finds its item.
    const std::string title = ax::displayTitle(raw);
    std::string dotted;
    dotted.reserve(title.size());
    static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    for (size_t i = 0; i < title.size();) {
        // The ellipsis is three bytes in UTF-8, so three bytes are compared and skipped together:
        // "Save As…" and "Save As..." both end as "save as...". Near the end substr returns fewer
        // bytes and cannot match.
        if (title.substr(i, ellipsis.size()) == ellipsis) {
            dotted += "...";
            i += ellipsis.size();
        } else {
            dotted += title[i++];
        }
    }
    return ax::lowercase(ax::trimHorizontal(dotted));
}

bool sameMenuTitle(std::string_view a, std::string_view b) { return normalisedTitle(a) == normalisedTitle(b); }

platform::Element menuNode(platform::Accessibility& ax, platform::Pid pid, const std::vector<std::string>& path,
                           const MenuItemsOf& itemsOf) {
    auto read = ax.copyAttributeValue(ax.applicationElement(pid), AX::MenuBar);
    if (read.code == platform::ax_error::cannotComplete) throw core::RPCError(core::notRespondingMessage);
    auto bar = ax::element(read.code == platform::ax_error::success ? std::move(read.value) : std::nullopt);
    if (!bar) throw core::RPCError("the app has no menu bar");
    platform::Element current = *bar;
    for (const std::string& wanted : path) {
        const std::string key = normalisedTitle(wanted);
        // A caller's itemsOf may open the menu to fill it, so it is called once per level and the
        // result also serves the error message below.
        auto candidates = itemsOf ? itemsOf(current) : menuChildren(ax, current);
        bool found = false;
        for (auto& candidate : candidates) {
            if (normalisedTitle(menuTitle(ax, candidate)) == key) {
                current = candidate;
                found = true;
                break;
            }
        }
        if (found) continue;
        std::string titles;
        for (auto& candidate : candidates) {
            std::string title = ax::displayTitle(menuTitle(ax, candidate));
            if (title.empty()) continue;
            if (!titles.empty()) titles += ", ";
            titles += title;
        }
        if (titles.empty()) {
            const std::string owner = ax::displayTitle(menuTitle(ax, current));
            // Addresses are compared, not texts: `wanted` refers into `path`, so the first entry
            // is told from a later one with the same title.
            if (&wanted != &path.front() && !ownsSubmenu(ax, current))
                throw core::RPCError("no menu item \"" + wanted + "\": \"" + owner + "\" opens no submenu");
            throw core::RPCError("no menu item \"" + wanted + "\": " +
                                 (&wanted == &path.front() ? std::string("the menu bar") : "\"" + owner + "\"") +
                                 " lists no items (a menu may fill itself only while it is open: open it with a "
                                 "click, then read the window)");
        }
        throw core::RPCError("no menu item \"" + wanted + "\"; items here: " + titles);
    }
    return current;
}

}  // namespace brivane::menus
