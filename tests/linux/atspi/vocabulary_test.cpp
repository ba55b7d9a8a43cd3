// The pure mappings of the backend: key bindings, action names, text offsets
// and key codes. These need no desktop.
#include <X11/keysym.h>
#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/x11/events.h"
#include "platform/linux/atspi/vocabulary.h"
#include "menus/shortcut.h"

namespace brivane::platform::linux_backend {
namespace {

// Every shortcut is listed in the one vocabulary "press_key" reads, whatever
// the toolkit's own notation.
TEST(KeyBinding, ShortcutsReadAsPressKeyNames) {
    struct Case {
        const char* binding;
        std::optional<std::string> shortcut;
    };
    const std::vector<Case> cases = {
        {"<Alt>s;<Alt>f:<Alt>s;<Control>s", "ctrl+s"},  // GTK: mnemonic;menu path;accelerator
        {"<Primary><Shift>z", "ctrl+shift+z"},         // a bare accelerator
        {"s;f:s;<Control><Alt>Delete", "ctrl+alt+forwarddelete"},
        {";;<Shift>F5", "shift+f5"},
        {";;Delete", "forwarddelete"},
        {";;<Control>Page_Down", "ctrl+pagedown"},
        {";;<Control>Return", "ctrl+return"},
        {";;Escape", "escape"},
        {";;<Control>plus", "ctrl++"},                 // listed as read; not pressable, so left out
        {"Ctrl+Z", "ctrl+z"},                           // Qt's native text
        {"Ctrl+Shift+Z", "ctrl+shift+z"},
        {"Del", "forwarddelete"},
        {"Ctrl++", "ctrl++"},
        {"Ctrl+PgDown", "ctrl+pagedown"},
        {"F11", "f11"},
        {"Ctrl+Z, Alt+Backspace", "ctrl+z"},           // the first of several
        {"Alt+D", std::nullopt},                        // Qt's mnemonic of an item without a shortcut
        {"Alt+Right", "alt+right"},
        {";;<Alt>d", "alt+d"},                          // GTK's accelerator part is never a mnemonic
        {"Meta+Q", std::nullopt},                       // no key for it here
        {"<Super>q", std::nullopt},
        {"_s;;", std::nullopt},                         // a mnemonic alone is no shortcut
        {"", std::nullopt},
        {"<Control", std::nullopt},                     // cut short
        {"<Control>", std::nullopt},
    };
    for (const auto& c : cases) {
        auto shortcut = parseKeyBinding(c.binding);
        std::optional<std::string> text;
        if (shortcut) text = menus::shortcutText(shortcut->character, shortcut->modifiers);
        EXPECT_EQ(text, c.shortcut) << c.binding;
    }
}

TEST(Gtk4Names, ReadAsAPersonReadsThem) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"GtkImage", std::nullopt},  // a class name, not a label
        {"AdwGizmo", std::nullopt},
        {"EditorSourceView", std::nullopt},
        {"Gjs_SidebarRow", std::nullopt},  // classes of bound languages: GJS, PyGObject
        {"Gjs_Window", std::nullopt},
        {"__main__+AppWindow", std::nullopt},
        {"C++ Primer", "C++ Primer"},
        {"Gjs_ rocks", "Gjs_ rocks"},
        {"Save _As\u2026 Save As\u2026", "Save As\u2026"},  // the label with its mnemonic, then again
        {"Cancel Cancel", "Cancel"},
        {"Con_nect Connect", "Connect"},
        {"_Retry Retry", "Retry"},
        {"Fish & __Chips Fish & _Chips", "Fish & _Chips"},  // "__" is an underscore
        {"New tab (Ctrl+T)", "New tab (Ctrl+T)"},
        {"Bye bye", "Bye bye"},                   // not the same word
        {"OK", "OK"},
        {"Save", "Save"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(gtk4Name(name), shown) << name;
}

TEST(QtNames, ToolbarTitlesLoseTheirMnemonic) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&File", "File"},
        {"E&xit", "Exit"},
        {"Save && close", "Save & close"},  // "&&" is an ampersand
        {"Tom & Jerry", "Tom & Jerry"},     // a space after it: as written
        {"End &", "End &"},
        {"&\u00e9diter", "\u00e9diter"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(withoutQtMnemonic(name), shown) << name;
}

TEST(ReadableText, LeavesOutEmbeddedObjects) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"\uFFFC", std::nullopt},                          // a paragraph that is only a link
        {"\uFFFC\uFFFC\uFFFC", std::nullopt},
        {"\uFFFC \uFFFC", std::nullopt},
        {"Fill in the order. \uFFFC", "Fill in the order."},
        {"See \uFFFC for more", "See for more"},
        {"  ", std::nullopt},
        {"", std::nullopt},
        {" Caf\u00e9 \U0001F600 ", " Caf\u00e9 \U0001F600 "},  // no object: kept as it is
        {"Hello, ", "Hello, "},
    };
    for (const auto& [text, readable] : cases) EXPECT_EQ(readableText(text), readable) << text;
}

