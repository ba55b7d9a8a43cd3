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
    // A fixture is a request for the simulated desktop. Otherwise the real
    // desktop serves, or nothing does: invented applications are never a
    // stand-in for a desktop that cannot be reached.
    const char* fixture = std::getenv("BRIVANE_SIM_DESKTOP");
    if (fixture && *fixture) return makeSim(error);
    auto native = linux_backend::make(error);
    if (!native) error += "; set BRIVANE_PLATFORM=sim to use the simulated desktop instead";
    return native;
}

}  // namespace brivane::platform
