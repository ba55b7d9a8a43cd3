// "wait_for" on the simulated desktop's virtual clock: what appears, what
// goes, and what the error says was still missing.
#include <gtest/gtest.h>

#include "core/context.h"
#include "platform/ax_names.h"
#include "platform/sim/desktop.h"
#include "window/find.h"
#include "window/registry.h"
#include "window/wait.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

// "Go" starts a job: 1.5 s later a line says it is done, the spinner goes,
// the palette closes and a window opens in front.
constexpr const char* converter = R"({"apps": [
  {"pid": 1, "windows": [
    {"id": "main", "role": "AXWindow", "title": "Converter", "children": [
      {"id": "go", "role": "AXButton", "title": "Go", "actions": ["AXPress"], "on": {"AXPress": [{"after": 1500, "do": [
        {"insert": {"parent": "main", "element": {"role": "AXStaticText", "value": "Conversion done"}}},
        {"remove": "spinner"},
        {"closeWindow": "palette"},
        {"openWindow": {"role": "AXWindow", "title": "Export finished", "children": [
          {"role": "AXButton", "title": "Close", "actions": ["AXPress"]}]}}]}]}},
      {"id": "spinner", "role": "AXBusyIndicator", "title": "Working"}]},
    {"id": "palette", "role": "AXWindow", "title": "Tool palette", "children": [
      {"role": "AXButton", "title": "Brush", "actions": ["AXPress"]}]}]},
  {"pid": 2, "windows": []}]})";

// context is built from *desktop, so desktop has to stay declared first: members are initialised
// in declaration order and destroyed in reverse. Each Session parses the fixture again, which
// gives a test its own desktop, clock and element numbers.
struct Session {
    std::unique_ptr<Desktop> desktop = Desktop::fromText(converter);
    core::Context context{*desktop};

