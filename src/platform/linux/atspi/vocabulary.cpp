#include "platform/linux/atspi/vocabulary.h"

#include "platform/ax_names.h"
#include "platform/linux/rich_text.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace brivane::platform::linux_backend {

bool valueFromStates(int role) {
    return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
           role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_PAGE_TAB;
}

bool valueOfRange(int role) {
    switch (role) {
        case ATSPI_ROLE_SLIDER: case ATSPI_ROLE_SPIN_BUTTON: case ATSPI_ROLE_PROGRESS_BAR: case ATSPI_ROLE_SCROLL_BAR:
        case ATSPI_ROLE_LEVEL_BAR: case ATSPI_ROLE_DIAL: case ATSPI_ROLE_SPLIT_PANE:
            return true;
        default: return false;
    }
}

bool valueIsSecret(int role) { return role == ATSPI_ROLE_PASSWORD_TEXT; }

bool valueIsFraction(int role) { return role == ATSPI_ROLE_SCROLL_BAR; }

ValueSource valueSource(int role, bool hasValue, bool hasText) {
    if (valueIsSecret(role)) return ValueSource::none;
    if (valueFromStates(role)) return ValueSource::states;
    if (hasValue && valueOfRange(role)) {
        if (valueIsFraction(role)) return ValueSource::fraction;
        return hasText ? ValueSource::shownTextOrNumber : ValueSource::currentValue;
    }
    return hasText ? ValueSource::text : ValueSource::none;
}

bool textMadeLater(int role) { return role == ATSPI_ROLE_PAGE; }

bool namedByALabel(int role) {
    switch (role) {
        case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_PASSWORD_TEXT: case ATSPI_ROLE_TEXT: case ATSPI_ROLE_SPIN_BUTTON:
        case ATSPI_ROLE_SLIDER: case ATSPI_ROLE_COMBO_BOX: case ATSPI_ROLE_LIST: case ATSPI_ROLE_LIST_BOX:
        case ATSPI_ROLE_TREE: case ATSPI_ROLE_TREE_TABLE: case ATSPI_ROLE_TABLE: case ATSPI_ROLE_CALENDAR:
        case ATSPI_ROLE_DATE_EDITOR: case ATSPI_ROLE_DIAL: case ATSPI_ROLE_PROGRESS_BAR: case ATSPI_ROLE_LEVEL_BAR:
        case ATSPI_ROLE_DOCUMENT_TEXT:
            return true;
        default: return false;
    }
}

