// The built-in demo desktop, assembled from the fixture parts in demo/.
#include "platform/sim/demo_desktop.inc"
#include "platform/sim/desktop.h"

namespace brivane::platform::sim {

// Arrays are joined, objects merged member by member, anything else replaced.
void mergeFixture(Json& into, const Json& part) {
    for (auto& [key, value] : part.items()) {
        if (!into.contains(key)) {
            into[key] = value;
        } else if (into[key].is_array() && value.is_array()) {
            for (auto& item : value) into[key].push_back(item);
        } else if (into[key].is_object() && value.is_object()) {
            mergeFixture(into[key], value);
        } else {
            into[key] = value;
        }
    }
}

std::unique_ptr<Desktop> Desktop::demo() {
    Json merged = Json::object();
    for (const char* part : demoDesktopParts) {
        try {
            mergeFixture(merged, Json::parse(part));
        } catch (const Json::parse_error& e) {
            throw std::runtime_error(std::string("demo desktop part is not valid JSON: ") + e.what());
        }
    }
    return std::make_unique<Desktop>(merged);
}

}  // namespace brivane::platform::sim
