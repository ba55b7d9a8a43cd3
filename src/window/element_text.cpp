#include "window/element_text.h"

#include <algorithm>

#include "ax/readers.h"
#include "ax/text.h"
#include "platform/ax_names.h"
#include "core/request.h"
#include "platform/text_units.h"
#include "window/lookup.h"
#include "window/registry.h"

namespace brivane::window {

using core::Json;

namespace {

// The text an element shows: its value, else its label (a button's or a
// heading's text). A value that is an empty text counts: an empty field has
// a text, of no characters.
std::optional<std::string> shownText(platform::Accessibility& ax, const platform::Element& element) {
    if (auto value = ax::attribute(ax, element, AX::Value)) {
        if (auto* text = std::get_if<std::string>(&value->data)) return *text;
        if (auto number = ax::text(ax, element, AX::Value)) return number;
    }
    if (auto label = ax::text(ax, element, AX::Title)) return label;
    return ax::text(ax, element, AX::Description);
}

// The character at or before a UTF-16 offset (`roundUp`: at or after).
int64_t characterAt(const std::vector<int64_t>& starts, int64_t units, bool roundUp) {
    auto at = roundUp ? std::lower_bound(starts.begin(), starts.end(), units)
                      : std::upper_bound(starts.begin(), starts.end(), units) - 1;
    return std::clamp<int64_t>(at - starts.begin(), 0, int64_t(starts.size()) - 1);
}

struct TextPageRequest {
    int64_t offset = 0;
    std::optional<int64_t> length;  // to the end when absent
    core::WindowRequest target;
};

TextPageRequest readTextPageRequest(const Json& params) {
    TextPageRequest request;
    request.offset = core::optionalCount(params, "offset").value_or(0);
    request.length = core::optionalCount(params, "length");
    request.target = core::readWindowRequest(params);
    return request;
}

}  // namespace

Json getTextMethod(core::Context& context, const Json& params) {
    const TextPageRequest request = readTextPageRequest(params);
    const int64_t offset = request.offset;
    const auto& length = request.length;
    WindowRef w = windowWithWebContent(context, request.target);
    platform::Element element = cachedElement(context, request.target.element, w);
    const int64_t number = request.target.elementNumber();
    auto& ax = context.ax();
    // Never a secure field's text, whatever the application would hand out.
    if (ax::isSecure(ax, element, ax::text(ax, element, AX::Role).value_or("")))
        throw core::RPCError("element " + std::to_string(number) + " is a secure field; its text is not read");
    auto raw = shownText(ax, element);
    if (!raw) throw core::RPCError("element " + std::to_string(number) + " has no text");
    const std::string text = ax::sanitizeUtf8(*raw);
    const std::vector<int64_t> starts = ax::graphemeStarts(text);
    const int64_t total = int64_t(starts.size()) - 1;
    if (offset > total)
        throw core::RPCError("'offset' " + std::to_string(offset) + " is beyond the text's " + std::to_string(total) +
                             " characters");
    const int64_t asked = std::min(length.value_or(total - offset), total - offset);
    const int64_t count = std::min(asked, textPageLimit);
    const std::u16string units = platform::toUtf16(text);
    const int64_t from = starts[size_t(offset)], to = starts[size_t(offset + count)];

    Json result = {{"text", platform::fromUtf16(std::u16string_view(units).substr(size_t(from), size_t(to - from)))},
                   {"offset", offset},
                   {"length", count},
                   {"total", total},
                   {"truncated", count < asked}};
    // The platform counts the selection in UTF-16 units; the answer in characters.
    if (auto selected = ax::attribute(ax, element, AX::SelectedTextRange)) {
        if (const auto* range = selected->get<platform::Range>(); range && range->location >= 0 && range->length >= 0) {
            // A stretch that splits characters takes them whole; a caret
            // inside one stands before it.
            int64_t first = characterAt(starts, range->location, false);
            int64_t last = characterAt(starts, range->location + range->length, true);
            if (range->length > 0)
                result["selection"] = {{"offset", first}, {"length", last - first}};
            else
                result["caret"] = first;
        }
    }
    return result;
}

}  // namespace brivane::window