RoleNames roleNames(const RoleContext& c) {
    auto r = AtspiRole(c.role);
    auto parent = AtspiRole(c.parentRole);
    switch (r) {
    case ATSPI_ROLE_APPLICATION: return {AX::Application, {}};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
        if (c.topLevel) return {AX::Window, AX::StandardWindow};
        return {AX::Group, {}};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
        if (c.topLevel) return {AX::Window, AX::Dialog};
        return {AX::Group, {}};
    case ATSPI_ROLE_PUSH_BUTTON: return {AX::Button, {}};
    case ATSPI_ROLE_TOGGLE_BUTTON: return {AX::CheckBox, AX::Toggle};
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return {AX::MenuButton, {}};
    case ATSPI_ROLE_CHECK_BOX: return {AX::CheckBox, {}};
    case ATSPI_ROLE_RADIO_BUTTON: return {AX::RadioButton, {}};
    case ATSPI_ROLE_PAGE_TAB: return {AX::RadioButton, AX::TabButton};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_ACCELERATOR_LABEL:
    case ATSPI_ROLE_CAPTION: return {AX::StaticText, {}};
    case ATSPI_ROLE_ENTRY: return {AX::TextField, {}};
    case ATSPI_ROLE_PARAGRAPH:
        // A web page's paragraph holds its texts and links as children.
        if (!c.editable) return {AX::Group, {}};
        return {c.multiLine ? AX::TextArea : AX::TextField, {}};
    case ATSPI_ROLE_TEXT:
        if (!c.editable) return {AX::StaticText, {}};
        return {c.multiLine ? AX::TextArea : AX::TextField, {}};
    case ATSPI_ROLE_PASSWORD_TEXT: return {AX::TextField, AX::SecureTextField};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
        // GTK 4 gives some top-level windows (its file chooser dialog) a generic role.
        if (c.topLevel) return {AX::Window, AX::Dialog};
        [[fallthrough]];
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_PAGE:  // of a document, in a viewer
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_OPTION_PANE: return {AX::Group, {}};
    case ATSPI_ROLE_SCROLL_PANE: return {AX::ScrollArea, {}};
    case ATSPI_ROLE_SCROLL_BAR: return {AX::ScrollBar, {}};
    case ATSPI_ROLE_MENU_BAR: return {AX::MenuBar, {}};
    case ATSPI_ROLE_MENU:
        // GTK 3 gives an item that owns a submenu this role; elsewhere (a combo
        // box's list, a popup) it is the menu itself.
        if (parent == ATSPI_ROLE_MENU_BAR) return {AX::MenuBarItem, {}};
        if (parent == ATSPI_ROLE_MENU || parent == ATSPI_ROLE_POPUP_MENU) return {AX::MenuItem, {}};
        return {AX::Menu, {}};
    case ATSPI_ROLE_POPUP_MENU: return {AX::Menu, {}};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        if (parent == ATSPI_ROLE_MENU_BAR) return {AX::MenuBarItem, {}};
        return {AX::MenuItem, {}};
    case ATSPI_ROLE_SEPARATOR:
        if (parent == ATSPI_ROLE_MENU || parent == ATSPI_ROLE_POPUP_MENU) return {AX::MenuItem, {}};
        return {AX::Splitter, {}};
    case ATSPI_ROLE_DOCUMENT_WEB: return {AX::WebArea, {}};
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT: return {c.editable ? AX::TextArea : AX::Group, {}};
    case ATSPI_ROLE_HEADING: return {AX::Heading, {}};
    case ATSPI_ROLE_LINK: return {AX::Link, {}};
    case ATSPI_ROLE_ANIMATION: return {AX::BusyIndicator, {}};
    case ATSPI_ROLE_PROGRESS_BAR:
        if (c.indeterminate) return {AX::BusyIndicator, {}};
        return {AX::ProgressIndicator, {}};
    case ATSPI_ROLE_SLIDER: return {AX::Slider, {}};
    case ATSPI_ROLE_SPIN_BUTTON: return {AX::Incrementor, {}};
    case ATSPI_ROLE_COMBO_BOX: return {AX::PopUpButton, {}};
    case ATSPI_ROLE_PAGE_TAB_LIST: return {AX::TabGroup, {}};
    case ATSPI_ROLE_TOOL_BAR: return {AX::Toolbar, {}};
    case ATSPI_ROLE_SPLIT_PANE: return {AX::SplitGroup, {}};
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE: return {AX::Table, {}};
    case ATSPI_ROLE_TABLE_ROW: return {AX::Row, {}};
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER: return {AX::Cell, {}};
    case ATSPI_ROLE_TREE: return {AX::Outline, {}};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return {AX::List, {}};
    case ATSPI_ROLE_LIST_ITEM: return {AX::Group, {}};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return {AX::Image, {}};
    case ATSPI_ROLE_STATUS_BAR: return {AX::Group, {}};
    case ATSPI_ROLE_LEVEL_BAR: return {AX::LevelIndicator, {}};
    default: return {AX::Unknown, {}};
    }
}

