// The Linux desktop backend: AT-SPI2 accessibility, X11 input and capture.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// Whether an X display and the accessibility bus can be reached.
bool desktopReachable();
// The backend, or null with a reason in `error`.
std::unique_ptr<Platform> make(std::string& error);

}  // namespace brivane::platform::linux_backend
