// Element readers. Every platform failure becomes no value: an absent
// optional or an empty list. Callers decide what absence means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace brivane::ax {

using platform::Accessibility;
using platform::Element;
using platform::Pid;
using platform::Rect;
using platform::Value;

std::optional<Value> attribute(Accessibility& ax, const Element& element, std::string_view name);
// Text of an attribute: a non-empty text, or a number or boolean as its
// decimal text ("1"/"0" for booleans); nothing for anything else.
std::optional<std::string> text(Accessibility& ax, const Element& element, std::string_view name);
// The "AXChildren"; `answered`, when given, is set to false when the
// application did not answer in time (the list is then missing, not empty).
std::vector<Element> children(Accessibility& ax, const Element& element, bool* answered = nullptr);
std::vector<std::string> actions(Accessibility& ax, const Element& element);
// Rectangle from "AXPosition" and "AXSize"; a box of the wrong kind leaves that half zero.
std::optional<Rect> frame(Accessibility& ax, const Element& element);
// The "AXWindows" of a process's application element. `answered`, when
// given, is set to false when the application did not answer in time
// (cannot complete): no list then, which is not the same as no windows.
std::vector<Element> windows(Accessibility& ax, Pid pid, bool* answered = nullptr);
std::optional<Element> element(const std::optional<Value>& value);
bool isSecure(Accessibility& ax, const Element& element, const std::string& role);
// The decimal text of a number value, as the platform writes it.
std::string numberText(const Value& value);

}  // namespace brivane::ax