namespace {
bool isPressName(std::string_view name) {
    // Browsers name a check box's action after what it does next ("check",
    // "uncheck"), an option's "select", a switch's "switch".
    static constexpr std::array names = {"click", "press",   "activate", "toggle", "jump",
                                         "open",  "check",   "uncheck",  "select", "switch"};
    return std::find(names.begin(), names.end(), name) != names.end();
}
bool isMenuName(std::string_view name) {
    // Java's combo box opens its list by "togglePopup".
    return name == "show-context-menu" || name == "menu" || name == "showmenu" || name == "showcontextmenu" ||
           name == "togglepopup";
}
// Actions that do nothing of their own: Chromium's "doDefault" on every
// element, and clicks that act on an ancestor, which lists its own action.
bool isNoAction(std::string_view name) {
    return name == "dodefault" || name == "clickancestor" || name == "click ancestor" || name == "showlongdesc";
}

// The helper's name for one AT-SPI action, ignoring duplicates. Toolkits
// differ in letter case (Qt says "Press", "SetFocus"): compare in lower case.
std::string mapped(std::string_view name, Activate activate) {
    std::string lower(name);
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Java's text field accepts its text (return) by "notify-field-accept".
    if (activate == Activate::confirm && (lower == "activate" || lower == "notify-field-accept")) return AX::Confirm;
    if (activate == Activate::open && lower == "activate") return AX::Open;
    if (isNoAction(lower)) return "";
    if (isPressName(lower)) return AX::Press;
    if (isMenuName(lower)) return AX::ShowMenu;
    return std::string(name);
}
}  // namespace

std::vector<std::string> actionNames(const std::vector<std::string>& atspiNames, Activate activate, bool window) {
    std::vector<std::string> out;
    for (const auto& name : atspiNames) {
        std::string m = mapped(name, activate);
        if (m.empty()) continue;
        // A second "press"-like action keeps its own name rather than shadowing the first.
        if (std::find(out.begin(), out.end(), m) != out.end()) m = name;
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
    // Chromium offers a context menu on every element; alone, it says nothing
    // about what the element does.
    if (out == std::vector<std::string>{AX::ShowMenu} &&
        std::find(atspiNames.begin(), atspiNames.end(), "showContextMenu") != atspiNames.end())
        out.clear();
    // Java lists every editing command of a text field as an action (57 of
    // them: "caret-forward", "select-word"...): so many names of its own say
    // nothing an agent would choose by, and only the helper's are listed.
    // Each can still be performed by its name.
    constexpr size_t mostOwnNames = 12;
    auto own = [](const std::string& m) { return !m.starts_with("AX"); };
    if (size_t(std::count_if(out.begin(), out.end(), own)) > mostOwnNames) std::erase_if(out, own);
    if (window && std::find(out.begin(), out.end(), AX::Raise) == out.end()) out.push_back(AX::Raise);
    return out;
}

std::optional<int> actionIndex(const std::vector<std::string>& atspiNames, std::string_view action, Activate activate) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < atspiNames.size(); ++i) {
        std::string m = mapped(atspiNames[i], activate);
        if (std::find(seen.begin(), seen.end(), m) != seen.end()) m = atspiNames[i];
        if (m == action) return int(i);
        seen.push_back(m);
    }
    return std::nullopt;
}

