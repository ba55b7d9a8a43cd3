/*
 * Turns the command line into a socket path and token, stopping at the first part that is absent
 * or unusable. Each refusal gives the same empty result, so callers cannot tell them apart.
 */
#include "app/startup.h"

#include "ax/text.h"

namespace brivane::app {

std::optional<std::string> argument(const std::vector<std::string>& arguments, const std::string& name) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != name) continue;
        if (i + 1 < arguments.size()) return arguments[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Options> readOptions(const std::vector<std::string>& arguments) {
    auto socketPath = argument(arguments, "--socket");
    if (!socketPath) return std::nullopt;
    auto tokenFile = argument(arguments, "--token-file");
    if (!tokenFile) return std::nullopt;
    auto token = readTokenFile(*tokenFile);
    // Counts graphemes, not bytes: 16 two-byte letters fill 32 bytes but are refused.
    if (!token || ax::graphemeCount(*token) < minimumTokenLength) return std::nullopt;
    return Options{*socketPath, *token};
}

}  // namespace brivane::app
