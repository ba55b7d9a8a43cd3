// Built instead of the backend when its libraries are missing, so that the
// rest of the helper still builds and runs on the simulated desktop.
#include "platform/linux/backend.h"

namespace brivane::platform::linux_backend {

bool desktopReachable() { return false; }

std::unique_ptr<Platform> make(std::string& error) {
    error = "the Linux desktop backend is not available in this build";
    return nullptr;
}

}  // namespace brivane::platform::linux_backend