namespace {
bool isIdentifier(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// One word of two or more capitalised parts, or a class written in a
// language bound to GTK.
bool looksLikeClassName(const std::string& name) {
    // A class written in a language bound to GTK: GJS names its types
    // "Gjs_" and the class ("Gjs_SidebarRow"), PyGObject the module, "+" and
    // the class ("__main__+AppWindow").
    std::string_view bound;
    if (name.starts_with("Gjs_")) bound = std::string_view(name).substr(4);
    else if (auto plus = name.find('+'); plus != std::string::npos && isIdentifier(std::string_view(name).substr(0, plus)))
        bound = std::string_view(name).substr(plus + 1);
    if (!bound.empty()) return isIdentifier(bound) && std::isupper(static_cast<unsigned char>(bound[0]));
    if (name.size() < 4 || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
    int capitals = 0;
    for (unsigned char c : name) {
        if (!std::isalnum(c)) return false;
        if (std::isupper(c)) ++capitals;
    }
    return capitals >= 2 && std::islower(static_cast<unsigned char>(name[1]));
}
}  // namespace

std::string withoutSurrogatePadding(std::string text) {
    static const std::string padding = "\xEF\xBB\xBF";  // U+FEFF
    if (text.find(padding) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A four-byte sequence is a character beyond the BMP.
        if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0 && i + 4 <= text.size()) {
            out.append(text, i, 4);
            i += 4;
            if (text.compare(i, padding.size(), padding) == 0) i += padding.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

namespace {
std::optional<std::string> withoutObjects(const std::string& text) {
    static const std::string objectReplacement = "\xEF\xBF\xBC";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, objectReplacement.size(), objectReplacement) == 0) {
            i += objectReplacement.size();
            // "a ￼ b" reads "a b": one space where the object stood between two.
            while (!out.empty() && out.back() == ' ' && i < text.size() && text[i] == ' ') out.pop_back();
            continue;
        }
        out += text[i++];
    }
    auto first = out.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return std::nullopt;
    if (out.size() == text.size()) return out;  // no object in it: the text as it is
    auto last = out.find_last_not_of(" \t\n\r");
    return out.substr(first, last - first + 1);
}
}  // namespace

std::optional<std::string> readableText(const std::string& text) {
    return isRichText(text) ? withoutObjects(shownText(text)) : withoutObjects(text);
}

std::optional<std::string> gtk4Name(const std::string& name) {
    if (looksLikeClassName(name)) return std::nullopt;
    // "A B" where B is A without its mnemonic underscores: B.
    if (name.size() % 2 == 1 || name.find('_') != std::string::npos) {
        for (size_t space = name.find(' '); space != std::string::npos; space = name.find(' ', space + 1)) {
            std::string first = name.substr(0, space), second = name.substr(space + 1);
            std::string plain;
            for (size_t i = 0; i < first.size(); ++i) {
                if (first[i] == '_' && i + 1 < first.size() && first[i + 1] == '_') plain += first[++i];
                else if (first[i] != '_') plain += first[i];
            }
            if (!second.empty() && plain == second) return second;
        }
    }
    return name;
}

std::string withoutQtMnemonic(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '&' && i + 1 < name.size() && (name[i + 1] == '&' || !std::isspace((unsigned char)name[i + 1])))
            ++i;
        out += name[i];
    }
    return out;
}

namespace {
std::string encodeUtf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) { s += char(0xC0 | (cp >> 6)); s += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { s += char(0xE0 | (cp >> 12)); s += char(0x80 | ((cp >> 6) & 0x3F)); s += char(0x80 | (cp & 0x3F)); }
    else { s += char(0xF0 | (cp >> 18)); s += char(0x80 | ((cp >> 12) & 0x3F)); s += char(0x80 | ((cp >> 6) & 0x3F)); s += char(0x80 | (cp & 0x3F)); }
    return s;
}

