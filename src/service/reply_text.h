// A reply written as compact JSON, byte for byte as nlohmann's dump writes it
// (invalid UTF-8 aside), but with the long texts of a reply (a window's lines,
// a screenshot's Base64) escaped by one plain loop over runs of bytes that
// need nothing, instead of the general serializer's character-by-character
// decoding. Those texts are most of a large reply's bytes.
#pragma once

#include <string>
#include <string_view>

#include "core/rpc.h"

namespace brivane::service {

// Appends the text as a JSON string, quotes included, escaped as nlohmann's
// dump escapes valid UTF-8 (ensure_ascii off). Returns false, with `out` left
// partly written, when the text is not valid UTF-8: the caller then lets
// nlohmann write the whole value, replacing what is invalid.
bool appendJsonString(std::string& out, std::string_view text);

// Appends the value as compact JSON; false as above when some text in it is
// not valid UTF-8.
bool appendJson(std::string& out, const core::Json& value);

}  // namespace brivane::service
