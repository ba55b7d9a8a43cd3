// Mistakes in a desktop fixture's behaviour fail when it loads, with a message
// that names them, instead of in the middle of a later request.
#include <gtest/gtest.h>

#include "platform/sim/desktop.h"

using brivane::platform::sim::Desktop;

TEST(SimFixture, MalformedBehaviourFailsAtLoad) {
    struct Case {
        const char* what;
        const char* element;  // an element with behaviour, or "" for the timer case
        const char* timers;
        const char* message;
    } cases[] = {
        {"unknown effect", R"({"on": {"AXPress": [{"incremenw": {}}]}})", "[]", "unknown effect"},
        {"negative delay", R"({"on": {"AXPress": [{"after": -5, "do": []}]}})", "[]", "non-negative"},
        {"set without attribute", R"({"on": {"AXPress": [{"set": {"value": 1}}]}})", "[]", "\"attribute\""},
        {"effects not a list", R"({"on": {"AXPress": {"toggle": "x"}}})", "[]", "must be an array"},
        {"bad effect inside an opened window", R"({"on": {"AXPress": [{"openWindow": {"on": {"AXPress": [{"nope": 1}]}}}]}})", "[]", "unknown effect"},
        {"timer of period zero", "{}", R"([{"everyMs": 0, "do": []}])", "must be positive"},
        {"timer with unknown effect", "{}", R"([{"everyMs": 10, "do": [{"incremenw": {}}]}])", "unknown effect"},
    };
    for (auto& c : cases) {
        std::string fixture = std::string(R"({"apps": [{"pid": 1, "timers": )") + c.timers +
                              R"(, "windows": [{"role": "AXWindow", "children": [)" + c.element + "]}]}]}";
        try {
            Desktop::fromText(fixture);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}