// A key name as GTK (X11 key names) or Qt (its native text) writes it, as the
// menu command character the rest of the helper reads: printable keys as their
// upper-case character, named keys as the control or private-use characters
// that "press_key" names (see menus/shortcut.h). Unknown names stay as written.
std::string keyCharacter(std::string_view key) {
    static const std::map<std::string_view, std::string> named = {
        // GTK's X11 key names
        {"plus", "+"}, {"minus", "-"}, {"equal", "="}, {"comma", ","}, {"period", "."}, {"slash", "/"},
        {"backslash", "\\"}, {"semicolon", ";"}, {"apostrophe", "'"}, {"grave", "`"}, {"space", " "},
        {"bracketleft", "["}, {"bracketright", "]"}, {"question", "?"}, {"exclam", "!"},
        {"Return", "\r"}, {"KP_Enter", "\x03"}, {"Tab", "\t"}, {"BackSpace", "\x08"}, {"Delete", "\uF728"},
        {"Escape", "\x1B"}, {"Left", "\uF702"}, {"Right", "\uF703"}, {"Up", "\uF700"}, {"Down", "\uF701"},
        {"Home", "\uF729"}, {"End", "\uF72B"}, {"Page_Up", "\uF72C"}, {"Page_Down", "\uF72D"},
        {"Prior", "\uF72C"}, {"Next", "\uF72D"},
        // Qt's names
        {"Space", " "}, {"Enter", "\x03"}, {"Backspace", "\x08"}, {"Del", "\uF728"}, {"Esc", "\x1B"},
        {"PgUp", "\uF72C"}, {"PgDown", "\uF72D"},
    };
    if (auto it = named.find(key); it != named.end()) return it->second;
    if (key.size() == 1) return std::string(1, char(std::toupper(static_cast<unsigned char>(key[0]))));
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) {
        int number = std::stoi(std::string(key.substr(1)));
        if (number >= 1 && number <= 35) return encodeUtf8(0xF703 + uint32_t(number));
    }
    if (key.size() > 1 && key[0] == 'U') {  // U2026 style Unicode key names
        try {
            return encodeUtf8(uint32_t(std::stoul(std::string(key.substr(1)), nullptr, 16)));
        } catch (...) {
        }
    }
    return std::string(key);
}

// Modifier bits of a menu item's shortcut (see menus/shortcut.h). Control is
// reported as itself and never as the command key, so the shortcut reads
// "ctrl+…" the way Linux menus print it; nothing for a modifier that has no
// key "press_key" can press here (Super, Meta, Hyper).
std::optional<int64_t> modifierBit(std::string_view name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "control" || lower == "primary" || lower == "ctrl") return 4;
    if (lower == "shift") return 1;
    if (lower == "alt" || lower == "mod1") return 2;
    return std::nullopt;
}
}  // namespace

std::optional<Shortcut> parseKeyBinding(std::string_view binding) {
    // GTK writes "mnemonic;menu path;accelerator" with "<Control>s"; Qt gives
    // "Ctrl+Shift+S" alone.
    std::string_view accel = binding;
    if (auto last = binding.rfind(';'); last != std::string_view::npos) accel = binding.substr(last + 1);
    if (accel.empty()) return std::nullopt;
    if (accel.front() != '<') {
        // Qt may list several sequences ("Ctrl+Z, Alt+Backspace"); the first is the one shown.
        if (auto comma = accel.find(", "); comma != std::string_view::npos) accel = accel.substr(0, comma);
        // Qt gives an item without a shortcut its mnemonic ("Alt+D" for "&Delete"),
        // which works only while the menu is open: no shortcut.
        if (accel.size() == 5 && accel.substr(0, 4) == "Alt+" && std::isalnum(static_cast<unsigned char>(accel[4])))
            return std::nullopt;
    }
    Shortcut shortcut;
    shortcut.modifiers = 8;  // never the command key: see modifierBit
    while (!accel.empty() && accel.front() == '<') {
        auto close = accel.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        auto bit = modifierBit(accel.substr(1, close - 1));
        if (!bit) return std::nullopt;
        shortcut.modifiers |= *bit;
        accel.remove_prefix(close + 1);
    }
    // Qt's "Ctrl+Shift+S"; the key itself may be "+" ("Ctrl++").
    while (accel.size() > 1) {
        auto plus = accel.find('+');
        if (plus == std::string_view::npos || plus == 0) break;
        auto bit = modifierBit(accel.substr(0, plus));
        if (!bit) {
            auto name = accel.substr(0, plus);
            if (name == "Meta" || name == "Super" || name == "Hyper") return std::nullopt;
            break;
        }
        shortcut.modifiers |= *bit;
        accel.remove_prefix(plus + 1);
    }
    if (accel.empty()) return std::nullopt;
    shortcut.character = keyCharacter(accel);
    return shortcut;
}

}  // namespace brivane::platform::linux_backend
