// The simulated desktop assembled: the model, its services, and loading a fixture from text or a file.
#include "platform/sim/desktop.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brivane::platform::sim {

// Every part reads its own piece of the fixture; a value of the wrong shape
// met on the way is reported as a fixture mistake like any other.
Desktop::Desktop(const Json& fixture) try
    : Model(fixture),
      DesktopServices(*this, fixture),
      ComposedPlatform("sim", simAccessibility, simWorkspace, simEvents, simPasteboard, simCapture, simSigning, simLoop,
                       simClock) {
} catch (const std::runtime_error&) {
    throw;
} catch (const std::exception& e) {
    throw std::runtime_error(std::string("desktop fixture: ") + e.what());
}

std::unique_ptr<Desktop> Desktop::fromText(const std::string& text) {
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("desktop fixture is not valid JSON: ") + e.what());
    }
    return std::make_unique<Desktop>(parsed);
}

std::unique_ptr<Desktop> Desktop::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read desktop fixture '" + path + "'");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return fromText(buffer.str());
}

}  // namespace brivane::platform::sim
