// Qt's bridge hands a label's words over as the label holds them: rich text
// arrives as the HTML document Qt writes ("<html><head><meta
// name="qrichtext" …><style>…</style></head><body><p>…</p></body></html>").
// A person sees the text, not the markup.
#pragma once

#include <string>
#include <string_view>

namespace brivane::platform::linux_backend {

// Whether a text is such a document: it starts with <html> or <!DOCTYPE HTML
// (letter case and leading white space aside), or carries Qt's marker meta
// tag (name="qrichtext").
bool isRichText(std::string_view text);

// The text as shown: a rich text's markup gone (head, style and script with
// their contents), character references decoded (a no-break space as a
// space), white space runs as one space, a line break at <br> and between
// paragraphs, list items, rows and headings, each line trimmed. Any other text
// is returned as it is.
std::string shownText(std::string text);

}  // namespace brivane::platform::linux_backend
