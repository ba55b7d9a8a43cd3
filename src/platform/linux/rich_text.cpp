/*
 * Turns a label's markup into the plain text a person would see, and hands any other text back
 * untouched. A test of the opening tag or of Qt's marker decides which of the two happens. Rich
 * text then goes through one forward scan that drops tags and decodes references, while a small
 * writer collects the characters. The writer holds spaces and breaks back until another character
 * follows, so runs collapse without a second pass, and a last step trims the lines.
 */
#include "platform/linux/rich_text.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

namespace brivane::platform::linux_backend {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The prefix must already be lower case, since only the text is lowered.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

// Elements whose contents are never shown.
bool hidesContents(const std::string& tag) { return tag == "head" || tag == "style" || tag == "script" || tag == "title"; }

// Elements that begin a line of their own and end it.
bool breaksLine(const std::string& tag) {
    static const char* const tags[] = {"br", "p", "div", "li", "tr", "ul", "ol", "table", "blockquote", "pre", "hr",
                                       "dt", "dd", "h1", "h2", "h3", "h4", "h5", "h6"};
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// The characters a reference at text[at] ('&') stands for, and its length;
// nothing when it is no reference ("a & b").
std::optional<std::pair<std::string, size_t>> reference(std::string_view text, size_t at) {
    // The name between '&' and ';' may have one to nine characters, so a distant ';' in ordinary
    // prose does not make a reference.
    size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > 10 || end == at + 1) return std::nullopt;
    std::string_view name = text.substr(at + 1, end - at - 1);
    gunichar cp = 0;
    if (name[0] == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        for (char c : digits) {
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                               : -1;
            // The range is tested before each multiplication, so cp is at most 0x10FFFF * 16 + 15
            // and cannot wrap round in 32 bits however many digits follow.
            if (digit < 0 || cp > 0x10FFFF) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + gunichar(digit);
        }
    } else {
        static const std::pair<std::string_view, gunichar> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
        for (auto [n, c] : named)
            if (name == n) cp = c;
    }
    // An unknown name leaves cp at 0 and ends here too, so the caller writes its '&' as an
    // ordinary character.
    if (cp == 0 || !g_unichar_validate(cp)) return std::nullopt;
    if (cp == 0xA0) cp = ' ';  // shown as a space, but never folded into others
    // g_unichar_to_utf8 writes up to six bytes and no terminator, so the string is built from the
    // length it returns.
    char utf8[6];
    return std::pair{std::string(utf8, size_t(g_unichar_to_utf8(cp, utf8))), end - at + 1};
}

// The text being written: white space between words pending as one space, a
// line break pending until the next word.
class Writer {
public:
    void space() { space_ = true; }
    void lineBreak() { break_ = true; }
    void add(std::string_view characters) {
        // A pending break wins over a pending space, and neither is written before the first
        // character: "a", space, break, "b" gives "a\nb".
        if (!out_.empty() && (break_ || space_)) out_ += break_ ? '\n' : ' ';
        break_ = space_ = false;
        out_ += characters;
    }
    // Each line trimmed, empty lines left out.
    std::string lines() const {
        // Decoded no-break spaces are in out_ as plain spaces, so a paragraph holding only
        // "&nbsp;" is a blank line here and is dropped.
        std::istringstream in(out_);
        std::string line, all;
        while (std::getline(in, line)) {
            auto first = line.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            if (!all.empty()) all += '\n';
            all += line.substr(first, line.find_last_not_of(' ') - first + 1);
        }
        return all;
    }

private:
    std::string out_;
    bool space_ = false, break_ = false;
};

// For example, "<p>a <b>b</b></p><p>c</p>" gives "a b" and "c" on two lines: the b tags add
// nothing, and the closing and opening p set the same pending break.
std::string fromRichText(std::string_view html) {
    Writer writer;
    int hidden = 0;  // inside how many elements whose contents are not shown
    for (size_t i = 0; i < html.size();) {
        char c = html[i];
        // A '<' followed by anything else is text, as in "a < b".
        if (c == '<' && i + 1 < html.size() &&
            (std::isalpha(static_cast<unsigned char>(html[i + 1])) || html[i + 1] == '/' || html[i + 1] == '!')) {
            if (html.compare(i, 4, "<!--") == 0) {
                size_t end = html.find("-->", i + 4);
                // An unclosed comment swallows the rest of the text.
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            // The tag ends at the first '>' outside a quoted attribute value.
            size_t end = i + 1;
            // Quotes are tracked so that the '>' in title="a>b" does not end the tag. Without a
            // closing '>' the scan stops at the end of the text, and so does the outer loop.
            for (char quote = 0; end < html.size(); ++end) {
                if (quote) {
                    if (html[end] == quote) quote = 0;
                } else if (html[end] == '"' || html[end] == '\'') {
                    quote = html[end];
                } else if (html[end] == '>') {
                    break;
                }
            }
            std::string_view tag = html.substr(i + 1, end - i - 1);
            bool closing = tag.starts_with('/');
            if (closing) tag.remove_prefix(1);
            size_t nameEnd = 0;
            while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd]))) ++nameEnd;
            std::string name = lower(tag.substr(0, nameEnd));
            if (hidesContents(name)) {
                // A stray closing tag must not take the count below zero, or a later hidden
                // element would be shown. A self-closed tag has no contents and is not counted.
                if (closing) hidden = std::max(0, hidden - 1);
                else if (!tag.ends_with('/')) ++hidden;
            } else if (breaksLine(name)) {
                writer.lineBreak();
            } else if (name == "td" || name == "th") {
                writer.space();
            }
            i = end + 1;
            continue;
        }
        // Tags are handled above even while hidden, which is how the closing tag is found.
        if (hidden > 0) {
            ++i;
            continue;
        }
        if (isSpace(c)) {
            writer.space();
            ++i;
        } else if (auto decoded = c == '&' ? reference(html, i) : std::nullopt) {
            writer.add(decoded->first);
            i += decoded->second;
        } else {
            // Copying byte by byte keeps UTF-8 sequences whole, since none of their bytes counts
            // as white space, '<' or '&'.
            writer.add(html.substr(i, 1));
            ++i;
        }
    }
    return writer.lines();
}

}  // namespace

