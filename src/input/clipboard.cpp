#include "input/clipboard.h"

#include "ax/text.h"

namespace brivane::input {

// Only the plain text is handed out: other types (files, images, rich
// text) may hold what the user did not mean to share, and cost the agent
// nothing to be without. The text goes to the client that asked and
// nowhere else.
core::Json getClipboardMethod(core::Context& context, const core::Json&) {
    for (const auto& item : context.platform.pasteboard().pasteboardItems())
        for (const auto& [type, data] : item.entries) {
            if (type != platform::pasteboardTypeString || !data) continue;
            const std::string text = ax::sanitizeUtf8(*data);
            const auto length = int64_t(ax::graphemeCount(text));
            const bool truncated = length > clipboardTextLimit;
            return {{"text", truncated ? ax::firstGraphemes(text, size_t(clipboardTextLimit)) : text},
                    {"length", length},
                    {"truncated", truncated},
                    {"has_text", true}};
        }
    return {{"text", ""}, {"length", 0}, {"truncated", false}, {"has_text", false}};
}

}  // namespace brivane::input
