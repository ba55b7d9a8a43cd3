#include "window/settle.h"

#include <gtest/gtest.h>

#include "ax/readers.h"
#include "platform/composed.h"
#include "platform/sim/desktop.h"
#include "service/dispatch.h"
#include "core/request.h"
#include "window/registry.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;
using SimJson = platform::sim::Json;

namespace {

constexpr platform::Pid pid = 100;

// One application whose first window holds `content`; `extra` is merged into
// the application object (timers, focus, more windows).
std::unique_ptr<Desktop> desktopWith(SimJson content, SimJson extra = SimJson::object()) {
    SimJson app = {{"pid", pid},
                   {"name", "Sample"},
                   {"windows", SimJson::array({{{"id", "w"}, {"role", "AXWindow"}, {"title", "Main"}, {"children", content}}})}};
    // A key in `extra` replaces the default one, so a "windows" entry has to supply the whole list
    // and `content` then goes unused.
    for (auto& [key, value] : extra.items()) app[key] = value;
    return std::make_unique<Desktop>(SimJson{{"apps", SimJson::array({app})}});
}

SimJson staticText(const std::string& id, const std::string& value) {
    return {{"id", id}, {"role", "AXStaticText"}, {"value", value}};
}

// A timer that changes `target`'s value every 100 ms, faster than a pass.
SimJson ticking(const std::string& target) {
    return {{"timers", SimJson::array({{{"everyMs", 100}, {"do", SimJson::array({{{"increment", {{"target", target}}}}})}}})}};
}

// Waits once and returns (what settle reported, virtual milliseconds that passed).
std::pair<int64_t, int64_t> settleOnce(Desktop& d, int64_t windowIndex = 0) {
    core::Context ctx(d);
    double before = d.now();
    int64_t reported = window::settle(ctx, pid, windowIndex);
    return {reported, int64_t((d.now() - before) * 1000 + 0.5)};
}

}  // namespace

// Positions and choices count too: a document that scrolled shows nothing
// else that moved, and a press may tick a box it does not name.
TEST(SettleSignature, ListsTitleFocusTextRolesPositionsAndCount) {
    auto d = desktopWith(
        SimJson::array({staticText("label", "Name"),
                        {{"id", "field"}, {"role", "AXTextField"}, {"value", "hello"}},
                        {{"role", "AXGroup"},
                         {"children", SimJson::array({{{"role", "AXButton"}, {"title", "OK"}},
                                                      {{"role", "AXLink"}},
                                                      {{"role", "AXHeading"}, {"value", ""}, {"title", "Intro"}}})}},
                        {{"role", "AXScrollBar"}, {"value", 0.25}},
                        {{"role", "AXCheckBox"}, {"title", "Wrap"}, {"value", 1}},
                        {{"role", "AXTextArea"}, {"value", "not focused"}}}),
        {{"focused", "field"}});
    core::Context ctx(*d);
    auto signature = window::settleSignature(ctx, pid, d->elementFor(d->findNode("w")));
    EXPECT_EQ(signature.text, "Main|AXTextField=hello#5|AXStaticText:Name|AXTextField:hello#5|AXButton:OK|AXLink:"
                              "|AXHeading:Intro|AXScrollBar=0.25|AXCheckBox=1|AXTextArea:not focused#11|#10");
    EXPECT_FALSE(signature.busy);
}

// A focused element without a value is known by its title: a calculator's
// display, a group named by the number it shows, changes only its title.
TEST(SettleSignature, AFocusedElementWithoutAValueCountsItsTitle) {
    auto d = desktopWith(SimJson::array({{{"id", "display"}, {"role", "AXGroup"}, {"title", "408"}}}),
                         {{"focused", "display"}});
    core::Context ctx(*d);
    EXPECT_EQ(window::settleSignature(ctx, pid, d->elementFor(d->findNode("w"))).text, "Main|AXGroup=408#3|#2");
}

TEST(SettleSignature, CountsAnElementListedTwiceOrInALoopOnce) {
    auto d = desktopWith(SimJson::array({{{"id", "g"}, {"role", "AXGroup"},
                                          {"children", SimJson::array({staticText("t", "Saved")})}}}));
    auto group = d->findNode("g"), window = d->findNode("w"), text = d->findNode("t");
    group->children.push_back(group);
    group->children.push_back(window);
    group->children.push_back(text);
    core::Context ctx(*d);
    EXPECT_EQ(window::settleSignature(ctx, pid, d->elementFor(window)).text, "Main|AXStaticText:Saved|#3");
    group->children.resize(1);  // no cycle of owners left behind
}

