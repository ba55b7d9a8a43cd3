// The one place where the backend is chosen.
#include <cstdlib>
#include <string>

#include "platform/linux/backend.h"
#include "platform/platform.h"
#include "platform/sim/desktop.h"

namespace brivane::platform {

static std::unique_ptr<Platform> makeSim(std::string& error) {
    try {
        const char* fixture = std::getenv("BRIVANE_SIM_DESKTOP");
        if (fixture && *fixture) return sim::Desktop::fromFile(fixture);
        return sim::Desktop::demo();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

std::unique_ptr<Platform> makePlatform(std::string& error) {
    const char* forced = std::getenv("BRIVANE_PLATFORM");
    std::string choice = forced ? forced : "";
    if (choice == "sim") return makeSim(error);
    if (choice == "linux") return linux_backend::make(error);
    if (!choice.empty()) {
        error = "BRIVANE_PLATFORM must be 'sim' or 'linux'";
        return nullptr;
    }
    if (linux_backend::desktopReachable()) {
        std::string ignored;
        if (auto native = linux_backend::make(ignored)) return native;
    }
    return makeSim(error);
}

}  // namespace brivane::platform
