// The one error type of method handlers, and typed readers of a request's
// "params" object.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/types.h"

namespace brivane::core {

using Json = nlohmann::json;

// A method's failure. Its message reaches the client unchanged.
struct RPCError {
    std::string message;
    explicit RPCError(std::string m) : message(std::move(m)) {}
};

// The answer for an application that does not answer the accessibility
// interface in time (stopped, or busy for seconds): never "no windows".
inline constexpr const char* notRespondingMessage = "the app is not responding; try again in a moment";

// `int` reader: an integer, a fraction cut toward zero, nothing for any other
// type. A number beyond the signed 64-bit range is clamped to its nearest end.
std::optional<int64_t> readInt(const Json& params, const std::string& key);
// `double` reader: any JSON number as a double, nothing otherwise.
std::optional<double> readDouble(const Json& params, const std::string& key);
// `require`: readInt or "missing number '<key>'".
int64_t require(const Json& params, const std::string& key);
// A number as a 32-bit process id; a value outside that range fails with a
// clear message.
platform::Pid toPid(int64_t value, const std::string& key = "pid");
// A string parameter, or nothing when absent or not a string.
std::optional<std::string> readString(const Json& params, const std::string& key);
// Booleans count only when they are JSON booleans.
bool isTrue(const Json& params, const std::string& key);
bool isFalse(const Json& params, const std::string& key);

// Strict readers for the newer methods, which refuse a value of the wrong
// kind rather than read it as absent. Null counts as absent.
// A whole number from `min` up: "'<key>' must be a whole number, <min> or more".
std::optional<int64_t> optionalCount(const Json& params, const std::string& key, int64_t min = 0);
// "'<key>' must be true or false".
std::optional<bool> optionalBool(const Json& params, const std::string& key);
// "'<key>' must be a string".
std::optional<std::string> optionalString(const Json& params, const std::string& key);

}  // namespace brivane::core
