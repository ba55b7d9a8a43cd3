#include "platform/linux/backend.h"

namespace brivane::platform::linux_backend {

bool desktopReachable() { return false; }

std::unique_ptr<Platform> make(std::string& error) {
    error = "the Linux desktop backend is not available in this build";
    return nullptr;
}

}  // namespace brivane::platform::linux_backend
