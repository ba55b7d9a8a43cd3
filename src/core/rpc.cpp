#include "core/rpc.h"

#include <cmath>
#include <limits>

namespace brivane::core {

std::optional<int64_t> readInt(const Json& params, const std::string& key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    // Checked first: is_number_integer() is also true for unsigned values.
    if (it->is_number_unsigned()) {
        uint64_t u = it->get<uint64_t>();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isnan(d)) return std::nullopt;
        // Beyond the 64-bit range the reading saturates instead of being undefined.
        if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return int64_t(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<double> readDouble(const Json& params, const std::string& key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

int64_t require(const Json& params, const std::string& key) {
    auto value = readInt(params, key);
    if (!value) throw RPCError("missing number '" + key + "'");
    return *value;
}

platform::Pid toPid(int64_t value, const std::string& key) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw RPCError("'" + key + "' " + std::to_string(value) + " is not a process id (it must fit in 32 bits)");
    return platform::Pid(value);
}

std::optional<std::string> readString(const Json& params, const std::string& key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool isTrue(const Json& params, const std::string& key) {
    if (!params.is_object()) return false;
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

bool isFalse(const Json& params, const std::string& key) {
    if (!params.is_object()) return false;
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && !it->get<bool>();
}

namespace {

const Json* present(const Json& params, const std::string& key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

std::optional<int64_t> optionalCount(const Json& params, const std::string& key, int64_t min) {
    const Json* value = present(params, key);
    if (!value) return std::nullopt;
    bool whole = value->is_number_integer() ||
                 (value->is_number_float() && std::isfinite(value->get<double>()) &&
                  value->get<double>() == std::trunc(value->get<double>()));
    auto number = whole ? readInt(params, key) : std::nullopt;
    if (!number || *number < min)
        throw RPCError("'" + key + "' must be a whole number, " + std::to_string(min) + " or more");
    return number;
}

std::optional<bool> optionalBool(const Json& params, const std::string& key) {
    const Json* value = present(params, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) throw RPCError("'" + key + "' must be true or false");
    return value->get<bool>();
}

std::optional<std::string> optionalString(const Json& params, const std::string& key) {
    const Json* value = present(params, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw RPCError("'" + key + "' must be a string");
    return value->get<std::string>();
}

}  // namespace brivane::core
