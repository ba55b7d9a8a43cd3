#include "service/session.h"

#include <algorithm>
#include <utility>

#include "service/dispatch.h"
#include "service/reply_text.h"
#include "platform/helper_identity.h"

namespace brivane::service {

using core::Json;

bool tokensMatch(std::string_view given, std::string_view expected) {
    size_t difference = given.size() ^ expected.size();
    size_t shorter = std::min(given.size(), expected.size());
    for (size_t i = 0; i < shorter; ++i)
        difference |= size_t(uint8_t(given[i]) ^ uint8_t(expected[i]));
    return difference == 0;
}

std::string replyLine(const Json& reply) {
    try {
        std::string line;
        if (!appendJson(line, reply)) line = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
        line += '\n';
        return line;
    } catch (const std::exception&) {
        // Still one line for the request, so the client never waits for it.
        Json fallback{{"jsonrpc", "2.0"},
                      {"id", reply.contains("id") ? reply["id"] : Json()},
                      {"error", {{"message", "the reply could not be written as JSON"}}}};
        return fallback.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    }
}

bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Session::Session(core::Context& context, std::string token, Writer write, size_t lineLimit)
    : context_(context), token_(std::move(token)), write_(std::move(write)), lineLimit_(lineLimit) {}

// Room grows by doubling up to 1 MiB, then to the limit at once: past that
// size a line is never copied into a larger block (a copy holds both for a
// moment), and the block's pages are only taken as bytes fill them.
void Session::hold(std::string_view bytes) {
    if (discarding_) return;
    const size_t needed = buffer_.size() + bytes.size();
    if (needed > lineLimit_) return drop();
    if (needed > buffer_.capacity()) {
        constexpr size_t doublingEnd = size_t(1) << 20;
        size_t room = std::max(needed, buffer_.capacity() * 2);
        buffer_.reserve(room > doublingEnd ? lineLimit_ : std::min(room, lineLimit_));
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void Session::drop() {
    std::vector<char>().swap(buffer_);
    discarding_ = true;
}

Session::State Session::receive(std::string_view bytes) {
    while (state_ != State::refused && !bytes.empty()) {
        size_t newline = bytes.find('\n');
        std::string_view piece = bytes.substr(0, newline);
        if (newline == std::string_view::npos) {
            hold(piece);
            break;
        }
        bytes.remove_prefix(newline + 1);
        if (buffer_.empty() && !discarding_) {  // the whole line came in this read
            if (piece.size() > lineLimit_) replyOversized();
            else handleLine(piece);
            continue;
        }
        hold(piece);
        if (std::exchange(discarding_, false)) {
            replyOversized();
            continue;
        }
        std::vector<char> line;
        line.swap(buffer_);
        handleLine({line.data(), line.size()});
    }
    return state_;
}

// The line is gone, so its "id" is unknown; a client waiting for an answer
// still gets one. Before authentication nothing is ever written.
void Session::replyOversized() {
    if (state_ != State::authenticated) return;
    write_(replyLine({{"jsonrpc", "2.0"},
                      {"id", nullptr},
                      {"error", {{"message", "a request line longer than " + std::to_string(lineLimit_) +
                                                 " bytes was dropped; send smaller requests"}}}}));
}

void Session::handleLine(std::string_view line) {
    // The writer recurses once per nesting level when it echoes "id".
    if (nestsDeeperThan(line, maxNesting)) return;
    Json message = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!message.is_object()) return;
    Json id;
    if (auto given = message.find("id"); given != message.end()) id = std::move(*given);
    if (state_ == State::awaitingToken) {
        auto token = message.find("token");
        if (!tokensMatch(token != message.end() && token->is_string() ? token->get_ref<const std::string&>() : "",
                         token_)) {
            state_ = State::refused;
            return;
        }
        state_ = State::authenticated;
        write_(replyLine({{"jsonrpc", "2.0"},
                          {"id", id},
                          {"result", {{"authenticated", true}, {"version", helperVersion}}}}));
        return;
    }

    static const std::string noMethod;
    static const Json noParams = Json::object();
    auto method = message.find("method");
    auto params = message.find("params");
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = std::move(id);
    const std::string& name =
        method != message.end() && method->is_string() ? method->get_ref<const std::string&>() : noMethod;
    requestStep(context_, name, params != message.end() && params->is_object() ? *params : noParams, reply);
    write_(replyLine(reply));
}

}  // namespace brivane::service
