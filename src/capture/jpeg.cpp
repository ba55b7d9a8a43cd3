#include "capture/jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace brivane::capture {

std::optional<std::string> encodeJpeg(const platform::Image& image, int quality) {
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535) return std::nullopt;
    if (image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) return std::nullopt;
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int status = tjCompress2(encoder.get(), image.rgb.data(), image.width, 0, image.height, TJPF_RGB, &buffer, &size,
                             TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buffer, tjFree);
    if (status != 0 || !buffer || size == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

}  // namespace brivane::capture