TEST(SettleSignature, LeavesOutWhatIsNotShown) {
    // A hidden pop-up's list changes while the window a person sees holds still.
    auto d = desktopWith(SimJson::array({staticText("t", "Saved"),
                                         {{"role", "AXGroup"}, {"attributes", {{"AXHidden", true}}},
                                          {"children", SimJson::array({staticText("hint", "suggestion 1")})}}}));
    core::Context ctx(*d);
    EXPECT_EQ(window::settleSignature(ctx, pid, d->elementFor(d->findNode("w"))).text, "Main|AXStaticText:Saved|#2");
}

TEST(SettleSignature, VisitsAtMost600ElementsAndFifteenLevels) {
    SimJson wide = SimJson::array();
    for (int i = 0; i < 700; ++i) wide.push_back({{"role", "AXCell"}});
    SimJson chain = {{"role", "AXGroup"}};
    for (int depth = 0; depth < 20; ++depth) chain = {{"role", "AXGroup"}, {"children", SimJson::array({chain})}};

    auto d = desktopWith(wide);
    core::Context ctx(*d);
    EXPECT_TRUE(window::settleSignature(ctx, pid, d->elementFor(d->findNode("w"))).text.ends_with("|#600"));

    auto deep = desktopWith(SimJson::array({chain}));
    core::Context deepCtx(*deep);
    EXPECT_EQ(window::settleSignature(deepCtx, pid, deep->elementFor(deep->findNode("w"))).text, "Main|#15");
}

TEST(SettleSignature, BusyFlag) {
    SimJson past600 = SimJson::array();
    for (int i = 0; i < 600; ++i) past600.push_back({{"role", "AXCell"}});
    past600.push_back({{"role", "AXBusyIndicator"}});
    struct Case {
        const char* name;
        SimJson content;
        bool busy;
    };
    std::vector<Case> cases = {
        {"progress indicator", SimJson::array({{{"role", "AXGroup"}, {"children", SimJson::array({{{"role", "AXBusyIndicator"}}})}}}), true},
        {"loading web area", SimJson::array({{{"role", "AXWebArea"}, {"attributes", {{"AXElementBusy", true}}}}}), true},
        {"loaded web area", SimJson::array({{{"role", "AXWebArea"}, {"attributes", {{"AXElementBusy", false}}}}}), false},
        {"busy attribute on another role", SimJson::array({{{"role", "AXGroup"}, {"attributes", {{"AXElementBusy", true}}}}}), false},
        {"indicator beyond the visited part", past600, false},
    };
    for (auto& c : cases) {
        auto d = desktopWith(c.content);
        core::Context ctx(*d);
        EXPECT_EQ(window::settleSignature(ctx, pid, d->elementFor(d->findNode("w"))).busy, c.busy) << c.name;
    }
}

