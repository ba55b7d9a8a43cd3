#include "platform/linux/x11/screen_capture.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <limits>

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

namespace {
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The usual true-colour layout, 8 bits a channel in 32-bit pixels (B G R X
// in memory on this host), which can be read as bytes; the masks are the
// image's own or, for an image of a pixmap, which has none, its visual's.
bool isBgrx(const XImage* image, unsigned long red, unsigned long green, unsigned long blue) {
    return std::endian::native == std::endian::little && image->bits_per_pixel == 32 &&
           image->byte_order == LSBFirst && image->bytes_per_line % 4 == 0 && red == 0xff0000 && green == 0xff00 &&
           blue == 0xff;
}

// The X image's pixels as RGB, from the visual's channel masks (an image of a
// pixmap has none of its own).
Image toRgb(XImage* image, const Visual* visual) {
    if (!image->red_mask && visual) {
        image->red_mask = visual->red_mask;
        image->green_mask = visual->green_mask;
        image->blue_mask = visual->blue_mask;
    }
    Image out;
    out.width = image->width;
    out.height = image->height;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    int shifts[3];
    unsigned long maxes[3];
    for (int c = 0; c < 3; ++c) {
        shifts[c] = shiftOf(masks[c]);
        maxes[c] = masks[c] >> shifts[c];
        if (!maxes[c]) maxes[c] = 255;
    }
    if (isBgrx(image, masks[0], masks[1], masks[2])) {
        for (int y = 0; y < out.height; ++y)
            bgrxRowToRgb(reinterpret_cast<const uint8_t*>(image->data) + size_t(y) * size_t(image->bytes_per_line),
                         &out.rgb[size_t(y) * out.width * 3], out.width);
        return out;
    }
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * out.width + x) * 3 + c] =
                    uint8_t(((pixel & masks[c]) >> shifts[c]) * 255 / maxes[c]);
        }
    return out;
}

}  // namespace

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

namespace {
// An X image of the usual 32-bit layout scaled straight to RGB; none for other layouts.
std::optional<Image> scaledRgb(const XImage* image, const Visual* visual, int width, int height) {
    if (!visual || !isBgrx(image, visual->red_mask, visual->green_mask, visual->blue_mask)) return std::nullopt;
    return scaleBgrx(reinterpret_cast<const uint8_t*>(image->data), image->width, image->height,
                     size_t(image->bytes_per_line), width, height);
}
}  // namespace

X11Capture::X11Capture(X11& x11) : x11_(x11) {
    std::lock_guard lock(x11_.mutex);
    int event, error, major = 0, minor = 2;
    if (XCompositeQueryExtension(x11_.display, &event, &error) &&
        XCompositeQueryVersion(x11_.display, &major, &minor) && (major > 0 || minor >= 2)) {
        // Automatic redirection keeps every top-level's pixels in its own pixmap, covered or not.
        XCompositeRedirectSubwindows(x11_.display, x11_.root, CompositeRedirectAutomatic);
        XSync(x11_.display, False);
        composite_ = takeLastError() == 0;
    }
    // A local server hands pixels over through shared memory instead of the socket.
    if (XShmQueryExtension(x11_.display)) shm_ = std::make_unique<SharedPixels>(x11_.display);
}

X11Capture::~X11Capture() {
    std::lock_guard lock(x11_.mutex);
    shm_.reset();
}

SharedPixels::~SharedPixels() { release(); }

void SharedPixels::release() {
    // A display that went away is never spoken to again: it would block.
    if (attached_ && !displayLost()) {
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        takeLastError();
        attached_ = false;
    }
    if (segment_.shmaddr && segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
    segment_ = XShmSegmentInfo{};
    bytes_ = 0;
}

bool SharedPixels::reserve(size_t bytes) {
    if (broken_) return false;
    if (attached_ && bytes <= bytes_) return true;
    release();
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return !(broken_ = true);
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    bool mapped = segment_.shmaddr != reinterpret_cast<char*>(-1);
    takeLastError();
    bool attached = mapped && XShmAttach(display_, &segment_);
    XSync(display_, False);
    attached = attached && !takeLastError();
    // Gone as soon as both sides let go of it, whatever happens to the helper.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (mapped) shmdt(segment_.shmaddr);
        segment_ = XShmSegmentInfo{};
        return !(broken_ = true);  // a remote display, say: the socket it is
    }
    attached_ = true;
    bytes_ = bytes;
    return true;
}

