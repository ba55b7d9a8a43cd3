// The command line and the token file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/token_file.h"

namespace brivane::app {

constexpr const char* usageText = "usage: --socket <path> --token-file <file holding a secret of 32+ chars>\n";
constexpr size_t minimumTokenLength = 32;  // user-perceived characters
// A platform backend that cannot start (for example a malformed desktop fixture).
constexpr int backendFailureStatus = 6;

// The argument after the first occurrence of `name`, taken verbatim; nothing
// when the name is absent or is the last argument.
std::optional<std::string> argument(const std::vector<std::string>& arguments, const std::string& name);

// The socket path and the token, or nothing when the usage text is due.
struct Options {
    std::string socketPath;
    std::string token;
};
std::optional<Options> readOptions(const std::vector<std::string>& arguments);

}  // namespace brivane::app
