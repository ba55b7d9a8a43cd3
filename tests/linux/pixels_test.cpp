// Scaling and converting pixels. These need no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/linux/pixels.h"

namespace brivane::platform::linux_backend {
namespace {

TEST(Scaling, AveragesAndKeepsTheRequestedSize) {
    Image source{4, 2, {}};
    for (int i = 0; i < 8; ++i) {  // left half black, right half white
        uint8_t v = (i % 4) < 2 ? 0 : 200;
        source.rgb.insert(source.rgb.end(), {v, v, v});
    }
    auto half = scaleImage(source, 2, 1);
    ASSERT_EQ(half.rgb.size(), 6u);
    EXPECT_EQ(half.rgb[0], 0);
    EXPECT_EQ(half.rgb[3], 200);
    auto odd = scaleImage(source, 3, 1);
    EXPECT_EQ(odd.width, 3);
    EXPECT_EQ(odd.rgb.size(), 9u);
    auto empty = scaleImage(Image{}, 0, 0);  // never an image without pixels
    EXPECT_EQ(empty.width, 1);
    EXPECT_EQ(empty.rgb.size(), 3u);
}

// Each 32-bit pixel B G R X becomes R G B, in the vector loop's blocks of
// sixteen, in its tail and in the plain loop alike, and nothing past the row
// is written.
TEST(Scaling, BgrxRowsBecomeRgb) {
    for (bool vectors : {true, false})
        for (int count : {0, 1, 5, 15, 16, 17, 32, 47, 100}) {
            SCOPED_TRACE(std::to_string(count) + (vectors ? " pixels, vectors" : " pixels, plain"));
            std::vector<uint8_t> from(size_t(count) * 4);
            for (size_t i = 0; i < from.size(); ++i) from[i] = uint8_t(i * 7 + 3);
            const uint8_t guard = 0xA5;
            std::vector<uint8_t> to(size_t(count) * 3 + 64, guard);
            bgrxRowToRgb(from.data(), to.data(), count, vectors);
            for (int x = 0; x < count; ++x) {
                const uint8_t* pixel = &from[size_t(x) * 4];  // B G R X
                ASSERT_EQ(to[size_t(x) * 3], pixel[2]) << "red of pixel " << x;
                ASSERT_EQ(to[size_t(x) * 3 + 1], pixel[1]) << "green of pixel " << x;
                ASSERT_EQ(to[size_t(x) * 3 + 2], pixel[0]) << "blue of pixel " << x;
            }
            EXPECT_EQ(std::count(to.begin() + count * 3, to.end(), guard), 64);
        }
    const uint8_t bgrx[] = {0x10, 0x20, 0x30, 0xFF};
    uint8_t rgb[3] = {};
    bgrxRowToRgb(bgrx, rgb, 1);
    EXPECT_EQ(rgb[0], 0x30);
    EXPECT_EQ(rgb[2], 0x10);
}

// Scaling out of 32-bit pixels, strip by strip: red rises with the column
// and green with the row, from 0 to 255, so each target pixel must hold about
// the value at the centre of the source area it stands for. A strip sampling
// the wrong source rows, or swapped channels, is far off.
TEST(Scaling, BgrxScaledToRgbFollowsTheSource) {
    struct Case {
        int width, height, padding, toWidth, toHeight;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {40, 80, 0, 40, 80, 0},      // the same size: the pixels themselves
        {40, 80, 0, 30, 70, 3},      // bilinear, over several strips and a part strip
        {40, 80, 8, 13, 20, 9},      // a box filter, from rows with padding after them
        {40, 33, 0, 20, 33, 2},      // two whole strips and one row
        {3, 80, 4, 1, 7, 9},         // one column, a box over whole strips
        {700, 500, 0, 640, 457, 2},  // large enough for the top half to go to a second thread
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.toWidth) +
                     "x" + std::to_string(c.toHeight));
        const double redStep = 255.0 / std::max(1, c.width - 1), greenStep = 255.0 / std::max(1, c.height - 1);
        const size_t stride = size_t(c.width) * 4 + size_t(c.padding);
        std::vector<uint8_t> source(stride * size_t(c.height), 0xEE);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t* pixel = &source[size_t(y) * stride + size_t(x) * 4];
                pixel[0] = 77;                                    // blue
                pixel[1] = uint8_t(std::lround(y * greenStep));   // green
                pixel[2] = uint8_t(std::lround(x * redStep));     // red
                pixel[3] = 0xFF;
            }
        auto scaled = scaleBgrx(source.data(), c.width, c.height, stride, c.toWidth, c.toHeight);
        ASSERT_TRUE(scaled);
        ASSERT_EQ(scaled->width, c.toWidth);
        ASSERT_EQ(scaled->height, c.toHeight);
        ASSERT_EQ(scaled->rgb.size(), size_t(c.toWidth) * c.toHeight * 3);
        const double sx = double(c.width) / c.toWidth, sy = double(c.height) / c.toHeight;
        auto centre = [](int target, double scale, int count) {
            return std::clamp((target + 0.5) * scale - 0.5, 0.0, double(count - 1));
        };
        for (int y = 0; y < c.toHeight; ++y)
            for (int x = 0; x < c.toWidth; ++x) {
                const uint8_t* pixel = &scaled->rgb[(size_t(y) * c.toWidth + x) * 3];
                ASSERT_NEAR(pixel[0], redStep * centre(x, sx, c.width), c.tolerance + 0.5) << "at " << x << "," << y;
                ASSERT_NEAR(pixel[1], greenStep * centre(y, sy, c.height), c.tolerance + 0.5) << "at " << x << "," << y;
                ASSERT_EQ(pixel[2], 77) << "at " << x << "," << y;
            }
    }
    std::vector<uint8_t> pixels(16 * 4);
    EXPECT_FALSE(scaleBgrx(pixels.data(), 4, 4, 12, 2, 2)) << "rows shorter than the width";
    EXPECT_FALSE(scaleBgrx(pixels.data(), 4, 4, 16, 0, 2)) << "no target";
    EXPECT_FALSE(scaleBgrx(nullptr, 4, 4, 16, 2, 2)) << "no pixels";
}

}  // namespace
}  // namespace brivane::platform::linux_backend
