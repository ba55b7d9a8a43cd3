// The message exchange on arbitrary bytes after a valid handshake: any input
// is answered with well-formed reply lines or ignored, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sim/desktop.h"
#include "service/session.h"

using namespace brivane;

namespace {

struct World {
    std::unique_ptr<platform::sim::Desktop> desktop = platform::sim::Desktop::demo();
    Context context{*desktop};
    std::thread mainLoop{[this] { desktop->runtime().run(); }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World();  // lives for the whole run; the main loop never stops
    const std::string token(40, 'k');
    std::string replies;
    Session session(world->context, token, [&](const std::string& line) {
        if (line.empty() || line.back() != '\n') std::abort();
        if (!Json::accept(line)) std::abort();
        replies += line;
    }, 1 << 16);
    session.receive("{\"token\":\"" + token + "\"}\n");
    if (session.state() != Session::State::authenticated) std::abort();
    // The first byte picks the split points, so framing is exercised across writes.
    size_t step = size ? (data[0] % 7) + 1 : 1;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < bytes.size(); at += step) session.receive(bytes.substr(at, step));
    return 0;
}
