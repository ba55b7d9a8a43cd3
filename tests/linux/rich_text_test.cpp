// Qt's rich text read as the words it shows. Pure: the documents are the
// kind Qt writes for a label.
#include <gtest/gtest.h>

#include "platform/linux/rich_text.h"
#include "platform/linux/atspi/vocabulary.h"

namespace brivane::platform::linux_backend {
namespace {

// What Qt 5 writes for a label whose rich text reads "Hello world".
const std::string qtDocument =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'Sans Serif'; font-size:9pt; font-weight:400;\">\n"
    "<p style=\" margin-top:0px; -qt-block-indent:0; text-indent:0px;\">Hello <span style=\" "
    "font-weight:600;\">world</span></p></body></html>";

// shownText first decides from the opening of the text whether it is rich. The tag name must match
// whole, so "<htmlish>" does not count, and a tag such as <b> must also be closed later. Markup
// further in proves nothing: "a <b>b</b> &amp; c" opens with a plain word and comes back
// untouched, its reference undecoded.
TEST(RichText, ShownAsItsText) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // Breaks between blocks appear only between pieces of text, so the two blank paragraphs
    // between A and B add no lines. Runs of source whitespace collapse, but a no-break space is
    // kept as a space of its own: "km &#160;x" gives two. A number is decoded only if it is a
    // Unicode code point: 1114112 is 0x110000, one past the last, so that reference stays as
    // written.
    const std::vector<Case> cases = {
        {"Qt's document", qtDocument, "Hello world"},
        {"paragraphs and breaks are lines", "<html><body><p>One</p><p>Two<br/>Three</p></body></html>",
         "One\nTwo\nThree"},
        {"empty paragraphs leave no empty lines", "<html><p>A</p><p><br /></p><p>  </p><p>B</p></html>", "A\nB"},
        {"source line breaks and runs of space are one space", "<html><body>a\n   b\t\tc</body></html>", "a b c"},
        {"named references", "<html>Fish &amp; chips &lt;3 &quot;now&quot; &apos;ok&apos;</html>",
         "Fish & chips <3 \"now\" 'ok'"},
        {"numeric references", "<HTML>caf&#233; &#x1F600; &#X41;</HTML>", "café 😀 A"},
        {"a no-break space is a space", "<html>10&nbsp;km &#160;x</html>", "10 km  x"},
        {"what is no reference stays", "<html>a & b &bogus; &#; &#xZZ; &#1114112;</html>",
         "a & b &bogus; &#; &#xZZ; &#1114112;"},
        {"a quoted '>' does not end the tag", "<html><a href=\"x>y\" title='>'>link</a></html>", "link"},
        {"comments, scripts and titles are not shown",
         "<html><head><title>T</title></head><!-- note --><script>var a = 1 < 2;</script>shown</html>", "shown"},
        {"table cells apart, rows on lines",
         "<html><table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table></html>", "a b\nc"},
        {"leading space and doctype in any case", "  <!doctype html><p>x</p>", "x"},
        {"the marker alone makes it rich text", "<meta name=\"qrichtext\" content=\"1\" /><b>bold</b>", "bold"},
        {"nothing shown", "<html><head><style>p {}</style></head><body></body></html>", ""},
        {"cut short inside a tag", "<html><p>text</p><span style=\"", "text"},
        {"a tool tip that opens with a paragraph", "<p style='white-space:pre'>Window frame is excluded.</p>",
         "Window frame is excluded."},
        {"opened with a bold tag", "<B>Bold</b> then plain", "Bold then plain"},
        // Not rich text: kept exactly, markup and references included.
        {"a known tag never closed", "<b> marks bold", "<b> marks bold"},
        {"a tag Qt does not know", "<thing>x</thing>", "<thing>x</thing>"},
        {"a less-than sign", "<3 and </3", "<3 and </3"},
        {"plain text", "a <b>b</b> &amp; c", "a <b>b</b> &amp; c"},
        {"a word that starts like the tag", "<htmlish>text", "<htmlish>text"},
        {"plain text with line feeds", "one\n  two  ", "one\n  two  "},
    };
    // A tag cut off at the end of the text is dropped and the words before it stay. A document
    // that shows nothing gives an empty string here.
    for (const auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.name;
}

// Values and option names go through readableText, which reads rich text too.
TEST(RichText, ReadableTextOfRichText) {
    // The same document as in the first case above, so both ways of reading must agree on its
    // words.
    EXPECT_EQ(readableText(qtDocument), std::optional<std::string>("Hello world"));
    // The only paragraph holds a space, so no words remain. readableText then returns no value
    // instead of an empty string, and callers can treat it like an element that has no text.
    EXPECT_EQ(readableText("<html><body><p> </p></body></html>"), std::nullopt);
}

}  // namespace
}  // namespace brivane::platform::linux_backend