    // The find comes first because it numbers the matches in the registry of window 0, where byId
    // then looks up element 1; without it at(1) would throw. "go" matches the title "Go" whatever
    // the case. The action goes straight to the desktop, so the 1500 ms start right before the
    // caller's wait.
    void pressGo() {
        window::findElementsMethod(context, {{"pid", 1}, {"text", "go"}, {"window", 0}});
        // A failed ASSERT returns from pressGo only; the calling test carries on, with a job that
        // never started.
        ASSERT_EQ(context.ax().performAction(window::registry(context, 1, 0).byId.at(1), AX::Press), 0);
    }
    // Turns the outcome into one string to compare. A wait that succeeds gives "no error", which
    // equals none of the expected messages, so an unexpected answer fails the test too. Exceptions
    // other than RPCError pass through to the test framework.
    std::string failure(const Json& params) {
        try {
            window::waitForMethod(context, params);
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST(WaitFor, AnswersOnceTheDesktopHasChanged) {
    struct Case {
        const char* name;
        Json params;
        Json expected;  // the answer less "waited_ms" and "matches"
    };
    const std::vector<Case> cases = {
        {"a line appears", {{"pid", 1}, {"text", "done"}, {"role", "StaticText"}},
         {{"pid", 1}, {"count", 1}, {"truncated", false}}},
        {"the spinner goes", {{"pid", 1}, {"role", "BusyIndicator"}, {"gone", true}}, {{"pid", 1}, {"gone", true}}},
        {"a window opens", {{"pid", 1}, {"window_title", "EXPORT"}},
         {{"pid", 1}, {"window", 0}, {"title", "Export finished"}}},
        {"a window closes", {{"pid", 1}, {"window_title", "palette"}, {"gone", true}}, {{"pid", 1}, {"gone", true}}},
    };
    for (const auto& c : cases) {
        // The press changes the desktop for good, so a shared session would let the second case
        // find its condition already met and answer in less than 1500 ms.
        Session session;
        session.pressGo();
        Json answer = window::waitForMethod(session.context, c.params);
        // Not before the change, on the virtual clock.
        EXPECT_GE(answer["waited_ms"].get<int64_t>(), 1500) << c.name;
        // Yields null when the answer has no "matches", as in the window and "gone" cases, and so
        // skips the block below. It has to be read before the erase. "waited_ms" is erased because
        // only its lower bound is fixed here, not its exact value.
        Json matches = answer.value("matches", Json());
        answer.erase("waited_ms");
        answer.erase("matches");
        EXPECT_EQ(answer, c.expected) << c.name;
        if (!matches.is_null()) {
            ASSERT_EQ(matches.size(), 1u) << c.name;
            EXPECT_EQ(matches[0]["window"], 1) << c.name;  // the new window opened in front of it
            // A braced single string makes a one-element array in nlohmann/json, so this compares
            // with ["Converter"].
            EXPECT_EQ(matches[0]["ancestors"], Json{"Converter"}) << c.name;
            const std::string line = matches[0]["line"];
            // The search starts at the bracket that ends the element's number, which leaves the
            // number itself open. The inserted text has a value but no title, so no label stands
            // between the role and the equals sign.
            EXPECT_NE(line.find("] StaticText = \"Conversion done\""), std::string::npos) << line;
        }
    }
}

// With a timeout of 0 the condition must be tested before the time limit is. "Brush" sits in the
// palette, the second window, hence index 1 although no window was given. A title that was never
// there counts as gone at once.
TEST(WaitFor, WhatHoldsAlreadyAnswersAtOnce) {
    Session session;
    Json answer = window::waitForMethod(session.context, {{"pid", 1}, {"text", "brush"}, {"timeout", 0}});
    EXPECT_EQ(answer["waited_ms"], 0);
    EXPECT_EQ(answer["matches"][0]["window"], 1);
    EXPECT_EQ(window::waitForMethod(session.context, {{"pid", 1}, {"window_title", "nothing like it"}, {"gone", true}})["gone"], true);
}

TEST(WaitFor, GivingUpSaysWhatWasMissing) {
    struct Case {
        Json params;
        std::string message;
    };
    // In the second case the buttons are "Go" and "Brush"; only "Go" holds an "o", hence "1
    // element still matches". Timeouts are written without needless decimals: 1 gives "1 s", 2.5
    // gives "2.5 s". Process 2 has no windows, which adds the remark in brackets.
    const std::vector<Case> cases = {
        {{{"pid", 1}, {"text", "never"}, {"timeout", 1}}, "after 1 s no element matches text \"never\""},
        {{{"pid", 1}, {"role", "Button"}, {"text", "o"}, {"gone", true}, {"timeout", 2.5}},
         "after 2.5 s 1 element still matches role Button, text \"o\""},
        {{{"pid", 1}, {"window_title", "Export"}, {"timeout", 1}}, "after 1 s no window's title holds \"Export\""},
        {{{"pid", 1}, {"window_title", "palette"}, {"gone", true}, {"timeout", 1}},
         "after 1 s a window whose title holds \"palette\" is still open"},
        {{{"pid", 2}, {"role", "Button"}, {"timeout", 1}},
         "after 1 s no element matches role Button (the app has no open windows)"},
    };
    for (const auto& c : cases) {
        Session session;  // "Go" is not pressed: nothing changes
        EXPECT_EQ(session.failure(c.params), c.message) << c.params.dump();
    }
}

TEST(WaitFor, Errors) {
    struct Case {
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"text", "x"}}, "missing number 'pid'"},
        {{{"pid", 1}}, "wait_for needs 'window_title' or a query ('role', 'text', 'states')"},
        {{{"pid", 1}, {"window_title", "a"}, {"text", "b"}},
         "give either 'window_title' or a query ('role', 'text', 'states'), not both"},
        {{{"pid", 1}, {"window_title", "a"}, {"window", 0}},
         "'window' belongs to a query; 'window_title' looks at every window of the app"},
        {{{"pid", 1}, {"window_title", ""}}, "'window_title' is empty"},
        {{{"pid", 1}, {"window_title", 3}}, "'window_title' must be a string"},
        {{{"pid", 1}, {"text", "x"}, {"gone", "yes"}}, "'gone' must be true or false"},
        {{{"pid", 1}, {"text", "x"}, {"timeout", 31}}, "'timeout' must be a number of seconds from 0 to 30"},
        {{{"pid", 1}, {"text", "x"}, {"timeout", -1}}, "'timeout' must be a number of seconds from 0 to 30"},
        {{{"pid", 1}, {"text", "x"}, {"timeout", "5"}}, "'timeout' must be a number of seconds from 0 to 30"},
        {{{"pid", 1}, {"text", "x"}, {"window", "0"}}, "'window' must be a whole number, 0 or more"},
        {{{"pid", 1}, {"role", "Widget"}}, ""},
        {{{"pid", 1}, {"states", {"open"}}}, "unknown state 'open'; states are enabled, focused, checked, selected"},
    };
    for (const auto& c : cases) {
        Session session;
        std::string message = session.failure(c.params);
        // An empty expected message marks the unknown role, where only the start of the sentence
        // is compared. rfind with position 0 can match nowhere but at the beginning, so it gives 0
        // or npos.
        if (c.message.empty())
            EXPECT_EQ(message.rfind("unknown role 'Widget'", 0), 0u) << message;
        else
            EXPECT_EQ(message, c.message) << c.params.dump();
        // Refused before any wait.
        EXPECT_EQ(session.context.clock().now(), 0) << c.params.dump();
    }
}
