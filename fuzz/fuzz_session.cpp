// The message exchange on arbitrary bytes after a valid handshake: every
// complete line that is a request (a JSON object within the nesting bound),
// and every line past the length limit, gets exactly one reply line of valid
// JSON, in order, echoing the request's "id" (null for a line too long);
// anything else gets none. Any method with any parameters answers or fails
// cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/desktop.h"
#include "service/session.h"

using namespace brivane;
using core::Json;

namespace {

// Small enough that longer inputs meet it, split across writes.
constexpr size_t lineLimit = 512;

struct World {
    std::unique_ptr<platform::sim::Desktop> desktop = platform::sim::Desktop::demo();
    core::Context context{*desktop};
    std::thread mainLoop{[this] { desktop->runtime().run(); }};
};

// The "id" of the reply each complete line is owed, in order.
std::vector<Json> owedReplies(std::string_view bytes) {
    std::vector<Json> ids;
    for (size_t newline; (newline = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(newline + 1)) {
        std::string_view line = bytes.substr(0, newline);
        if (line.size() > lineLimit) {
            ids.emplace_back(nullptr);
            continue;
        }
        if (service::nestsDeeperThan(line, service::maxNesting)) continue;
        Json message = Json::parse(line.begin(), line.end(), nullptr, false);
        if (!message.is_object()) continue;
        auto id = message.find("id");
        ids.push_back(id == message.end() ? Json() : *id);
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World();  // lives for the whole run; the main loop never stops
    const std::string token(40, 'k');
    std::vector<Json> replies;
    service::Session session(world->context, token, [&](const std::string& line) {
        if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
        Json reply = Json::parse(line, nullptr, false);
        if (!reply.is_object() || !reply.contains("id") || reply.contains("result") == reply.contains("error"))
            std::abort();
        replies.push_back(std::move(reply));
    }, lineLimit);
    session.receive("{\"token\":\"" + token + "\"}\n");
    if (session.state() != service::Session::State::authenticated || replies.size() != 1) std::abort();
    replies.clear();
    // The first byte picks the split points, so framing is exercised across writes.
    size_t step = size ? (data[0] % 7) + 1 : 1;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < bytes.size(); at += step) session.receive(bytes.substr(at, step));
    if (session.held() > lineLimit) std::abort();

    const std::vector<Json> owed = owedReplies(bytes);
    if (replies.size() != owed.size()) std::abort();
    for (size_t i = 0; i < owed.size(); ++i)
        if (replies[i]["id"] != owed[i]) std::abort();
    return 0;
}
