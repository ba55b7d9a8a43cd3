// Scaling and converting pixels, with no display involved: 8-bit RGB images
// scaled by averaging, and 32-bit B G R X rows as the packed RGB the helper's
// images hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// Scales 8-bit RGB pixels to another size, averaging the source pixels each
// target pixel covers.
Image scaleImage(const Image& source, int width, int height);

// One row of `count` 32-bit pixels laid out B G R X in memory, as packed
// R G B. With SSSE3 sixteen pixels go at a time; `vectors` false keeps to the
// plain loop that other processors use.
void bgrxRowToRgb(const uint8_t* from, uint8_t* to, int count, bool vectors = true);

// 32-bit B G R X pixels, `stride` bytes a row, scaled by pixman to packed RGB
// of the target size; none for sizes or a stride it cannot take.
std::optional<Image> scaleBgrx(const uint8_t* pixels, int width, int height, size_t stride, int toWidth,
                               int toHeight);

}  // namespace brivane::platform::linux_backend
