// Conversions between the fixture's JSON and platform values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/types.h"

namespace brivane::platform::sim {

using Json = nlohmann::ordered_json;

// "text" -> text, 3 -> integer, 0.5 -> floating number, true -> boolean,
// null -> no value, [..] -> list, {"point":[x,y]}, {"size":[w,h]},
// {"rect":[x,y,w,h]}, {"range":[location,length]}.
Value valueFromJson(const Json& json);
Rect rectFromJson(const Json& json);
// {"identifier": .., "team": .., "certificates": ["base64 DER", ..]}
SigningInfo signingFromJson(const Json& json);
// [ [["type", "data" or null], ...], ... ]: items, each a list of typed entries
std::vector<PasteboardItem> pasteboardFromJson(const Json& json);

// A range limited to a text of `size` UTF-16 units.
Range clampRange(Range range, size_t size);
// Whether `value` may replace `current` (a text stays text, a number a number).
bool valueMatchesKind(const Value& current, const Value& value);

}  // namespace brivane::platform::sim
