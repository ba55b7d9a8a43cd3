// JPEG encoding of captured images.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace brivane::capture {

// Baseline JPEG with 4:2:0 chroma subsampling; nothing when the image is
// malformed or the encoder fails.
std::optional<std::string> encodeJpeg(const platform::Image& image, int quality);

}  // namespace brivane::capture