bool isRichText(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && isSpace(text[first])) ++first;
    std::string_view start = text.substr(first);
    if (startsWithNoCase(start, "<!doctype html")) return true;
    if (startsWithNoCase(start, "<html") && (start.size() == 5 || start[5] == '>' || isSpace(start[5]))) return true;
    if (text.find("name=\"qrichtext\"") != std::string_view::npos) return true;
    // Qt takes a text for rich text when it opens with a tag it knows, as
    // its tool tips do ("<p style='white-space:pre'>…</p>"), and closes it.
    if (start.size() < 3 || start[0] != '<') return false;
    size_t end = 1;
    while (end < start.size() && std::isalnum(static_cast<unsigned char>(start[end]))) ++end;
    // The name must end at '>', '/' or white space, so "<b" alone or "<p:x>" is plain text.
    if (end == 1 || end >= start.size() || (start[end] != '>' && start[end] != '/' && !isSpace(start[end])))
        return false;
    std::string tag(start.substr(1, end - 1));
    for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::string_view opening[] = {"p", "b", "i", "u", "s", "a", "em", "strong", "span", "div",
                                                   "font", "qt", "center", "nobr", "tt", "code", "pre", "big",
                                                   "small", "sub", "sup", "h1", "h2", "h3", "h4", "h5", "h6",
                                                   "ul", "ol", "li", "table", "body"};
    for (std::string_view known : opening)
        if (tag == known) return start.find("</") != std::string_view::npos || start.find("/>") != std::string_view::npos;
    return false;
}

// Plain text skips the decoding as well: "a &amp; b" without markup keeps its reference.
std::string shownText(std::string text) {
    if (!isRichText(text)) return text;
    return fromRichText(text);
}

}  // namespace brivane::platform::linux_backend
