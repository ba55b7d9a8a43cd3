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

// Each service of the desktop reads its own piece of the fixture; a piece of
// the wrong shape fails the load like any other mistake.
TEST(SimFixture, MalformedPiecesFailAtLoad) {
    struct Case {
        const char* fixture;
        const char* message;
    } cases[] = {
        {R"([])", "must be a JSON object"},
        {R"({"installed": {}})", "\"installed\" must be an array"},
        {R"({"installed": [{"path": 3}]})", "needs a \"path\""},
        {R"({"handlers": []})", "\"handlers\" must be an object"},
        {R"({"handlers": {"schemes": ["https"]}})", "\"handlers\".\"schemes\" must be an object"},
        {R"({"handlers": {"extensions": {"txt": 1}}})", "every handler names a bundle identifier or path"},
        {R"({"eventSource": "yes"})", "desktop fixture: "},
        {R"({"pointer": [1]})", "desktop fixture: "},
        {R"({"capture": {"windows": [{"frame": [0, 0]}]}})", "desktop fixture: "},
        {R"({"pasteboardRefusesWrites": "sometimes"})", "desktop fixture: "},
        {R"({"permissions": {"accessibility": "no"}})", "desktop fixture: "},
    };
    for (auto& c : cases) {
        try {
            Desktop::fromText(c.fixture);
            ADD_FAILURE() << c.fixture << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.fixture << ": " << e.what();
        }
    }
}
