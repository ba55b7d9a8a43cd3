#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "core/context.h"
#include "core/request.h"
#include "window/registry.h"
#include "window/state.h"

using namespace brivane;
using platform::sim::Desktop;

namespace {

// Handles whose hashes collide: identity is the name alone.
struct NamedRef : platform::ElementRef {
    std::string name;
    explicit NamedRef(std::string n) : name(std::move(n)) {}
    uint64_t hash() const override { return 7; }
    bool equals(const platform::ElementRef& other) const override {
        auto* named = dynamic_cast<const NamedRef*>(&other);
        return named && named->name == name;
    }
};

platform::Element named(const std::string& name) { return platform::Element(std::make_shared<NamedRef>(name)); }

}  // namespace

TEST(WindowRegistry, NumbersByEqualityWithinOneHash) {
    window::WindowRegistry known;
    EXPECT_EQ(known.id(named("a")), 0);
    EXPECT_EQ(known.id(named("b")), 1);
    EXPECT_EQ(known.id(named("a")), 0) << "an equal handle, not the same object";
    EXPECT_EQ(known.numbers.size(), 2u);
    EXPECT_EQ(known.nextId, 2);
    EXPECT_EQ(known.byId.at(1), named("b"));
    EXPECT_EQ(window::cacheKey(412, 0), "412:0");
    EXPECT_EQ(window::cacheKey(-3, 12), "-3:12");
}

TEST(WindowRegistry, ReplacedOnceItHoldsTheLimit) {
    auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "title": "W"}]}]})");
    core::Context ctx(*d);
    auto& first = window::registry(ctx, 1, 0);
    for (int64_t n = 0; n < int64_t(window::WindowRegistry::sizeLimit) - 1; ++n) first.byId[n] = platform::Element();
    EXPECT_EQ(&window::registry(ctx, 1, 0), &first) << "19999 numbers: still in use";
    first.byId[int64_t(window::WindowRegistry::sizeLimit)] = platform::Element();
    first.shownOrder = {0};
    auto result = window::getWindowStateMethod(ctx, {{"pid", 1}, {"diff", true}});
    EXPECT_EQ(result["tree"], "[0] Window \"W\"") << "a fresh registry: full text, numbers from 0";
    EXPECT_FALSE(result.contains("diff"));
    EXPECT_EQ(ctx.registries.at("1:0")->byId.size(), 1u);
}

TEST(WindowRegistry, WindowLookup) {
    auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "title": "A"}, {"role": "AXWindow", "title": "B"}]}]})");
    core::Context ctx(*d);
    struct Case {
        core::Json window;
        int64_t used;
    };
    for (auto& c : std::vector<Case>{{nullptr, 0}, {1, 1}, {1.7, 1}, {2, 0}, {-1, 0}, {"1", 0}, {1e30, 0}}) {
        SCOPED_TRACE(c.window.dump());
        core::Json params = {{"pid", 1}};
        if (!c.window.is_null()) params["window"] = c.window;
        EXPECT_EQ(window::windowWithWebContent(ctx, core::readWindowRequest(params)).index, c.used);
    }
    EXPECT_THROW(window::windowWithWebContent(ctx, core::readWindowRequest({{"pid", 2}})), core::RPCError);
    try {
        window::windowWithWebContent(ctx, core::readWindowRequest({{"pid", nullptr}}));
        ADD_FAILURE();
    } catch (const core::RPCError& e) {
        EXPECT_EQ(e.message, "missing number 'pid'");
    }
}