TEST(Settle, WaitsAccordingToWhatTheWindowDoes) {
    // Only the first 40 characters of a text enter the signature, so a counter after 45 x's goes
    // unnoticed. After the 20 accented letters below, the counter is the 21st character and is
    // seen; counted in code points it would be the 41st and lost.
    std::string longText(45, 'x');
    std::string combining;  // 20 characters of two code points each
    for (int i = 0; i < 20; ++i) combining += "e\xCC\x81";
    SimJson deepField = {{"id", "deep"}, {"role", "AXTextField"}, {"value", "0"}};
    SimJson deepLabel = staticText("deepLabel", "0");
    // Sixteen groups put the field and the label on the 18th level, below the fifteen that are
    // visited. The label's changes are therefore missed, but the focused field's value is read
    // separately and still keeps the wait going.
    for (int depth = 0; depth < 16; ++depth) {
        deepField = {{"role", "AXGroup"}, {"children", SimJson::array({deepField})}};
        deepLabel = {{"role", "AXGroup"}, {"children", SimJson::array({deepLabel})}};
    }
    SimJson focusDeep = ticking("deep");
    focusDeep["focused"] = "deep";
    // Characters of 121 bytes each (a letter and 60 combining marks), so
    // that 80 of them run far past any short cut of the text.
    std::string heavy = "e";
    for (int i = 0; i < 60; ++i) heavy += "\xCC\x81";
    // The field ends in a four-digit counter whose last digit is the
    // character after the `before` heavy ones and the three other digits.
    auto heavyField = [&](int before) {
        std::string value;
        for (int i = 0; i < before; ++i) value += heavy;
        // With 76 heavy characters the digits are the 77th to the 80th, so the last one is just
        // inside the 80 characters kept of a focused value. With 77 it falls outside, and the tens
        // digit, now the 80th, has not changed by 340 ms because the counter has only had time for
        // about three steps from 1000.
        return SimJson::array({{{"id", "heavy"}, {"role", "AXTextArea"}, {"value", value + "1000"}}});
    };
    SimJson focusHeavy = ticking("heavy");
    focusHeavy["focused"] = "heavy";

    struct Case {
        const char* name;
        SimJson content;
        SimJson extra;
        int64_t ms;
    };
    std::vector<Case> cases = {
        // Baseline at 100, equal samples at 220 and 340.
        {"still window", SimJson::array({staticText("label", "Ready")}), {}, 340},
        // Six equal samples after the baseline: 100 + 6 × 120.
        {"busy window", SimJson::array({{{"role", "AXBusyIndicator"}}, staticText("label", "Loading")}), {}, 820},
        // Never equal twice; the first pass past 5 s ends it: 100 + 41 × 120.
        {"ticking clock", SimJson::array({staticText("clock", "10:00:0")}), ticking("clock"), 5020},
        {"text changing after 40 characters", SimJson::array({staticText("long", longText + "0")}), ticking("long"), 340},
        {"text changing within 40 characters", SimJson::array({staticText("short", "0")}), ticking("short"), 5020},
        {"combining marks count as one character", SimJson::array({staticText("accents", combining + "0")}), ticking("accents"), 5020},
        {"static text below the visited depth", SimJson::array({deepLabel}), ticking("deepLabel"), 340},
        {"focused field below the visited depth", SimJson::array({deepField}), focusDeep, 5020},
        {"focused value changing as its 80th character", heavyField(76), focusHeavy, 5020},
        {"focused value changing as its 81st character", heavyField(77), focusHeavy, 340},
        {"invalid UTF-8 in a text", SimJson::array({staticText("bad", "ab\xFF\xFE")}), {}, 340},
    };
    for (auto& c : cases) {
        auto d = desktopWith(c.content, c.extra.is_null() ? SimJson::object() : c.extra);
        auto [reported, passed] = settleOnce(*d);
        EXPECT_EQ(reported, c.ms) << c.name;
        EXPECT_EQ(passed, c.ms) << c.name << ": the wait must run on the clock it reports";
    }
}

TEST(Settle, BusyWindowSettlesSoonAfterTheIndicatorGoes) {
    auto d = desktopWith(SimJson::array({{{"id", "spinner"}, {"role", "AXBusyIndicator"}}}));
    // The equal busy samples at 220, 340 and 460 are fewer than the six a busy window needs, and
    // they do not count towards the two needed after the change.
    d->runEffects(SimJson::array({{{"after", 500}, {"do", SimJson::array({{{"remove", "spinner"}}})}}}), d->findNode("w"));
    // Busy samples at 100..460, the change at 580, then two calm equal samples.
    EXPECT_EQ(settleOnce(*d).first, 820);
}

// A window that disappears during the wait does not end it early: the change is treated like any
// other and two equal samples must follow.
TEST(Settle, LastWindowClosingDuringTheWait) {
    auto d = desktopWith(SimJson::array({{{"id", "field"}, {"role", "AXTextField"}, {"value", "x"}}}), {{"focused", "field"}});
    d->runEffects(SimJson::array({{{"after", 150}, {"do", SimJson::array({{{"closeWindow", "w"}}})}}}), d->findNode("w"));
    // The change shows at 220; the dead window then reads the same at 340 and 460.
    EXPECT_EQ(settleOnce(*d).first, 460);
}

// With no window to sample, there is nothing to compare, so settle returns after its first 100 ms.
TEST(Settle, WithoutWindowsEndsAfterTheBaseline) {
    auto d = std::make_unique<Desktop>(SimJson{{"apps", SimJson::array({{{"pid", pid}, {"name", "Empty"}}})}});
    EXPECT_EQ(settleOnce(*d).first, 100);
    EXPECT_EQ(settleOnce(*d).first, 100) << "an unknown process has no windows either";
}

