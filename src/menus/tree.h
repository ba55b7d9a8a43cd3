// Walking an application's menu bar by item titles.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace brivane::menus {

// The items shown under a menu bar, a menu, or an item with a submenu.
std::vector<platform::Element> menuChildren(platform::Accessibility& ax, const platform::Element& element);
// Whether an item opens a submenu (an AXMenu child), empty or not: some
// applications (Gecko) build a submenu's items only when it opens.
bool ownsSubmenu(platform::Accessibility& ax, const platform::Element& item);
// "AXTitle" as read, or empty.
std::string menuTitle(platform::Accessibility& ax, const platform::Element& element);
// The title as listed (ax::displayTitle), "…" as "...", outer horizontal space
// trimmed, lower-cased.
std::string normalisedTitle(std::string_view title);
bool sameMenuTitle(std::string_view a, std::string_view b);
// The element a path of titles leads to from the menu bar (the bar itself for
// an empty path); RPCError when the app has no menu bar or a title matches nothing.
// `itemsOf` lists the items of each menu on the way (menuChildren by default).
using MenuItemsOf = std::function<std::vector<platform::Element>(const platform::Element&)>;
platform::Element menuNode(platform::Accessibility& ax, platform::Pid pid, const std::vector<std::string>& path,
                           const MenuItemsOf& itemsOf = nullptr);

}  // namespace brivane::menus
