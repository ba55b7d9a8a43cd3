// One connection's message exchange, without the socket: bytes in, reply
// lines out. The listener feeds it what it reads; tests feed it directly.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::service {

// Lines longer than this are dropped instead of being held in memory.
constexpr size_t maxLineBytes = size_t(64) << 20;
// Lines nested deeper than this are refused like text that is not JSON.
constexpr int maxNesting = 512;

// Whether the two tokens are equal, in a time that does not depend on where
// they first differ.
bool tokensMatch(std::string_view given, std::string_view expected);

// The reply as one compact JSON line, newline included. Invalid UTF-8 from an
// application's strings becomes U+FFFD rather than losing the reply.
std::string replyLine(const core::Json& reply);

// Whether the text nests arrays and objects deeper than `limit`.
bool nestsDeeperThan(std::string_view text, int limit);

class Session {
public:
    enum class State { awaitingToken, authenticated, refused };
    using Writer = std::function<void(const std::string& line)>;

    Session(core::Context& context, std::string token, Writer write, size_t lineLimit = maxLineBytes);

    // Handles every complete line in the bytes and keeps the rest for later.
    // Stops at once when the token is refused.
    State receive(std::string_view bytes);
    State state() const { return state_; }
    // Bytes held while waiting for a newline, and the memory they take: never
    // more than the line limit, however long the line grows.
    size_t pending() const { return buffer_.size(); }
    size_t held() const { return buffer_.capacity(); }

private:
    // Keeps the start of a line that is not complete yet, or, when it would
    // pass the limit, drops it and every byte until its end.
    void hold(std::string_view bytes);
    void drop();
    void handleLine(std::string_view line);
    void replyOversized();

    core::Context& context_;
    std::string token_;
    Writer write_;
    size_t lineLimit_;
    State state_ = State::awaitingToken;
    std::vector<char> buffer_;  // a vector: its reserve is exact, so its room never passes the limit
    bool discarding_ = false;   // inside a line that grew past the limit
};

}  // namespace brivane::service
