#include "input/events.h"

namespace brivane {

void mouseClick(Context&, platform::Point, const std::string&, int64_t) {}
void mouseDrag(Context&, platform::Point, platform::Point) {}
void scrollWheel(Context&, platform::Point, int32_t, int32_t) {}
void pressKey(Context&, const std::string& combination) { throw RPCError("no key in '" + combination + "'"); }
void typeText(Context&, const std::string&) {}

}  // namespace brivane
