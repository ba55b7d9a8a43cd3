/*
 * Turns accessibility reads into plain values, folding failures into an empty optional or list.
 * text and frame build on attribute(), which drops the error code; children and windows read
 * directly because they need that code to tell an application that did not answer from one with
 * nothing to list.
 */
#include "ax/readers.h"
#include "platform/ax_names.h"

#include <charconv>
#include <cmath>

namespace brivane::ax {

std::optional<Value> attribute(Accessibility& ax, const Element& element, std::string_view name) {
    auto result = ax.copyAttributeValue(element, name);
    // A read that succeeds but carries no value counts as absent too.
    if (result.code != platform::ax_error::success || !result.value) return std::nullopt;
    return std::move(result.value);
}

std::string numberText(const Value& value) {
    if (auto b = value.get<bool>()) return *b ? "1" : "0";
    if (auto i = value.get<int64_t>()) return std::to_string(*i);
    if (auto d = value.get<double>()) {
        if (std::isnan(*d)) return "nan";
        if (std::isinf(*d)) return *d > 0 ? "inf" : "-inf";
        // Whole numbers are written without a fraction: 3.0 gives "3", while 2.5 goes on to
        // to_chars and gives "2.5". The 1e15 bound also keeps the cast to int64_t in range.
        if (*d == std::trunc(*d) && std::fabs(*d) < 1e15) return std::to_string(int64_t(*d));
        char buffer[64];
        // Without a format or precision, to_chars writes the shortest text that reads back as the
        // same double, whatever the locale.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    return {};
}

std::optional<std::string> text(Accessibility& ax, const Element& element, std::string_view name) {
    auto value = attribute(ax, element, name);
    if (!value) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&value->data)) {
        // An empty text becomes no value, so callers have a single case of absence to handle.
        if (s->empty()) return std::nullopt;
        return std::move(*s);
    }
    if (value->isNumber() || value->isBool()) return numberText(*value);
    return std::nullopt;
}

std::vector<Element> children(Accessibility& ax, const Element& element, bool* answered) {
    auto read = ax.copyAttributeValue(element, AX::Children);
    // Set before the early returns below, so the caller's flag is written on every path. An error
    // other than cannotComplete leaves it true with an empty list.
    if (answered) *answered = read.code != platform::ax_error::cannotComplete;
    std::vector<Element> result;
    if (read.code != platform::ax_error::success || !read.value) return result;
    auto* list = std::get_if<platform::ValueList>(&read.value->data);
    if (!list) return result;
    result.reserve(list->size());
    for (auto& item : *list) {
        auto* e = std::get_if<Element>(&item.data);
        if (!e) return {};  // not a list of elements
        result.push_back(std::move(*e));
    }
    return result;
}

std::vector<std::string> actions(Accessibility& ax, const Element& element) {
    auto result = ax.copyActionNames(element);
    if (result.code != platform::ax_error::success || !result.value) return {};
    return std::move(*result.value);
}

std::optional<Rect> frame(Accessibility& ax, const Element& element) {
    auto position = attribute(ax, element, AX::Position);
    if (!position) return std::nullopt;
    auto size = attribute(ax, element, AX::Size);
    if (!size) return std::nullopt;
    if (!position->isBox() || !size->isBox()) return std::nullopt;
    Rect r;
    if (auto p = position->get<platform::Point>()) r.x = p->x, r.y = p->y;
    if (auto s = size->get<platform::Size>()) r.width = s->width, r.height = s->height;
    // A negative size spans back from the origin, as the platform's rectangle
    // functions read it: keep sizes non-negative for everyone who reads them.
    if (r.width < 0) r.x += r.width, r.width = -r.width;
    // The origin must move before the sign flips: y 100 with height -30 becomes y 70 with height
    // 30. The other order would move it the wrong way.
    if (r.height < 0) r.y += r.height, r.height = -r.height;
    return r;
}

std::vector<Element> windows(Accessibility& ax, Pid pid, bool* answered) {
    auto read = ax.copyAttributeValue(ax.applicationElement(pid), AX::Windows);
    if (answered) *answered = read.code != platform::ax_error::cannotComplete;
    std::vector<Element> result;
    if (read.code != platform::ax_error::success || !read.value) return result;
    auto& value = read.value;
    auto list = value->get<platform::ValueList>();
    if (!list) return result;
    for (auto& item : *list) {
        auto e = item.get<Element>();
        // One item that is not an element discards the whole list. appSummary numbers windows by
        // their position here, so skipping just that item would shift the numbers of those after
        // it.
        if (!e) return {};
        result.push_back(*e);
    }
    return result;
}

std::optional<Element> element(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    if (auto e = value->get<Element>()) return *e;
    return std::nullopt;
}

// The role passed in is tested first, which saves a read when it already matches. A subrole that
// is missing or unreadable compares unequal and gives false.
bool isSecure(Accessibility& ax, const Element& element, const std::string& role) {
    if (role == AX::SecureTextField) return true;
    return text(ax, element, AX::Subrole) == std::optional<std::string>(AX::SecureTextField);
}

}  // namespace brivane::ax