std::optional<Image> SharedPixels::read(Drawable drawable, const XWindowAttributes& attributes,
                                       std::optional<std::pair<int, int>> scaledTo) {
    XImage* image = XShmCreateImage(display_, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &segment_,
                                    unsigned(attributes.width), unsigned(attributes.height));
    if (!image) return std::nullopt;
    std::optional<Image> pixels;
    if (reserve(size_t(image->bytes_per_line) * size_t(image->height))) {
        image->data = segment_.shmaddr;
        image->obdata = reinterpret_cast<char*>(&segment_);
        takeLastError();
        if (XShmGetImage(display_, drawable, image, 0, 0, AllPlanes) && !takeLastError())
            pixels = scaledTo ? scaledRgb(image, attributes.visual, scaledTo->first, scaledTo->second)
                              : toRgb(image, attributes.visual);
    }
    image->data = nullptr;  // the segment's
    XDestroyImage(image);
    return pixels;
}

void X11Capture::shareableContent(ContentCompletion completion) {
    if (displayLost()) return completion(std::nullopt, "the X display went away");
    std::vector<CaptureWindow> windows;
    {
        std::lock_guard lock(x11_.mutex);
        for (Window w : x11_.clientList(false)) {
            CaptureWindow window;
            window.windowId = w;
            window.ownerPid = x11_.windowPid(w);
            // The frame with the window manager's decorations, as accessibility reports windows.
            auto frame = x11_.windowFrame(x11_.frameWindow(w));
            if (!frame) continue;  // gone since the list was read
            window.frame = *frame;
            window.title = x11_.windowTitle(w);
            window.onScreen = x11_.isViewable(w) && !x11_.isHidden(w);
            windows.push_back(std::move(window));
        }
        takeLastError();
    }
    completion(std::move(windows), std::nullopt);
}

namespace {
// A top-level window's own pixels: from its off-screen pixmap with Composite,
// else from the screen, where only the part inside the root can be read.
std::optional<Image> grab(Display* d, Window root, Window w, const XWindowAttributes& attributes, bool composite,
                          SharedPixels* shm) {
    std::optional<Image> pixels;
    if (composite) {
        Pixmap pixmap = XCompositeNameWindowPixmap(d, w);
        XSync(d, False);
        if (!takeLastError()) {
            if (shm) pixels = shm->read(pixmap, attributes);
            if (!pixels) {
                XImage* image = XGetImage(d, pixmap, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
                XSync(d, False);
                if (image && !takeLastError()) pixels = toRgb(image, attributes.visual);
                if (image) XDestroyImage(image);
            }
        }
        XFreePixmap(d, pixmap);
        XSync(d, False);
        takeLastError();
    }
    if (pixels) return pixels;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    int left = std::max(0, -x), top = std::max(0, -y);
    int right = std::min(attributes.width, screenW - x), bottom = std::min(attributes.height, screenH - y);
    if (right <= left || bottom <= top) return std::nullopt;
    XImage* part = XGetImage(d, w, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    XSync(d, False);
    if (part && !takeLastError()) {
        Image whole;
        whole.width = attributes.width;
        whole.height = attributes.height;
        whole.rgb.assign(size_t(whole.width) * whole.height * 3, 0);
        Image got = toRgb(part, attributes.visual);
        for (int row = 0; row < got.height; ++row)
            std::copy_n(&got.rgb[size_t(row) * got.width * 3], size_t(got.width) * 3,
                        &whole.rgb[(size_t(row + top) * whole.width + left) * 3]);
        pixels = std::move(whole);
    }
    if (part) XDestroyImage(part);
    return pixels;
}

// Draws `top` into `base` with its top-left corner at (x, y) of `base`, clipped.
void paste(Image& base, const Image& top, int x, int y) {
    int left = std::max(0, -x), right = std::min(top.width, base.width - x);
    if (right <= left) return;
    for (int row = std::max(0, -y); row < top.height && row + y < base.height; ++row)
        std::copy_n(&top.rgb[(size_t(row) * top.width + left) * 3], size_t(right - left) * 3,
                    &base.rgb[(size_t(row + y) * base.width + x + left) * 3]);
}

struct Popup {
    Window window;
    XWindowAttributes attributes;
};

// The application's own open menus, pop-ups and tooltips over the window:
// windows that the window manager does not manage (override-redirect), of the
// same process, stacked above it. A person sees them as part of the window.
// The attributes and geometry of every window above are asked for at once,
// one round trip for all of them rather than one each: a window manager keeps
// a dozen hidden windows of its own at the top.
std::vector<Popup> popupsOver(X11& x11, Window w, const XWindowAttributes& at, std::optional<Pid> owner) {
    std::vector<Popup> found;
    if (!owner) return found;
    Display* d = x11.display;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, x11.root, &root, &parent, &children, &count)) return found;
    std::unique_ptr<Window, decltype(&XFree)> owned(children, XFree);
    unsigned int first = 0;  // children come bottom first
    while (first < count && children[first] != w) ++first;
    if (++first >= count) return found;
    xcb_connection_t* connection = XGetXCBConnection(d);
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Asked> asked;
    asked.reserve(count - first);
    for (unsigned int i = first; i < count; ++i)
        asked.push_back({xcb_get_window_attributes(connection, xcb_window_t(children[i])),
                         xcb_get_geometry(connection, xcb_drawable_t(children[i]))});
    std::vector<Window> candidates;
    for (unsigned int i = first; i < count; ++i) {
        // Every reply is collected (a window that went away answers with an
        // error, handed back here rather than to the error handler).
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(connection, asked[i - first].attributes, &error), free);
        free(error);
        error = nullptr;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(connection, asked[i - first].geometry, &error), free);
        free(error);
        if (!attributes || !geometry || !attributes->override_redirect ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const int x = geometry->x, y = geometry->y, width = geometry->width, height = geometry->height;
        if (x >= at.x + at.width || y >= at.y + at.height || x + width <= at.x || y + height <= at.y) continue;
        candidates.push_back(children[i]);
    }
    for (Window candidate : candidates) {
        XWindowAttributes popup;
        if (!XGetWindowAttributes(d, candidate, &popup) || popup.map_state != IsViewable) continue;
        if (x11.windowPid(candidate) != owner) continue;
        found.push_back({candidate, popup});
    }
    takeLastError();
    return found;
}

