// A screenshot member of a reply ({data (Base64), width, height, …}) decoded
// back into RGB pixels, for tests that look at what was drawn.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace brivane::test_support {

// Standard Base64 with padding; nothing when a character is outside the alphabet.
inline std::optional<std::string> base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        auto at = alphabet.find(c);
        if (at == std::string::npos) return std::nullopt;
        bits = bits << 6 | uint32_t(at);
        if ((count += 6) >= 8) bytes += char(bits >> (count -= 8) & 0xFF);
    }
    return bytes;
}

struct DecodedJpeg {
    platform::Image image;
    int subsampling = -1;
};

// JPEG bytes to RGB; nothing when they do not decode.
inline std::optional<DecodedJpeg> decodeJpeg(const std::string& jpeg) {
    tjhandle decoder = tjInitDecompress();
    if (!decoder) return std::nullopt;
    DecodedJpeg out;
    int colours = 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    bool ok = tjDecompressHeader3(decoder, bytes, jpeg.size(), &out.image.width, &out.image.height, &out.subsampling,
                                  &colours) == 0;
    if (ok) {
        out.image.rgb.resize(size_t(out.image.width) * out.image.height * 3);
        ok = tjDecompress2(decoder, bytes, jpeg.size(), out.image.rgb.data(), out.image.width, 0, out.image.height,
                           TJPF_RGB, 0) == 0;
    }
    tjDestroy(decoder);
    if (!ok) return std::nullopt;
    return out;
}

// The screenshot member of a "get_window_state" result as pixels.
inline std::optional<DecodedJpeg> decodeScreenshot(const nlohmann::json& shot) {
    if (!shot.is_object() || !shot.contains("data") || !shot["data"].is_string()) return std::nullopt;
    auto jpeg = base64Decode(shot["data"].get<std::string>());
    if (!jpeg) return std::nullopt;
    return decodeJpeg(*jpeg);
}

}  // namespace brivane::test_support
