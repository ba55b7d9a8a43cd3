#include "platform/linux/pixels.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace brivane::platform::linux_backend {

// Each target pixel is the mean of the source pixels it covers (a box
// filter): the spans are worked out once per column and row, each target row
// sums its source rows column by column, and the division by the number of
// pixels is a multiplication by its reciprocal, exact for the counts met when
// an image shrinks by up to 64 times each way.
Image scaleImage(const Image& source, int width, int height) {
    Image out;
    out.width = std::max(1, width);
    out.height = std::max(1, height);
    out.rgb.assign(size_t(out.width) * out.height * 3, 0);
    if (source.width <= 0 || source.height <= 0) return out;
    auto span = [](int target, int count, int from) {
        int first = int(int64_t(target) * from / count);
        int last = std::max(first + 1, int(int64_t(target + 1) * from / count));
        return std::pair{std::min(first, from - 1), std::min(last, from)};
    };
    std::vector<std::pair<int, int>> columns(size_t(out.width));
    int widest = 1, tallest = 1;
    for (int tx = 0; tx < out.width; ++tx) {
        columns[size_t(tx)] = span(tx, out.width, source.width);
        widest = std::max(widest, columns[size_t(tx)].second - columns[size_t(tx)].first);
    }
    for (int ty = 0; ty < out.height; ++ty) {
        auto [y0, y1] = span(ty, out.height, source.height);
        tallest = std::max(tallest, y1 - y0);
    }
    // floor(total / n) = (total * ceil(2^32 / n)) >> 32 while total <= 255 n and n < 4104.
    constexpr int exactLimit = 4096;
    const bool reciprocal = int64_t(widest) * tallest <= exactLimit;
    std::vector<uint64_t> inverse(reciprocal ? size_t(widest) * tallest + 1 : 0);
    for (size_t n = 1; n < inverse.size(); ++n) inverse[n] = ((uint64_t(1) << 32) + n - 1) / n;

    std::vector<uint32_t> sums(size_t(source.width) * 3);
    for (int ty = 0; ty < out.height; ++ty) {
        auto [y0, y1] = span(ty, out.height, source.height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = &source.rgb[size_t(y) * source.width * 3];
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += row[i];
        }
        uint8_t* target = &out.rgb[size_t(ty) * out.width * 3];
        const uint32_t rows = uint32_t(y1 - y0);
        for (int tx = 0; tx < out.width; ++tx, target += 3) {
            auto [x0, x1] = columns[size_t(tx)];
            uint32_t r = 0, g = 0, b = 0;
            for (const uint32_t* at = &sums[size_t(x0) * 3]; at < &sums[size_t(x1) * 3]; at += 3) {
                r += at[0];
                g += at[1];
                b += at[2];
            }
            const uint32_t n = rows * uint32_t(x1 - x0);
            if (reciprocal) {
                const uint64_t m = inverse[n];
                target[0] = uint8_t((r * m) >> 32);
                target[1] = uint8_t((g * m) >> 32);
                target[2] = uint8_t((b * m) >> 32);
            } else {
                target[0] = uint8_t(r / n);
                target[1] = uint8_t(g / n);
                target[2] = uint8_t(b / n);
            }
        }
    }
    return out;
}

namespace {
// Sixteen pixels at a time: each 16-byte load of four B G R X pixels is
// shuffled to 12 bytes R G B, and four of those are joined into three stores.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) int bgrxRowToRgbSsse3(const uint8_t* from, uint8_t* to, int count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= count; x += 16, from += 64, to += 48) {
        __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), order);
        __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)), order);
        __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32)), order);
        __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48)), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    return x;
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif
}  // namespace

void bgrxRowToRgb(const uint8_t* from, uint8_t* to, int count, bool vectors) {
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (vectors && hasSsse3()) done = bgrxRowToRgbSsse3(from, to, count);
#else
    (void)vectors;
#endif
    // Byte by byte, which compilers vectorise fairly well on their own.
    from += size_t(done) * 4;
    to += size_t(done) * 3;
    for (int x = done; x < count; ++x, from += 4, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

// Rows of scaled pixels at a time: the strip stays in the cache between
// pixman writing it and its conversion to RGB reading it.
constexpr int stripRows = 16;

// Bilinear while each side shrinks by at most half, else a box filter, as
// Cairo's "good" filter does.
std::optional<Image> scaleBgrx(const uint8_t* pixels, int width, int height, size_t stride, int toWidth,
                               int toHeight) {
    if (!pixels || width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 || stride % 4 ||
        stride < size_t(width) * 4 || stride > size_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;
    // pixman only reads the source; its interface takes the bits as writable.
    PixmanImage source(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height,
                                                reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(pixels)), int(stride)),
                       pixman_image_unref);
    std::vector<uint32_t> strip(size_t(toWidth) * stripRows);
    PixmanImage target(pixman_image_create_bits(PIXMAN_x8r8g8b8, toWidth, stripRows, strip.data(), toWidth * 4),
                       pixman_image_unref);
    if (!source || !target) return std::nullopt;
    const double sx = double(width) / toWidth, sy = double(height) / toHeight;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(source.get(), &transform);
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    if (sx <= 2 && sy <= 2) {
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        int count = 0;
        pixman_fixed_t* box = pixman_filter_create_separable_convolution(
            &count, pixman_double_to_fixed(std::max(sx, 1.0)), pixman_double_to_fixed(std::max(sy, 1.0)),
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        if (!box) return std::nullopt;
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, box, count);
        free(box);
    }
    Image out;
    out.width = toWidth;
    out.height = toHeight;
    out.rgb.resize(size_t(toWidth) * toHeight * 3);
    // Target rows [top, top + rows) sample the source where the whole
    // picture's would: the source offset moves with the strip.
    for (int top = 0; top < toHeight; top += stripRows) {
        const int rows = std::min(stripRows, toHeight - top);
        pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, top, 0, 0, 0, 0, toWidth,
                                 rows);
        for (int row = 0; row < rows; ++row)
            bgrxRowToRgb(reinterpret_cast<const uint8_t*>(&strip[size_t(row) * toWidth]),
                         &out.rgb[size_t(top + row) * toWidth * 3], toWidth);
    }
    return out;
}

}  // namespace brivane::platform::linux_backend
