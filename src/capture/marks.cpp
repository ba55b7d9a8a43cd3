#include "capture/marks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace brivane::capture {

namespace {

// Saturated middle tones: white text reads on each, and each stands out from
// both light and dark windows. Neighbouring numbers get different colours.
struct Colour {
    double r, g, b;
};
constexpr Colour palette[] = {
    {0.84, 0.15, 0.24}, {0.11, 0.31, 0.85}, {0.04, 0.56, 0.24},
    {0.72, 0.20, 0.62}, {0.76, 0.37, 0.00}, {0.00, 0.51, 0.56},
};
constexpr double strokeWidth = 1.5;
constexpr double fontSize = 11;
constexpr double padding = 2;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

bool finite(const platform::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The part of `r` within the image grown by a pixel, so that clipped edges
// of a box still show and no coordinate is huge.
platform::Rect clamped(const platform::Rect& r, int width, int height) {
    double x0 = std::clamp(r.minX(), -1.0, width + 1.0), x1 = std::clamp(r.maxX(), -1.0, width + 1.0);
    double y0 = std::clamp(r.minY(), -1.0, height + 1.0), y1 = std::clamp(r.maxY(), -1.0, height + 1.0);
    return {x0, y0, x1 - x0, y1 - y0};
}

void copyIn(const platform::Image& image, cairo_surface_t* surface) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        const uint8_t* in = image.rgb.data() + size_t(y) * image.width * 3;
        for (int x = 0; x < image.width; ++x, in += 3) row[x] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    cairo_surface_mark_dirty(surface);
}

void copyOut(cairo_surface_t* surface, platform::Image& image) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint8_t* out = image.rgb.data() + size_t(y) * image.width * 3;
        for (int x = 0; x < image.width; ++x, out += 3) {
            out[0] = uint8_t(row[x] >> 16);
            out[1] = uint8_t(row[x] >> 8);
            out[2] = uint8_t(row[x]);
        }
    }
}

void drawBox(cairo_t* cr, const platform::Rect& box, const Colour& colour) {
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr, strokeWidth);
    cairo_rectangle(cr, box.x + strokeWidth / 2, box.y + strokeWidth / 2, std::max(box.width - strokeWidth, 0.0),
                    std::max(box.height - strokeWidth, 0.0));
    cairo_stroke(cr);
}

bool overlaps(const platform::Rect& a, const platform::Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// The label sits on the box's top left corner, above the box when there is
// room and inside it otherwise, moved right past labels already placed
// (nested elements often share a corner), and kept inside the image.
void drawLabel(cairo_t* cr, const platform::Rect& box, int64_t number, const Colour& colour, int width, int height,
               std::vector<platform::Rect>& placed) {
    std::string text = std::to_string(number);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    double w = std::ceil(extents.x_advance) + 2 * padding, h = std::ceil(font.ascent + font.descent) + padding;
    double y = box.y - h >= 0 ? box.y - h : box.y;
    platform::Rect label{std::floor(box.x), std::clamp(std::floor(y), 0.0, std::max(height - h, 0.0)), w, h};
    for (int tries = 0; tries < 8; ++tries) {
        label.x = std::clamp(label.x, 0.0, std::max(width - w, 0.0));
        auto hit = std::find_if(placed.begin(), placed.end(), [&](const auto& p) { return overlaps(p, label); });
        if (hit == placed.end() || hit->maxX() + w > width) break;
        label.x = hit->maxX() + 1;
    }
    placed.push_back(label);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_rectangle(cr, label.x, label.y, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, label.x + padding, label.y + padding / 2 + font.ascent);
    cairo_show_text(cr, text.c_str());
}

}  // namespace

void drawMarks(platform::Image& image, const std::vector<ScreenMark>& marks) {
    if (marks.empty() || image.width <= 0 || image.height <= 0) return;
    if (image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) return;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    copyIn(image, surface.get());
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), fontSize);

    std::vector<std::pair<platform::Rect, const ScreenMark*>> shown;
    for (const auto& mark : marks) {
        if (!finite(mark.frame)) continue;
        platform::Rect box = clamped(mark.frame, image.width, image.height);
        if (box.width <= 0 || box.height <= 0) continue;  // wholly outside
        shown.emplace_back(box, &mark);
    }
    // Every box first, then every label, so that no box crosses a number.
    auto colourOf = [](int64_t number) { return palette[size_t(uint64_t(number) % std::size(palette))]; };
    for (const auto& [box, mark] : shown) drawBox(cr.get(), box, colourOf(mark->number));
    std::vector<platform::Rect> placed;
    for (const auto& [box, mark] : shown)
        drawLabel(cr.get(), box, mark->number, colourOf(mark->number), image.width, image.height, placed);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return;
    copyOut(surface.get(), image);
}

}  // namespace brivane::capture
