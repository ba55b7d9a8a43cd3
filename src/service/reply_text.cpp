#include "service/reply_text.h"

#include <cstdint>

namespace brivane::service {

using core::Json;

namespace {

// Texts shorter than this are left to nlohmann: the loop pays off on long ones.
constexpr size_t longText = 256;
// Objects nested deeper than this are left to nlohmann too (a request's "id"
// may nest far; a reply's own members do not).
constexpr int ownLevels = 3;

// The length of the well-formed UTF-8 sequence starting at text[i] (a lead
// byte of 0x80 or more), or 0 when it is not one: the table of well-formed
// sequences (no overlong forms, no surrogates, nothing past U+10FFFF), which
// is exactly what nlohmann's decoder accepts.
size_t sequenceLength(std::string_view text, size_t i) {
    auto at = [&](size_t k) { return k < text.size() ? uint8_t(text[k]) : uint8_t(0); };
    auto tail = [](uint8_t b) { return b >= 0x80 && b <= 0xBF; };
    const uint8_t lead = at(i), second = at(i + 1);
    if (lead >= 0xC2 && lead <= 0xDF) return tail(second) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && tail(at(i + 2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && tail(at(i + 2)) && tail(at(i + 3)) ? 4 : 0;
    }
    return 0;
}

void appendDumped(std::string& out, const Json& value) {
    out += value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

bool appendValue(std::string& out, const Json& value, int level) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() >= longText) return appendJsonString(out, text);
    } else if (value.is_object() && level < ownLevels) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += ',';
            first = false;
            if (!appendJsonString(out, key)) return false;
            out += ':';
            if (!appendValue(out, member, level + 1)) return false;
        }
        out += '}';
        return true;
    }
    try {
        appendDumped(out, value);
        return true;
    } catch (const Json::type_error&) {
        return false;  // invalid UTF-8 somewhere inside
    }
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            size_t length = sequenceLength(text, i);
            if (length == 0) return false;
            i += length;
            continue;
        }
        out.append(text.data() + run, i - run);
        out += '\\';
        switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\b': out += 'b'; break;
            case '\t': out += 't'; break;
            case '\n': out += 'n'; break;
            case '\f': out += 'f'; break;
            case '\r': out += 'r'; break;
            default:
                out += "u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
    return true;
}

bool appendJson(std::string& out, const Json& value) { return appendValue(out, value, 0); }

}  // namespace brivane::service