void addPopups(Display* d, Window root, const std::vector<Popup>& popups, const XWindowAttributes& at, bool composite,
               SharedPixels* shm, Image& pixels) {
    for (const auto& popup : popups)
        if (auto image = grab(d, root, popup.window, popup.attributes, composite, shm))
            paste(pixels, *image, popup.attributes.x + popup.attributes.border_width - at.x - at.border_width,
                  popup.attributes.y + popup.attributes.border_width - at.y - at.border_width);
}

// The window's pixels already at the target size, scaled from the shared
// segment without a full-size copy; none when that path is not open.
std::optional<Image> grabScaled(Display* d, Window w, const XWindowAttributes& attributes, SharedPixels& shm,
                                int width, int height) {
    // No wait for the naming alone: the read's own reply comes after any
    // error of it. Freeing a pixmap that was read cannot fail, so only a
    // failed read waits for the free to be answered.
    takeLastError();
    Pixmap pixmap = XCompositeNameWindowPixmap(d, w);
    std::optional<Image> pixels = shm.read(pixmap, attributes, std::pair{width, height});
    XFreePixmap(d, pixmap);
    if (pixels) {
        XFlush(d);
    } else {
        XSync(d, False);
        takeLastError();
    }
    return pixels;
}
}  // namespace

void X11Capture::captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) {
    if (displayLost()) return completion(std::nullopt, "the X display went away");
    std::optional<Image> pixels;
    std::string failure = "the window is not viewable";
    {
        std::lock_guard lock(x11_.mutex);
        Display* d = x11_.display;
        // The whole top-level, decorations included, matching the frame listed for it.
        Window w = x11_.frameWindow(Window(window.windowId));
        XWindowAttributes attributes;
        takeLastError();
        if (!XGetWindowAttributes(d, w, &attributes)) {
            failure = "the window is gone";
        } else if (attributes.map_state == IsViewable) {
            auto popups = popupsOver(x11_, w, attributes, window.ownerPid);
            // Without pop-ups to paste in first, the common case scales on the way out.
            if (composite_ && shm_ && popups.empty() && (width != attributes.width || height != attributes.height))
                pixels = grabScaled(d, w, attributes, *shm_, width, height);
            if (!pixels) {
                pixels = grab(d, x11_.root, w, attributes, composite_, shm_.get());
                if (!pixels) failure = "the window is outside the screen";
                else addPopups(d, x11_.root, popups, attributes, composite_, shm_.get(), *pixels);
            }
        }
    }
    if (!pixels) {
        completion(std::nullopt, failure);
        return;
    }
    if (pixels->width == width && pixels->height == height) completion(std::move(*pixels), std::nullopt);
    else completion(scaleImage(*pixels, width, height), std::nullopt);
}

}  // namespace brivane::platform::linux_backend
