// "find_elements": queries over a read's walk, numbers shared with reads,
// and every malformed query refused.
#include <gtest/gtest.h>

#include "core/context.h"
#include "platform/sim/desktop.h"
#include "window/find.h"
#include "window/registry.h"
#include "window/state.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

struct FindElements : ::testing::Test {
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [
      {"pid": 1, "windows": [
        {"role": "AXWindow", "title": "Save As", "frame": [0, 0, 400, 300], "children": [
          {"role": "AXGroup", "children": [
            {"role": "AXToolbar", "title": "Places", "children": [
              {"role": "AXButton", "title": "Home", "actions": ["AXPress"]},
              {"role": "AXButton", "title": "Caf\u00e9 menus", "actions": ["AXPress"], "enabled": false}]}]},
          {"id": "name", "role": "AXTextField", "title": "Name", "value": "report.txt", "settable": ["AXValue"]},
          {"role": "AXCheckBox", "title": "Open after saving", "value": 1, "actions": ["AXPress"]},
          {"role": "AXCheckBox", "title": "Compress", "value": 0, "actions": ["AXPress"]},
          {"role": "AXSecureTextField", "title": "Password", "value": "save-secret"},
          {"role": "AXButton", "title": "Save", "actions": ["AXPress"]}]},
        {"role": "AXWindow", "title": "Editor", "frame": [0, 0, 600, 400], "children": [
          {"role": "AXButton", "title": "SAVE ALL", "actions": ["AXPress"]}]}]},
      {"pid": 2, "windows": []}]})");
    core::Context ctx{*d};

    Json call(Json params) {
        params["pid"] = 1;
        return window::findElementsMethod(ctx, params);
    }
    std::vector<std::string> lines(const Json& result) {
        std::vector<std::string> out;
        for (const auto& match : result["matches"])
            out.push_back(std::to_string(match["window"].get<int>()) + ":" + match["line"].get<std::string>());
        return out;
    }
    std::string failure(const Json& params) {
        try {
            window::findElementsMethod(ctx, params);
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST_F(FindElements, Queries) {
    struct Case {
        Json params;
        std::vector<std::string> lines;
    };
    // Without 'window' both windows are searched, in order. "save" matches titles in any case but
    // not "Open after saving", which lacks the final "e". Adding a role drops the matching window
    // title. Roles work in any case and with or without the "AX" prefix. "checked" leaves out
    // "Compress", whose value is 0, and "enabled" leaves out the disabled button. A known role
    // that is not present gives an empty list, not an error.
    const std::vector<Case> cases = {
        {{{"text", "save"}},
         {"0:[0] Window \"Save As\"", "0:[8] Button \"Save\" (Press)", "1:[1] Button \"SAVE ALL\" (Press)"}},
        {{{"text", "save"}, {"window", 1}}, {"1:[1] Button \"SAVE ALL\" (Press)"}},
        {{{"role", "button"}, {"text", "Save"}},
         {"0:[8] Button \"Save\" (Press)", "1:[1] Button \"SAVE ALL\" (Press)"}},
        // a decomposed "é" finds the precomposed one, in any case
        {{{"text", "CAFE\u0301"}}, {"0:[3] Button \"Caf\u00e9 menus\" disabled (Press)"}},
        {{{"text", "report"}}, {"0:[4] TextField \"Name\" = \"report.txt\""}},
        {{{"role", "AXCheckBox"}, {"states", {"checked"}}}, {"0:[5] CheckBox \"Open after saving\" = \"1\" (Press)"}},
        {{{"role", "Button"}, {"states", {"enabled"}}, {"window", 0}},
         {"0:[2] Button \"Home\" (Press)", "0:[8] Button \"Save\" (Press)"}},
        // a secure field's text is never searched
        {{{"text", "secret"}}, {}},
        {{{"role", "Slider"}}, {}},
    };
    // Compares whole lists, so an extra match or a different order fails as well.
    for (const auto& c : cases) EXPECT_EQ(lines(call(c.params)), c.lines) << c.params.dump();
}

TEST_F(FindElements, NumbersAreTheReadsAndAncestorsTheShownLabels) {
    Json found = call({{"text", "home"}, {"window", 0}});
    ASSERT_EQ(found["count"], 1);
    EXPECT_EQ(found["matches"][0]["ancestors"], (Json{"Save As", "Places"}));
    const int64_t number = found["matches"][0]["element"];
    // A later read keeps the number, and a find after it gives the same one.
    Json read = window::getWindowStateMethod(ctx, {{"pid", 1}, {"window", 0}});
    EXPECT_NE(read["tree"].get<std::string>().find("[" + std::to_string(number) + "] Button \"Home\""), std::string::npos);
    EXPECT_EQ(call({{"text", "home"}, {"window", 0}})["matches"][0]["element"], number);
    // The find is no base for the read's changes: a read with changes after
    // a find alone gives the whole tree.
    auto d2 = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "title": "W", "children": [
        {"role": "AXButton", "title": "OK", "actions": ["AXPress"]}]}]}]})");
    core::Context fresh{*d2};
    window::findElementsMethod(fresh, {{"pid", 1}, {"text", "ok"}});
    EXPECT_TRUE(window::registry(fresh, 1, 0).shownOrder.empty());
}

