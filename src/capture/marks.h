// Element numbers drawn onto a screenshot, so that a reader of the image can
// tie what it sees to the numbers of a window's lines.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace brivane::capture {

// One shown element: its number and its frame in the image's pixels.
struct ScreenMark {
    int64_t number = 0;
    platform::Rect frame;
};

// Draws a thin box around every mark's frame and its number in a small
// label, kept inside the image. Marks wholly outside the image are skipped;
// an image that is not RGB of its stated size is left as it is.
void drawMarks(platform::Image& image, const std::vector<ScreenMark>& marks);

}  // namespace brivane::capture