TEST(Settle, WindowIndexOutOfRangeSamplesTheFirstWindow) {
    SimJson calm = {{"role", "AXWindow"}, {"title", "Calm"}, {"children", SimJson::array({staticText("calm", "1")})}};
    SimJson extra = ticking("clock");
    // Window 0 changes all the time and window 1 holds still, so the time waited tells which of
    // them was sampled.
    extra["windows"] = SimJson::array(
        {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Clock"}, {"children", SimJson::array({staticText("clock", "0")})}}, calm});
    struct Case {
        int64_t index;
        int64_t ms;
    };
    // Only index 1 reaches the calm window. Too large or negative indexes fall back to window 0
    // and run into the 5 s limit with it.
    for (auto c : std::vector<Case>{{0, 5020}, {1, 340}, {2, 5020}, {-1, 5020}, {INT64_MAX, 5020}}) {
        auto d = desktopWith(SimJson::array(), extra);
        EXPECT_EQ(settleOnce(*d, c.index).first, c.ms) << "window " << c.index;
    }
}

namespace {

// The desktop's accessibility, with every read of a text's value taking
// `ms` of the desktop's clock: a window whose walk is slow.
class SlowValues final : public platform::Accessibility {
public:
    SlowValues(Desktop& desktop, int64_t ms) : inner_(desktop.accessibility()), clock_(desktop.clock()), ms_(ms) {}
    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    bool isProcessTrustedWithPrompt() override { return inner_.isProcessTrustedWithPrompt(); }
    platform::Element applicationElement(platform::Pid p) override { return inner_.applicationElement(p); }
    platform::AXResult<platform::Value> copyAttributeValue(const platform::Element& e, std::string_view a) override {
        if (a == "AXValue") clock_.sleepMs(ms_);
        return inner_.copyAttributeValue(e, a);
    }
    platform::AXResult<std::vector<std::string>> copyActionNames(const platform::Element& e) override {
        return inner_.copyActionNames(e);
    }
    int setAttributeValue(const platform::Element& e, std::string_view a, const platform::Value& v) override {
        return inner_.setAttributeValue(e, a, v);
    }
    platform::AXResult<bool> isAttributeSettable(const platform::Element& e, std::string_view a) override {
        return inner_.isAttributeSettable(e, a);
    }
    int performAction(const platform::Element& e, std::string_view a) override { return inner_.performAction(e, a); }
    platform::AXResult<platform::Element> elementAtPosition(const platform::Element& e, float x, float y) override {
        return inner_.elementAtPosition(e, x, y);
    }

private:
    platform::Accessibility& inner_;
    platform::Clock& clock_;
    int64_t ms_;
};

}  // namespace

// Samples begin a pass apart however long the walk takes, but never less
// than a pause after the last one ended.
TEST(Settle, SlowWalkCountsTowardsThePass) {
    struct Case {
        int64_t walkMs, ms;
    };
    // 30 ms walks begin at 100, 220 and 340; 100 ms walks at 100, 240 and 380.
    for (auto c : std::vector<Case>{{0, 340}, {30, 370}, {100, 480}}) {
        auto d = desktopWith(SimJson::array({staticText("label", "Ready")}));
        SlowValues slow(*d, c.walkMs);
        platform::ComposedPlatform composed(*d);
        composed.replace(slow);
        core::Context ctx(composed);
        EXPECT_EQ(window::settle(ctx, pid, 0), c.ms) << "walks of " << c.walkMs << " ms";
    }
}

TEST(Done, SettleParameter) {
    struct Case {
        Json params;
        int64_t ms;
    };
    std::vector<Case> cases = {
        {Json::object(), 340},
        {{{"settle", true}}, 340},
        {{{"settle", false}}, 0},
        {{{"settle", "no"}}, 340},
        {{{"settle", 0}}, 340},
        {{{"settle", nullptr}}, 340},
    };
    for (auto& c : cases) {
        auto d = desktopWith(SimJson::array({staticText("label", "Ready")}));
        core::Context ctx(*d);
        Json result = window::settleAndAnswer(ctx, core::readWindowRequest(c.params), pid, 0, {{"via", "ax"}, {"ok", false}, {"settled_ms", -1}});
        EXPECT_EQ(result, (Json{{"via", "ax"}, {"ok", true}, {"settled_ms", c.ms}})) << c.params.dump();
        EXPECT_EQ(int64_t(d->now() * 1000 + 0.5), c.ms) << c.params.dump() << ": no waiting when turned off";
    }
}

namespace {

// A window with a button that changes a label, one that does nothing, one
// that changes a field without the focus, that field and a focused text longer than the signature's
// cut; a dialog whose OK closes it; a menu with a working and an idle item;
// a second application without windows; a terminal; and a game board.
std::unique_ptr<Desktop> actionDesktop() {
    std::string longText(120, 'x');
    auto button = [](const std::string& id, const std::string& title, SimJson effects) {
        SimJson node = {{"id", id}, {"role", "AXButton"}, {"title", title}, {"actions", SimJson::array({"AXPress"})}};
        if (!effects.is_null()) node["on"] = {{"AXPress", effects}};
        return node;
    };
    SimJson setStatus = SimJson::array({{{"set", {{"target", "status"}, {"attribute", "AXValue"}, {"value", "Done"}}}}});
    SimJson setField = SimJson::array({{{"set", {{"target", "field"}, {"attribute", "AXValue"}, {"value", "old×"}}}}});
    SimJson main = {{"id", "w"}, {"role", "AXWindow"}, {"title", "Main"},
                    {"children", SimJson::array({button("go", "Go", setStatus), button("inert", "Nothing", nullptr),
                                                 button("times", "×", setField),
                                                 staticText("status", "Idle"),
                                                 {{"id", "field"}, {"role", "AXTextField"}, {"value", "old"},
                                                  {"settable", SimJson::array({"AXValue"})}},
                                                 {{"id", "notes"}, {"role", "AXTextArea"}, {"value", longText},
                                                  {"settable", SimJson::array({"AXValue", "AXSelectedText", "AXSelectedTextRange"})}}})}};
    SimJson dialog = {{"id", "dialog"}, {"role", "AXWindow"}, {"title", "Confirm"},
                      {"children", SimJson::array({button("ok", "OK", SimJson::array({{{"closeWindow", "self"}}}))})}};
    SimJson menu = {{"role", "AXMenuBar"},
                    {"children", SimJson::array({{{"role", "AXMenuBarItem"}, {"title", "File"},
                                                  {"children", SimJson::array({{{"role", "AXMenu"},
                                                                                {"children", SimJson::array({
                                                                                    {{"role", "AXMenuItem"}, {"title", "New"}, {"on", {{"AXPress", setStatus}}}},
                                                                                    {{"role", "AXMenuItem"}, {"title", "Idle"}},
                                                                                })}}})}}})}};
    SimJson app = {{"pid", pid}, {"name", "Sample"}, {"focused", "notes"},
                   {"windows", SimJson::array({main, dialog})}, {"menuBar", menu}};
    SimJson windowless = {{"pid", pid + 1}, {"name", "Tray"}};
    // A terminal that draws its text itself: the focus is an unnamed group
    // that shows nothing readable, beside a button that changes a label.
    SimJson setTermStatus =
        SimJson::array({{{"set", {{"target", "termStatus"}, {"attribute", "AXValue"}, {"value", "Cleared"}}}}});
    SimJson shell = {{"id", "shell"}, {"role", "AXWindow"}, {"title", "Shell"},
                     {"children", SimJson::array({{{"id", "screen"}, {"role", "AXGroup"},
                                                   {"children", SimJson::array({{{"role", "AXGroup"},
                                                                                 {"children", SimJson::array({{{"role", "AXScrollBar"}, {"value", 0}}})}}})}},
                                                  button("clear", "Clear", setTermStatus), staticText("termStatus", "Ready")})}};
    SimJson terminal = {{"pid", pid + 2}, {"name", "Term"}, {"focused", "screen"}, {"windows", SimJson::array({shell})}};
    // Another whose application calls its tab focused while the keys go to
    // the screen it draws, most of the window.
    SimJson tabbed = {{"id", "tabbed"}, {"role", "AXWindow"}, {"title", "Shell 2"}, {"frame", {0, 0, 600, 400}},
                      {"children", SimJson::array({{{"id", "tab"}, {"role", "AXRadioButton"}, {"title", "Shell 2"},
                                                    {"frame", {0, 0, 600, 30}}},
                                                   {{"id", "screen2"}, {"role", "AXGroup"}, {"frame", {0, 30, 600, 370}},
                                                    {"children", SimJson::array({{{"role", "AXScrollBar"}, {"value", 0},
                                                                                  {"frame", {590, 30, 10, 370}}}})}}})}};
    SimJson tabbedTerminal = {{"pid", pid + 4}, {"name", "Term 2"}, {"focused", "tab"}, {"windows", SimJson::array({tabbed})}};
    // A game whose focused board is an unnamed group of unnamed buttons.
    SimJson board = {{"id", "board"}, {"role", "AXGroup"},
                     {"children", SimJson::array({button("cell", "", nullptr), button("other", "", nullptr)})}};
    SimJson game = {{"pid", pid + 3}, {"name", "Game"}, {"focused", "board"},
                    {"windows", SimJson::array({{{"id", "minefield"}, {"role", "AXWindow"}, {"title", "Mines"},
                                                 {"children", SimJson::array({board})}}})}};
    return std::make_unique<Desktop>(SimJson{{"apps", SimJson::array({app, windowless, terminal, game, tabbedTerminal})}});
}

}  // namespace

TEST(Changed, EveryActionThatSettlesSaysWhetherItsWindowChanged) {
    struct Case {
        const char* name;
        std::string method;
        Json params;
        std::string element;  // its number is added to params; in "window" when given
        std::optional<bool> changed;  // none: no "changed" key
    };
    const std::vector<Case> cases = {
        {"a click that changes a label", "click", Json::object(), "go", true},
        {"a click on an inert button", "click", Json::object(), "inert", false},
        {"a click on the dialog's OK, which closes it", "click", {{"window", 1}}, "ok", true},
        {"no settle, no comparison", "click", {{"settle", false}}, "go", std::nullopt},
        {"a value set into a field without the focus", "set_value", {{"value", "new"}}, "field", true},
        {"a press that changes a field without the focus (a calculator's display)", "click", Json::object(), "times", true},
        {"the value a field already holds", "set_value", {{"value", "old"}}, "field", false},
        {"typing past the focused text's leading characters", "type_text", {{"text", "y"}}, "", true},
        {"a menu item that changes a label", "menu", {{"path", {"File", "New"}}}, "", true},
        {"a menu item that does nothing", "menu", {{"path", {"File", "Idle"}}}, "", false},
        {"a key to an application without windows", "press_key", {{"pid", pid + 1}, {"key", "escape"}}, "", false},
        // Keys to what shows nothing readable may have changed what it draws.
        {"a key to a focused area that shows nothing readable", "press_key", {{"pid", pid + 2}, {"key", "escape"}}, "",
         std::nullopt},
        {"typing there", "type_text", {{"pid", pid + 2}, {"text", "ls"}}, "", std::nullopt},
        {"a change beside it is sure", "click", {{"pid", pid + 2}}, "clear", true},
        {"typing where most of the window is drawn", "type_text", {{"pid", pid + 4}, {"text", "ls"}}, "", std::nullopt},
        // A focused board of unnamed buttons shows what is in it.
        {"a press on a board that does nothing", "click", {{"pid", pid + 3}}, "cell", false},
        {"an action that fails", "click", {{"element", 999}}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = actionDesktop();
        core::Context ctx(*d);
        Json params = c.params;
        if (!params.contains("pid")) params["pid"] = pid;
        if (!c.element.empty())
            params["element"] =
                window::registry(ctx, params["pid"].get<platform::Pid>(), params.value("window", 0))
                    .id(d->elementFor(d->findNode(c.element)));
        Json result;
        try {
            result = service::runMethod(ctx, c.method, params);
        } catch (const core::RPCError&) {
            EXPECT_FALSE(c.changed);
            EXPECT_FALSE(ctx.signatureBeforeAction) << "a failed action leaves no signature behind";
            continue;
        }
        ASSERT_EQ(result.value("ok", false), true) << result.dump();
        if (c.changed)
            EXPECT_EQ(result["changed"], *c.changed) << result.dump();
        else
            EXPECT_FALSE(result.contains("changed")) << result.dump();
        EXPECT_FALSE(ctx.signatureBeforeAction);
    }
}

TEST(Changed, AReadIsNoActionAndTakesNoSignature) {
    auto d = actionDesktop();
    core::Context ctx(*d);
    Json state = service::runMethod(ctx, "get_window_state", {{"pid", pid}});
    EXPECT_FALSE(state.contains("changed"));
    // The sample before a click is one walk, on the clock the answer reports.
    double start = d->now();
    Json clicked = service::runMethod(ctx, "click", {{"pid", pid}, {"element", window::registry(ctx, pid, 0).id(d->elementFor(d->findNode("inert")))}});
    EXPECT_EQ(clicked["settled_ms"], 340);
    EXPECT_EQ(int64_t((d->now() - start) * 1000 + 0.5), 340) << "the sample before the action takes no virtual time";
}