TEST(SurrogatePadding, GeckoPaddingIsTakenOut) {
    EXPECT_EQ(withoutSurrogatePadding("Ring \U0001F600\uFEFF twice"), "Ring \U0001F600 twice");
    EXPECT_EQ(withoutSurrogatePadding("\U0001F600\uFEFF\U0001F600\uFEFF"), "\U0001F600\U0001F600");
    EXPECT_EQ(withoutSurrogatePadding("\uFEFFstart, caf\u00e9\uFEFF"), "\uFEFFstart, caf\u00e9\uFEFF") << "not after one";
    EXPECT_EQ(withoutSurrogatePadding("\U0001F600"), "\U0001F600");
    EXPECT_EQ(withoutSurrogatePadding("\xF0\x9F"), "\xF0\x9F") << "cut short";
}

TEST(Actions, PressLikeNamesBecomeAXPressOnce) {
    EXPECT_EQ(actionNames({"click"}, Activate::press, false), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(actionNames({"press", "activate", "show-context-menu"}, Activate::press, false),
              (std::vector<std::string>{"AXPress", "activate", "AXShowMenu"}));
    EXPECT_EQ(actionNames({"activate"}, Activate::confirm, false), std::vector<std::string>{"AXConfirm"});
    EXPECT_EQ(actionNames({}, Activate::press, true), std::vector<std::string>{"AXRaise"});
    EXPECT_EQ(actionNames({"expand or contract"}, Activate::press, false), std::vector<std::string>{"expand or contract"});
    // Each shown name leads back to the action it stands for.
    std::vector<std::string> raw = {"press", "activate", "menu"};
    EXPECT_EQ(actionIndex(raw, "AXPress", Activate::press), 0);
    EXPECT_EQ(actionIndex(raw, "activate", Activate::press), 1);
    EXPECT_EQ(actionIndex(raw, "AXShowMenu", Activate::press), 2);
    EXPECT_EQ(actionIndex(raw, "AXConfirm", Activate::press), std::nullopt);
    EXPECT_EQ(actionIndex({"activate"}, "AXConfirm", Activate::confirm), 0);
    // A table cell's "activate" opens what the row stands for, as a double click does.
    EXPECT_EQ(actionNames({"expand or contract", "edit", "activate"}, Activate::open, false),
              (std::vector<std::string>{"expand or contract", "edit", "AXOpen"}));
    EXPECT_EQ(actionIndex({"edit", "activate"}, "AXOpen", Activate::open), 1);
    EXPECT_EQ(actionIndex({"edit", "activate"}, "AXPress", Activate::open), std::nullopt);
    // Qt names its actions in capitals.
    EXPECT_EQ(actionNames({"Press", "SetFocus", "ShowMenu"}, Activate::press, false),
              (std::vector<std::string>{"AXPress", "SetFocus", "AXShowMenu"}));
    EXPECT_EQ(actionIndex({"SetFocus", "Press"}, "AXPress", Activate::press), 1);
    // Java: a text field accepts by "notify-field-accept" among its editing
    // commands, which are too many to list (each is still performed by name);
    // a combo box opens by "togglePopup".
    std::vector<std::string> javaField = {"notify-field-accept"};
    for (int i = 0; i < 13; ++i) javaField.push_back("caret-command-" + std::to_string(i));
    EXPECT_EQ(actionNames(javaField, Activate::confirm, false), std::vector<std::string>{"AXConfirm"});
    EXPECT_EQ(actionIndex(javaField, "caret-command-4", Activate::confirm), 5);
    javaField.pop_back();  // twelve of its own are still listed
    EXPECT_EQ(actionNames(javaField, Activate::confirm, false).size(), 13u);
    EXPECT_EQ(actionNames({"togglePopup"}, Activate::press, false), std::vector<std::string>{"AXShowMenu"});
    // Browsers: a check box's next step, an option's "select"; Chromium's
    // "doDefault" on everything and its lone context menu say nothing.
    EXPECT_EQ(actionNames({"check"}, Activate::press, false), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(actionNames({"uncheck"}, Activate::press, false), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(actionNames({"select"}, Activate::press, false), std::vector<std::string>{"AXPress"});
    EXPECT_EQ(actionNames({"doDefault", "showContextMenu"}, Activate::press, false), std::vector<std::string>{});
    EXPECT_EQ(actionNames({"click", "showContextMenu"}, Activate::press, false), (std::vector<std::string>{"AXPress", "AXShowMenu"}));
    EXPECT_EQ(actionNames({"clickAncestor"}, Activate::press, false), std::vector<std::string>{});
    EXPECT_EQ(actionNames({"doDefault", "showContextMenu"}, Activate::press, true), std::vector<std::string>{"AXRaise"});
    EXPECT_EQ(actionIndex({"doDefault", "click"}, "AXPress", Activate::press), 1);
}

TEST(Roles, DependOnPlaceAndState) {
    struct Case {
        RoleContext context;
        std::string role;
        std::optional<std::string> subrole;
    };
    const std::vector<Case> cases = {
        {{ATSPI_ROLE_FRAME, ATSPI_ROLE_APPLICATION, true}, "AXWindow", "AXStandardWindow"},
        {{ATSPI_ROLE_DIALOG, ATSPI_ROLE_APPLICATION, true}, "AXWindow", "AXDialog"},
        {{ATSPI_ROLE_FRAME, ATSPI_ROLE_PANEL, false}, "AXGroup", std::nullopt},
        {{ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR}, "AXMenuBarItem", std::nullopt},
        {{ATSPI_ROLE_MENU, ATSPI_ROLE_MENU}, "AXMenuItem", std::nullopt},
        {{ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX}, "AXMenu", std::nullopt},  // a combo box's list
        {{ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_PANEL}, "AXTextField", "AXSecureTextField"},
        {{ATSPI_ROLE_TEXT, ATSPI_ROLE_PANEL, false, true, true}, "AXTextArea", std::nullopt},
        {{ATSPI_ROLE_TEXT, ATSPI_ROLE_PANEL, false, true, false}, "AXTextField", std::nullopt},
        {{ATSPI_ROLE_TEXT, ATSPI_ROLE_PANEL}, "AXStaticText", std::nullopt},
        {{ATSPI_ROLE_PROGRESS_BAR, ATSPI_ROLE_PANEL, false, false, false, true}, "AXBusyIndicator", std::nullopt},
        {{ATSPI_ROLE_REDUNDANT_OBJECT, ATSPI_ROLE_PANEL}, "AXUnknown", std::nullopt},
    };
    for (const auto& c : cases) {
        auto names = roleNames(c.context);
        EXPECT_EQ(names.role, c.role) << c.context.role;
        EXPECT_EQ(names.subrole, c.subrole) << c.context.role;
    }
}

// Where a value is read from decides what the read-ahead fetches too: a
// password's text never, a check box's value from its states even where it
// has a Value interface, a scroll bar's as a fraction (not fetched), and the
// Value of a role that shows no range (LibreOffice's buttons) not at all.
TEST(Values, ComeFromOneSourceByRoleAndInterfaces) {
    struct Case {
        AtspiRole role;
        bool hasValue, hasText;
        ValueSource source;
    };
    const std::vector<Case> cases = {
        {ATSPI_ROLE_PASSWORD_TEXT, false, true, ValueSource::none},
        {ATSPI_ROLE_CHECK_BOX, true, true, ValueSource::states},
        {ATSPI_ROLE_PAGE_TAB, false, false, ValueSource::states},
        {ATSPI_ROLE_SLIDER, true, false, ValueSource::currentValue},
        {ATSPI_ROLE_SPIN_BUTTON, true, true, ValueSource::shownTextOrNumber},  // "3.50", not 3.5
        {ATSPI_ROLE_SPIN_BUTTON, false, true, ValueSource::text},  // no Value interface: what it shows
        {ATSPI_ROLE_SCROLL_BAR, true, false, ValueSource::fraction},
        {ATSPI_ROLE_PUSH_BUTTON, true, true, ValueSource::text},
        {ATSPI_ROLE_PUSH_BUTTON, true, false, ValueSource::none},
        {ATSPI_ROLE_ENTRY, false, true, ValueSource::text},
    };
    for (const auto& c : cases) EXPECT_EQ(valueSource(c.role, c.hasValue, c.hasText), c.source) << c.role;
}

TEST(Keys, HelperKeyCodesMapOntoKeysyms) {
    EXPECT_EQ(keysymForKeyCode(0), KeySym(XK_a));
    EXPECT_EQ(keysymForKeyCode(36), KeySym(XK_Return));
    EXPECT_EQ(keysymForKeyCode(126), KeySym(XK_Up));
    EXPECT_EQ(keysymForKeyCode(111), KeySym(XK_F12));
    EXPECT_EQ(keysymForKeyCode(42), KeySym(XK_backslash));
    EXPECT_EQ(keysymForKeyCode(10), std::nullopt);
    EXPECT_EQ(modifierKeysyms(0x100000 | 0x40000 | 0x20000 | 0x80000 | 0x800000),
              (std::vector<KeySym>{XK_Control_L, XK_Shift_L, XK_Alt_L}));
    EXPECT_EQ(keysymForCodePoint(U'A'), KeySym(XK_A));
    EXPECT_EQ(keysymForCodePoint(U'\u00e9'), KeySym(XK_eacute));
    EXPECT_EQ(keysymForCodePoint(U'\u2713'), KeySym(0x01002713));
    EXPECT_EQ(keysymForCodePoint(U'\n'), KeySym(XK_Return));
}

}  // namespace
}  // namespace brivane::platform::linux_backend
