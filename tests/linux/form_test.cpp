// The backend against a real GTK 3 form: reading (in reading order), acting, typing, menus,
// clipboard, capture, element at a point, and elements that die.
#include <signal.h>

#include "desktop.h"
#include "platform/linux/atspi/readahead.h"
#include "window/render.h"

namespace brivane::linux_test {
namespace {

using platform::Value;
namespace err = platform::ax_error;

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DESKTOP();
        startForm();
    }
    // A fresh form in place of the current one.
    void startForm() {
        if (app) app->stop();
        app = std::make_unique<RunningProgram>(std::vector<std::string>{testApp("form")});
        auto w = app->firstWindow();
        ASSERT_TRUE(w) << "the form did not show a window on the accessibility bus";
        window = *w;
    }
    platform::Accessibility& ax() { return desktop()->accessibility(); }
    Element need(const std::string& role, const std::string& title) {
        auto found = findElement(window, hasRoleAndTitle(role, title));
        EXPECT_TRUE(found) << role << " \"" << title << "\" not found";
        return found.value_or(Element());
    }
    std::optional<std::string> label() {
        auto found = findElement(window, [&](const Element& e) {
            auto value = ax::text(ax(), e, "AXValue");
            return ax::text(ax(), e, "AXRole") == "AXStaticText" && value &&
                   (value->starts_with("Hello") || value->starts_with("Nobody") || value == "Saved" ||
                    value->starts_with("copied") || value->starts_with("from the helper"));
        });
        if (!found) return std::nullopt;
        return ax::text(ax(), *found, "AXValue");
    }
    bool labelBecomes(const std::string& expected) {
        return waitFor([&] { return label() == expected; }, 5);
    }
    // Activates the form and clicks at a point, paced as the helper paces a click.
    void click(platform::Point point) {
        ASSERT_TRUE(desktop()->workspace().activateApplication(app->pid()));
        waitFor([&] { return ax::text(ax(), window, "AXMain") == "1"; }, 5);
        auto& events = desktop()->events();
        events.postMouse({platform::MouseEventType::moved, {1, 1}, 0, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        events.postMouse({platform::MouseEventType::moved, point, 0, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        events.postMouse({platform::MouseEventType::leftDown, point, 0, 1});
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        events.postMouse({platform::MouseEventType::leftUp, point, 0, 1});
    }

    std::unique_ptr<RunningProgram> app;
    Element window;
};

TEST_F(FormTest, WindowAttributes) {
    EXPECT_EQ(ax::text(ax(), window, "AXRole"), "AXWindow");
    EXPECT_EQ(ax::text(ax(), window, "AXTitle"), "Brivane Form");
    EXPECT_EQ(ax::text(ax(), window, "AXMinimized"), "0");
    auto frame = ax::frame(ax(), window);
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->width, 300);
    EXPECT_GE(frame->height, 200);
    // The application element answers for the process, and a window's parent is it.
    auto application = ax().applicationElement(app->pid());
    EXPECT_EQ(ax::text(ax(), application, "AXRole"), "AXApplication");
    EXPECT_EQ(ax::element(ax::attribute(ax(), window, "AXParent")), application);
}

TEST_F(FormTest, ControlsMapOntoTheHelpersRoles) {
    auto button = need("AXButton", "Greet");
    EXPECT_EQ(ax::actions(ax(), button), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(ax::text(ax(), button, "AXEnabled"), "1");

    auto name = need("AXTextField", "Name");
    EXPECT_TRUE(ax().isAttributeSettable(name, "AXValue").value.value_or(false));

    auto password = need("AXTextField", "Password");
    EXPECT_TRUE(ax::isSecure(ax(), password, "AXTextField"));
    EXPECT_FALSE(ax::attribute(ax(), password, "AXValue")) << "a password field never gives its value";
    EXPECT_FALSE(ax::attribute(ax(), password, "AXSelectedText"));

    EXPECT_EQ(label(), "Nobody greeted yet");
    // Handles to one object are equal and hash alike.
    auto again = need("AXButton", "Greet");
    EXPECT_EQ(button, again);
    EXPECT_EQ(button.hash(), again.hash());
    EXPECT_FALSE(button == name);
}

// GTK lists a grid's children last attached first; a read gives them as a
// person reads them, row by row from the top, each row from the left.
TEST_F(FormTest, AGridReadsRowByRow) {
    window::WindowRegistry registry;
    const std::string text = window::formatTree(ax(), window, 1000, registry).text;
    EXPECT_EQ(outOfOrder(text, {"StaticText = \"Name\"", "TextField \"Name\"", "StaticText = \"Password\"",
                                "TextField \"Password\"", "Button \"Greet\"", "Button \"Copy\"", "Button \"Paste\"",
                                "StaticText = \"Nobody greeted yet\""}),
              std::nullopt)
        << text;
}

TEST_F(FormTest, SetValueAndPress) {
    auto name = need("AXTextField", "Name");
    ASSERT_EQ(ax().setAttributeValue(name, "AXValue", Value("Ada")), err::success);
    EXPECT_EQ(ax::text(ax(), name, "AXValue"), "Ada");
    ASSERT_EQ(ax().performAction(need("AXButton", "Greet"), "AXPress"), err::success);
    EXPECT_TRUE(labelBecomes("Hello, Ada"));
    EXPECT_EQ(ax().performAction(need("AXButton", "Greet"), "AXNoSuchAction"), err::actionUnsupported);
}

TEST_F(FormTest, TextSelectionCountsUtf16Units) {
    auto name = need("AXTextField", "Name");
    // "𝄞" is one code point but two UTF-16 units.
    ASSERT_EQ(ax().setAttributeValue(name, "AXValue", Value("a\U0001D11Ebc")), err::success);
    ASSERT_EQ(ax().setAttributeValue(name, "AXSelectedTextRange", Value(platform::Range{3, 2})), err::success);
    EXPECT_EQ(ax::text(ax(), name, "AXSelectedText"), "bc");
    auto range = ax::attribute(ax(), name, "AXSelectedTextRange");
    ASSERT_TRUE(range && range->get<platform::Range>());
    EXPECT_EQ(*range->get<platform::Range>(), (platform::Range{3, 2}));
    EXPECT_EQ(ax::text(ax(), name, "AXNumberOfCharacters"), "5");
    // Replacing the selection keeps what is around it.
    ASSERT_EQ(ax().setAttributeValue(name, "AXSelectedText", Value("é!")), err::success);
    EXPECT_EQ(ax::text(ax(), name, "AXValue"), "a\U0001D11E\u00e9!");
}

TEST_F(FormTest, PointerClickAndElementAtPoint) {
    auto button = need("AXButton", "Greet");
    std::optional<platform::Rect> frame;
    platform::AXResult<platform::Element> hit;
    // The window manager may still be placing the new window: its frame and
    // the point inside it settle together.
    ASSERT_TRUE(waitFor([&] {
        frame = ax::frame(ax(), button);
        if (!frame) return false;
        hit = ax().elementAtPosition(ax().applicationElement(app->pid()), float(frame->midX()), float(frame->midY()));
        return hit.succeeded();
    }, 5));
    EXPECT_EQ(*hit.value, button);

    click({frame->midX(), frame->midY()});
    EXPECT_TRUE(labelBecomes("Hello, ")) << label().value_or("(no label)");
}

TEST_F(FormTest, WindowOpenedRightAfterTypingOutsideTheKeymapTakesAClick) {
    // Binding and unbinding keycodes makes every client reload its keymap; the
    // window manager must have caught up before typing returns, or a window
    // opened next is still unplaced when its frame is read and the click misses.
    auto name = need("AXTextField", "Name");
    ASSERT_EQ(ax().setAttributeValue(name, "AXFocused", Value(true)), err::success);
    ASSERT_TRUE(desktop()->events().postKey({true, 0, 0, u"\u2713\u00e9\u00df"}));
    ASSERT_TRUE(desktop()->events().postKey({false, 0, 0, u"\u2713\u00e9\u00df"}));
    startForm();
    auto frame = ax::frame(ax(), need("AXButton", "Greet"));
    ASSERT_TRUE(frame);
    click({frame->midX(), frame->midY()});
    EXPECT_TRUE(labelBecomes("Hello, ")) << label().value_or("(no label)");
}

TEST_F(FormTest, TypingReachesTheFocusedEntry) {
    auto name = need("AXTextField", "Name");
    // The window manager lists a new window a moment after it is mapped.
    ASSERT_TRUE(waitFor([&] { return desktop()->workspace().activateApplication(app->pid()); }, 5));
    ASSERT_TRUE(waitFor([&] { return desktop()->workspace().frontmostApplication().has_value() &&
                                      desktop()->workspace().frontmostApplication()->pid == app->pid(); }, 5));
    ASSERT_EQ(ax().setAttributeValue(name, "AXFocused", Value(true)), err::success);
    ASSERT_TRUE(waitFor([&] { return ax::text(ax(), name, "AXFocused") == "1"; }, 5));
    auto focused = ax::element(ax::attribute(ax(), ax().applicationElement(app->pid()), "AXFocusedUIElement"));
    EXPECT_EQ(focused, name);

    auto& events = desktop()->events();
    // Plain keys, a shifted character, one outside the keymap (bound for the moment) and one beyond the BMP.
    std::u16string text = u"Hi \u00e9\u2713\U0001F600";
    ASSERT_TRUE(events.postKey({true, 0, 0, text}));
    ASSERT_TRUE(events.postKey({false, 0, 0, text}));
    EXPECT_TRUE(waitFor([&] { return ax::text(ax(), name, "AXValue") == "Hi \u00e9\u2713\U0001F600"; }, 5))
        << ax::text(ax(), name, "AXValue").value_or("(none)");

    // Command+A selects everything (Control on Linux), then a key code types over it.
    ASSERT_TRUE(events.postKey({true, 0, 0x100000, {}}));
    ASSERT_TRUE(events.postKey({false, 0, 0x100000, {}}));
    ASSERT_TRUE(events.postKey({true, 11, 0x20000, {}}));  // shift+b
    ASSERT_TRUE(events.postKey({false, 11, 0x20000, {}}));
    EXPECT_TRUE(waitFor([&] { return ax::text(ax(), name, "AXValue") == "B"; }, 5))
        << ax::text(ax(), name, "AXValue").value_or("(none)");
    EXPECT_FALSE(events.postKey({true, 10, 0, {}})) << "10 is no key the helper names";
}

// The focus is followed by the application's own announcements of it, each
// checked against the element's state when asked: moved from field to field
// and on to a button, the application's focused element moves with it.
TEST_F(FormTest, TheFocusedElementMovesWithTheFocus) {
    ASSERT_TRUE(waitFor([&] { return desktop()->workspace().activateApplication(app->pid()); }, 5));
    auto application = ax().applicationElement(app->pid());
    for (auto [role, title] : {std::pair{"AXTextField", "Name"}, {"AXTextField", "Password"}, {"AXButton", "Greet"},
                               {"AXTextField", "Name"}}) {
        auto element = need(role, title);
        ASSERT_EQ(ax().setAttributeValue(element, "AXFocused", Value(true)), err::success) << title;
        EXPECT_TRUE(waitFor([&] {
            return ax::element(ax::attribute(ax(), application, "AXFocusedUIElement")) == element;
        }, 5)) << title;
    }
}

TEST_F(FormTest, MenusWithShortcutsAndMarks) {
    auto application = ax().applicationElement(app->pid());
    auto bar = ax::element(ax::attribute(ax(), application, "AXMenuBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(ax::text(ax(), *bar, "AXRole"), "AXMenuBar");
    auto items = ax::children(ax(), *bar);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ax::text(ax(), items[0], "AXRole"), "AXMenuBarItem");
    EXPECT_EQ(ax::text(ax(), items[0], "AXTitle"), "File");
    // The item's entries sit in one menu level below it, whose parent is the item.
    auto menus = ax::children(ax(), items[0]);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(ax::text(ax(), menus[0], "AXRole"), "AXMenu");
    EXPECT_EQ(ax::element(ax::attribute(ax(), menus[0], "AXParent")), items[0]);
    auto entries = ax::children(ax(), menus[0]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ax::element(ax::attribute(ax(), entries[0], "AXParent")), menus[0]);

    EXPECT_EQ(ax::text(ax(), entries[0], "AXTitle"), "Save");
    EXPECT_EQ(ax::text(ax(), entries[0], "AXMenuItemCmdChar"), "S");
    EXPECT_EQ(ax::text(ax(), entries[0], "AXMenuItemCmdModifiers"), "12") << "Control, as itself: 4 control + 8 no command key";
    EXPECT_FALSE(ax::text(ax(), entries[0], "AXMenuItemMarkChar"));
    EXPECT_EQ(ax::text(ax(), entries[1], "AXTitle"), "Wrap Lines");
    EXPECT_EQ(ax::text(ax(), entries[1], "AXMenuItemMarkChar"), "\u2713");
    EXPECT_FALSE(ax::text(ax(), entries[1], "AXMenuItemCmdChar"));

    ASSERT_EQ(ax().performAction(entries[0], "AXPress"), err::success);
    EXPECT_TRUE(labelBecomes("Saved"));
    // A state read again after it changed is not answered from a stale cache.
    ASSERT_EQ(ax().performAction(entries[1], "AXPress"), err::success);
    EXPECT_TRUE(waitFor([&] { return !ax::text(ax(), entries[1], "AXMenuItemMarkChar"); }, 5));
    EXPECT_EQ(ax::text(ax(), entries[1], "AXValue"), "0");
}

TEST_F(FormTest, ClipboardBothWays) {
    auto& pasteboard = desktop()->pasteboard();
    // Emptied first, so contents left by an earlier test are not mistaken for the form's.
    pasteboard.clearContents();
    // Another client's contents are read through its targets.
    ASSERT_EQ(ax().performAction(need("AXButton", "Copy"), "AXPress"), err::success);
    std::vector<platform::PasteboardItem> items;
    ASSERT_TRUE(waitFor([&] {
        items = pasteboard.pasteboardItems();
        return !items.empty() && !items[0].entries.empty() &&
               items[0].entries[0].second == std::optional<std::string>("copied by the form");
    }, 5));
    EXPECT_EQ(items[0].entries[0].first, platform::pasteboardTypeString);

    // What the helper writes, the application pastes.
    ASSERT_TRUE(pasteboard.setString("from the helper \u2713"));
    ASSERT_EQ(ax().performAction(need("AXButton", "Paste"), "AXPress"), err::success);
    EXPECT_TRUE(labelBecomes("from the helper \u2713"));

    // Saved contents written back are served again.
    ASSERT_TRUE(pasteboard.writeItems(items));
    ASSERT_EQ(ax().performAction(need("AXButton", "Paste"), "AXPress"), err::success);
    EXPECT_TRUE(labelBecomes("copied by the form"));
}

TEST_F(FormTest, CaptureTheWindow) {
    auto& capture = desktop()->screenCapture();
    std::optional<std::vector<platform::CaptureWindow>> windows;
    const platform::CaptureWindow* mine = nullptr;
    // The accessibility bus may see the window before the window manager has mapped it.
    waitFor([&] {
        mine = nullptr;
        capture.shareableContent([&](auto list, auto) { windows = std::move(list); });
        if (windows)
            for (const auto& w : *windows)
            if (w.ownerPid == app->pid()) mine = &w;
        return mine && mine->onScreen;
    }, 5);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->title, "Brivane Form");
    EXPECT_TRUE(mine->onScreen);
    auto frame = ax::frame(ax(), window);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(mine->frame.width, frame->width, 2);
    EXPECT_NEAR(mine->frame.height, frame->height, 2);

    std::optional<platform::Image> image;
    std::optional<std::string> error;
    int width = int(mine->frame.width / 2), height = int(mine->frame.height / 2);
    capture.captureWindowImage(*mine, width, height, [&](auto i, auto e) {
        image = std::move(i);
        error = std::move(e);
    });
    ASSERT_TRUE(image) << error.value_or("");
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    ASSERT_EQ(image->rgb.size(), size_t(width) * height * 3);
    // A drawn window is not one flat colour.
    EXPECT_NE(std::count(image->rgb.begin(), image->rgb.end(), image->rgb[0]), std::ptrdiff_t(image->rgb.size()));
}

TEST_F(FormTest, WorkspaceListsTheApplication) {
    auto apps = desktop()->workspace().runningApplications();
    auto it = std::find_if(apps.begin(), apps.end(), [&](auto& a) { return a.pid == app->pid(); });
    ASSERT_NE(it, apps.end());
    EXPECT_EQ(it->activationPolicy, 0);
    EXPECT_TRUE(it->localizedName.has_value());
    EXPECT_FALSE(it->terminated);
}

TEST_F(FormTest, DeadAndHungApplications) {
    auto button = need("AXButton", "Greet");
    // A stopped process does not answer: the call gives up with cannot-complete.
    ASSERT_EQ(kill(app->pid(), SIGSTOP), 0);
    // Values fetched ahead while the tree was listed answer for a moment; wait them out.
    std::this_thread::sleep_for(platform::linux_backend::ReadAhead::pause * 4);
    auto frame = ax().copyAttributeValue(button, "AXPosition");
    EXPECT_EQ(frame.code, err::cannotComplete);
    // The application stays marked for a moment, so a walk fails fast on every element.
    EXPECT_EQ(ax().copyAttributeValue(window, "AXSize").code, err::cannotComplete);
    kill(app->pid(), SIGCONT);

    Pid pid = app->pid();
    app->stop();
    EXPECT_TRUE(waitFor([&] { return ax().copyAttributeValue(button, "AXRole").code == err::invalidUIElement; }, 5));
    EXPECT_EQ(ax().copyAttributeValue(ax().applicationElement(pid), "AXWindows").code, err::invalidUIElement);
    EXPECT_TRUE(ax::windows(ax(), pid).empty());
}

}  // namespace
}  // namespace brivane::linux_test
