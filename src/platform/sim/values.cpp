// Conversions between the fixture's JSON and platform values.
#include "platform/sim/values.h"

#include <algorithm>
#include <stdexcept>

namespace brivane::platform::sim {

// Turns a malformed fixture into an exception that quotes the whole array. Missing elements and
// non-numbers, booleans included, are errors; elements beyond those asked for are ignored by the
// callers.
static double numberAt(const Json& array, size_t index) {
    if (!array.is_array() || index >= array.size() || !array[index].is_number())
        throw std::runtime_error("desktop fixture: expected an array of numbers, got " + array.dump());
    return array[index].get<double>();
}

Rect rectFromJson(const Json& json) {
    return Rect{numberAt(json, 0), numberAt(json, 1), numberAt(json, 2), numberAt(json, 3)};
}

// Lists are converted recursively and keep their order. The JSON spelling decides the number type:
// 3 becomes an integer and 3.0 a double.
Value valueFromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null: return Value();
    case Json::value_t::string: return Value(json.get<std::string>());
    case Json::value_t::boolean: return Value(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return Value(json.get<int64_t>());
    case Json::value_t::number_float: return Value(json.get<double>());
    case Json::value_t::array: {
        ValueList list;
        for (auto& item : json) list.push_back(valueFromJson(item));
        return Value(std::move(list));
    }
    case Json::value_t::object:
        // An object is recognised by its key, tested in the order point, size, rect, range; the
        // first one present wins and other keys are ignored.
        if (json.contains("point")) return Value(Point{numberAt(json["point"], 0), numberAt(json["point"], 1)});
        if (json.contains("size")) return Value(Size{numberAt(json["size"], 0), numberAt(json["size"], 1)});
        if (json.contains("rect")) return Value(rectFromJson(json["rect"]));
        if (json.contains("range"))
            return Value(Range{int64_t(numberAt(json["range"], 0)), int64_t(numberAt(json["range"], 1))});
        throw std::runtime_error("desktop fixture: unknown value object " + json.dump());
    default: throw std::runtime_error("desktop fixture: unsupported value " + json.dump());
    }
}

// Collects six bits per character and emits a byte whenever eight are ready. "TWE=" brings 6, then
// 12 bits (emit "M", 4 left), then 10 (emit "a", 2 left), and stops at the padding, giving "Ma".
// Left-over bits are dropped. Line breaks and spaces are not in the alphabet and throw.
static std::string decodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        auto pos = alphabet.find(c);
        if (pos == std::string::npos) throw std::runtime_error("desktop fixture: invalid Base64 in a certificate");
        // Old bits fall off the top of the unsigned buffer, which does no harm since fewer than
        // eight are still pending after each round.
        buffer = (buffer << 6) | uint32_t(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

// A missing field, or one of the wrong type, stays absent instead of failing. An empty
// "certificates" array gives a present but empty list, which differs from no list at all. An entry
// in it that is not a string throws.
SigningInfo signingFromJson(const Json& json) {
    SigningInfo info;
    if (json.contains("identifier") && json["identifier"].is_string()) info.identifier = json["identifier"].get<std::string>();
    if (json.contains("team") && json["team"].is_string()) info.teamIdentifier = json["team"].get<std::string>();
    if (json.contains("certificates") && json["certificates"].is_array()) {
        std::vector<std::string> certificates;
        for (auto& c : json["certificates"]) certificates.push_back(decodeBase64(c.get<std::string>()));
        info.certificates = std::move(certificates);
    }
    return info;
}

std::vector<PasteboardItem> pasteboardFromJson(const Json& json) {
    std::vector<PasteboardItem> items;
    for (auto& item : json) {
        PasteboardItem parsed;
        for (auto& entry : item) {
            std::optional<std::string> data;
            // A null keeps the type in the item but leaves its data absent, the form for data that
            // cannot be read. The order of types is preserved.
            if (!entry.at(1).is_null()) data = entry.at(1).get<std::string>();
            parsed.entries.emplace_back(entry.at(0).get<std::string>(), data);
        }
        items.push_back(std::move(parsed));
    }
    return items;
}

// The location is limited first because the room left for the length depends on it. With size 10,
// location 8 and length 5 become 8 and 2, while location 12 becomes 10 with length 0. Negative
// values become 0.
Range clampRange(Range r, size_t size) {
    int64_t n = int64_t(size);
    r.location = std::clamp<int64_t>(r.location, 0, n);
    r.length = std::clamp<int64_t>(r.length, 0, n - r.location);
    return r;
}

// An attribute without a value accepts anything. Numbers and booleans may replace each other;
// every other kind needs exactly the same alternative, so a point cannot replace a size and null
// cannot replace a text.
bool valueMatchesKind(const Value& current, const Value& value) {
    if (current.isNull()) return true;
    if (current.isText()) return value.isText();
    if (current.isNumber() || current.isBool()) return value.isNumber() || value.isBool();
    return current.data.index() == value.data.index();
}

}  // namespace brivane::platform::sim