// Four buttons match across the two windows. With a limit of 2 the reply holds two and says that
// more were left out; without it all four fit under the default.
TEST_F(FindElements, LimitBoundsTheMatches) {
    Json result = call({{"role", "Button"}, {"limit", 2}});
    EXPECT_EQ(result["count"], 2);
    EXPECT_EQ(result["truncated"], true);
    EXPECT_EQ(call({{"role", "Button"}})["truncated"], false);
}

TEST_F(FindElements, Errors) {
    struct Case {
        Json params;
        std::string message;
    };
    // An empty list of states counts as no condition, so it gives the same error as no query at
    // all, while a blank text is an error of its own. Braces around one value make a list in
    // nlohmann::json, so {"Button"} tests a wrong type. The limit starts at 1 but window indexes
    // at 0, which makes 2 the first index beyond two open windows.
    const std::vector<Case> cases = {
        {{{"text", "x"}}, "missing number 'pid'"},
        {{{"pid", 1}}, "the query is empty: give 'role', 'text' or 'states'"},
        {{{"pid", 1}, {"states", Json::array()}}, "the query is empty: give 'role', 'text' or 'states'"},
        {{{"pid", 1}, {"text", " "}}, "'text' is empty"},
        {{{"pid", 1}, {"text", 5}}, "'text' must be a string"},
        {{{"pid", 1}, {"role", {"Button"}}}, "'role' must be a string"},
        {{{"pid", 1}, {"states", "checked"}}, "'states' must be a list of state names"},
        {{{"pid", 1}, {"states", {"on"}}}, "unknown state 'on'; states are enabled, focused, checked, selected"},
        {{{"pid", 1}, {"states", {1}}}, "unknown state 1; states are enabled, focused, checked, selected"},
        {{{"pid", 1}, {"text", "x"}, {"limit", 0}}, "'limit' must be a whole number, 1 or more"},
        {{{"pid", 1}, {"text", "x"}, {"window", -1}}, "'window' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"text", "x"}, {"window", 2}}, "window 2 is not open; the app has 2 windows"},
        {{{"pid", 2}, {"text", "x"}}, "the app has no open windows"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.params), c.message) << c.params.dump();
    // Unlike "Slider" above, a role that no reader knows is refused, so a misspelling is not
    // mistaken for an empty result.
    std::string unknownRole = failure({{"pid", 1}, {"role", "Buton"}});
    // rfind with position 0 is a prefix test: only the start of the long role list is fixed here.
    EXPECT_EQ(unknownRole.rfind("unknown role 'Buton'; roles are named as reads show them: BusyIndicator, Button,", 0), 0u)
        << unknownRole;
}
