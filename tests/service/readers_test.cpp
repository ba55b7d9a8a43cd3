// The typed readers with which every method takes its parameters.
#include <gtest/gtest.h>

#include <limits>

#include "core/rpc.h"

namespace brivane {

using core::Json;
namespace {

constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

TEST(ParameterReaders, IntReadsNumbersOnly) {
    struct Case {
        const char* json;  // the value of "n"; null: no member
        std::optional<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {nullptr, std::nullopt},
        {"5", 5},
        {"-12", -12},
        {"7.0", 7},
        {"3.7", 3},
        {"-3.7", -3},
        {"-0.5", 0},
        {"1e3", 1000},
        {"\"5\"", std::nullopt},
        {"null", std::nullopt},
        {"[5]", std::nullopt},
        {"{\"n\":5}", std::nullopt},
        {"true", std::nullopt},
        {"9223372036854775807", int64Max},
        {"-9223372036854775808", int64Min},
        // Beyond the 64-bit range the reading saturates at the nearest end.
        {"9223372036854775808", int64Max},
        {"18446744073709551615", int64Max},
        {"1e300", int64Max},
        {"-1e300", int64Min},
        {"99999999999999999999999", int64Max},
    };
    for (const auto& c : cases) {
        Json params = Json::object();
        if (c.json) params["n"] = Json::parse(c.json);
        EXPECT_EQ(core::readInt(params, "n"), c.expected) << (c.json ? c.json : "absent");
    }
    EXPECT_EQ(core::readInt(Json::array({1}), "n"), std::nullopt);
}

TEST(ParameterReaders, DoubleReadsAnyNumber) {
    struct Case {
        const char* json;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {nullptr, std::nullopt}, {"2", 2.0},   {"-2.25", -2.25}, {"18446744073709551615", 18446744073709551615.0},
        {"\"2\"", std::nullopt}, {"null", std::nullopt}, {"false", std::nullopt},
    };
    for (const auto& c : cases) {
        Json params = Json::object();
        if (c.json) params["x"] = Json::parse(c.json);
        EXPECT_EQ(core::readDouble(params, "x"), c.expected) << (c.json ? c.json : "absent");
    }
}

TEST(ParameterReaders, RequireNamesTheMissingKey) {
    EXPECT_EQ(core::require(Json{{"element", 4.9}}, "element"), 4);
    for (const Json& params : {Json::object(), Json{{"element", "4"}}, Json{{"element", nullptr}}}) {
        try {
            core::require(params, "element");
            ADD_FAILURE() << "no error for " << params.dump();
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, "missing number 'element'");
        }
    }
}

TEST(ParameterReaders, ProcessIdsMustFitIn32Bits) {
    EXPECT_EQ(core::toPid(412), 412);
    EXPECT_EQ(core::toPid(-2147483648LL), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(core::toPid(2147483647LL), std::numeric_limits<int32_t>::max());
    for (int64_t value : std::vector<int64_t>{2147483648LL, -2147483649LL, int64Max, int64Min}) {
        try {
            core::toPid(value);
            ADD_FAILURE() << value << " accepted";
        } catch (const core::RPCError& error) {
            EXPECT_NE(error.message.find("'pid'"), std::string::npos) << error.message;
        }
    }
}

TEST(ParameterReaders, BooleansCountOnlyAsJsonBooleans) {
    Json params{{"t", true}, {"f", false}, {"one", 1}, {"zero", 0}, {"text", "true"}};
    EXPECT_TRUE(core::isTrue(params, "t"));
    EXPECT_TRUE(core::isFalse(params, "f"));
    for (const char* key : {"one", "zero", "text", "absent"}) {
        EXPECT_FALSE(core::isTrue(params, key)) << key;
        EXPECT_FALSE(core::isFalse(params, key)) << key;
    }
}

}  // namespace
}  // namespace brivane
