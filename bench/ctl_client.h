// brivane-ctl, the client the helper trusts, started on one connection for a
// benchmark: requests go to its standard input and each reply comes back as
// one line.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "launch.h"

namespace brivane::bench {

using Json = nlohmann::json;

class CtlClient {
public:
    explicit CtlClient(const std::string& program) {
        brivane::client::SpawnOptions options;
        options.environment["BRIVANE_PLATFORM"] = "linux";
        auto child = brivane::client::spawnConnected({program}, options);
        if (!child) return;
        pid_ = child->pid;
        connection_ = std::move(child->connection);
    }
    ~CtlClient() {
        connection_.endSending();  // end of input: the client stops its helper and exits
        if (pid_ > 0) brivane::client::waitExit(pid_, std::chrono::seconds(30));
    }
    std::optional<Json> call(const std::string& method, const Json& params = Json::object()) {
        std::string reply;
        if (!connection_.send(Json{{"method", method}, {"params", params}}.dump() + "\n") ||
            connection_.readLine(reply, std::chrono::seconds(30)) != brivane::client::LineConnection::Read::line)
            return std::nullopt;
        auto parsed = Json::parse(reply, nullptr, false);
        return parsed.is_discarded() ? std::nullopt : std::optional<Json>(parsed);
    }

private:
    pid_t pid_ = -1;
    brivane::client::LineConnection connection_;
};

}  // namespace brivane::bench
