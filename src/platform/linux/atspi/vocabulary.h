// How the AT-SPI vocabulary (roles, states, actions, key bindings) maps onto
// the accessibility names the helper speaks. Pure functions of their inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform::linux_backend {

// What decides an element's role besides its own AT-SPI role.
struct RoleContext {
    int role = 0;            // AtspiRole
    int parentRole = -1;     // AtspiRole of the parent, -1 when unknown
    bool topLevel = false;   // a direct child of the application
    bool editable = false;   // EDITABLE state
    bool multiLine = false;  // MULTI_LINE state
    bool indeterminate = false;
};

struct RoleNames {
    std::string role;
    std::optional<std::string> subrole;
};
RoleNames roleNames(const RoleContext& context);
// Roles whose value is a state: 1 for a checked check box, radio button,
// toggle button or check or radio item (2 for a mixed one), and for the
// chosen tab of a tab list, else 0.
bool valueFromStates(int role);
// Whether the Value interface of an element of this AtspiRole holds what it
// shows: a position in a range (slider, spin button, progress, scroll bar,
// divider). LibreOffice gives every push button, menu item and panel a Value
// of 0 in [0, 1], and a spreadsheet cell a Value of 0 whatever its text says;
// their text (or nothing) is what they show.
bool valueOfRange(int role);
// A password field's: its text is never read.
bool valueIsSecret(int role);
// A scroll bar's: where it stands between its minimum and maximum, as a
// fraction, which takes three reads of the Value interface.
bool valueIsFraction(int role);
// Where an element's value is read from, by its AtspiRole and whether it has
// the Value and the Text interface; the read-ahead fetches the current value
// and the text by the same rules.
// A range's text where it shows one (a zoom box's "21%", a spin button's
// "3.50"), else its number: `shownTextOrNumber`.
enum class ValueSource { none, states, currentValue, fraction, text, shownTextOrNumber };
ValueSource valueSource(int role, bool hasValue, bool hasText);
// Whether an element of this AtspiRole may make its text only after it is
// shown: a document viewer's page, which ends the viewer when its text is
// asked before its length says it has one. Such text is never fetched ahead.
bool textMadeLater(int role);
// Roles of the fields a form names by a label beside them (entries, spin
// buttons, sliders, lists, combo boxes...): when such an element has no name
// of its own, the label it names as its LABELLED_BY relation is its title.
bool namedByALabel(int role);

// The action names an element offers, from its AT-SPI action names in order.
// What an element's "activate" action does, by its role: a press for
// buttons and the like; a confirmation (return) for a text field; for a
// table's cell, what a double click does (GTK's row-activated: a file
// manager opens the file), so it is "AXOpen" there and a click selects the
// cell with the pointer, as a person's click does.
enum class Activate { press, confirm, open };
std::vector<std::string> actionNames(const std::vector<std::string>& atspiNames, Activate activate, bool window);
// Index of the AT-SPI action that performs `action`, or nothing.
std::optional<int> actionIndex(const std::vector<std::string>& atspiNames, std::string_view action, Activate activate);

// The name GTK 4.8 gives an element, as a person reads it: nothing for an
// unlabelled widget named after its class ("GtkImage", "AdwGizmo"), and a
// button's label once where GTK writes it with its mnemonic and then again
// ("Save _As… Save As…").
std::optional<std::string> gtk4Name(const std::string& name);
// A Qt toolbar's name is its window title, written as the menu it mirrors
// with its mnemonic ("&File", "Save && close"): as a person reads it.
std::string withoutQtMnemonic(const std::string& name);

// A text as a person reads it: without U+FFFC (which stands for an embedded
// child, a link inside a paragraph, say) and, where one was taken out, the
// white space at either end; nothing when only white space is left. A text
// without U+FFFC is kept as it is. Qt's rich text is read as its shown text
// first (rich_text.h).
std::optional<std::string> readableText(const std::string& text);

// Gecko (Firefox) gives a text one character per UTF-16 unit: a character
// beyond the BMP is followed by U+FEFF. The text without that padding; a
// U+FEFF anywhere else is kept.
std::string withoutSurrogatePadding(std::string text);

// A menu item's keyboard shortcut, from its key binding text.
struct Shortcut {
    std::string character;  // "S", "+", "F5"
    int64_t modifiers = 0;  // 1 shift, 2 option, 4 control, 8 without command
};
std::optional<Shortcut> parseKeyBinding(std::string_view binding);

}  // namespace brivane::platform::linux_backend
