#include "platform/linux/x11/shared_pixels.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

#include "platform/linux/pixels.h"
#include "platform/linux/x11/display.h"

namespace brivane::platform::linux_backend {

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
}  // namespace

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

std::optional<Image> scaledRgb(const XImage* image, const Visual* visual, int width, int height) {
    if (!visual || !isBgrx(image, visual->red_mask, visual->green_mask, visual->blue_mask)) return std::nullopt;
    return scaleBgrx(reinterpret_cast<const uint8_t*>(image->data), image->width, image->height,
                     size_t(image->bytes_per_line), width, height);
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

}  // namespace brivane::platform::linux_backend
