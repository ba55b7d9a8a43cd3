// The tool catalogue of brivane-mcp. Each schema names the parameters of its
// helper method that an agent chooses; members the method does not know are
// allowed (the helper ignores them), so the schemas leave
// "additionalProperties" open. Every tool list goes into the model's context
// on every turn, so it is kept short:
//
// What many tools share (pid, window, element, x and y, settle and which tools
// take it, the defaults of numbers, what actions answer) is said once, in the
// server's instructions, and the schemas name settle nowhere; ranges are left
// to the helper, which clamps a number out of range or says what is allowed.
// The descriptions keep what is particular to each tool. Wording that depends
// on the desktop (what identifies an application, what "cmd" presses,
// permissions) is filled in for the backend that answers.
#include "mcp_catalogue.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "platform/read_limits.h"
#include "service/method_names.h"

namespace brivane::client {

namespace {

// Kept as JSON text: the schemas read as what a host receives. "{{name}}"
// marks wording that differs between backends (see `wording`).
constexpr const char* catalogueText = R"json([
{"name": "status",
 "description": "{{status}}",
 "inputSchema": {"type": "object"},
 "annotations": {"readOnlyHint": true}},
{"name": "request_permissions",
 "description": "{{request_permissions}}",
 "inputSchema": {"type": "object"},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "list_apps",
 "description": "Running applications: name, bundleId{{bundle_id}}, pid, windows.",
 "inputSchema": {"type": "object"},
 "annotations": {"readOnlyHint": true}},
{"name": "launch_app",
 "description": "Opens an application unless it runs with a window; waits about 4 s for one.",
 "inputSchema": {"type": "object", "properties": {"app": {"type": "string", "description": "{{app}}"}}, "required": ["app"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "get_window_state",
 "description": "Reads a window: a line per element, [number] Role \"label\" = value, states (actions), indented by depth.",
 "inputSchema": {"type": "object", "properties": {
   "pid": {"type": "integer"}, "window": {"type": "integer"},
   "tree": {"type": "boolean"},
   "diff": {"type": "boolean"},
   "structured": {"type": "boolean"},
   "max_elements": {"type": "integer"},
   "screenshot": {"type": "boolean"},
   "marks": {"type": "boolean", "description": "number the screenshot"},
   "max_edge": {"type": "integer"}},
  "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "menu_items",
 "description": "The menu bar, or the menu at a path of titles, with shortcuts for press_key.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "path": {"type": "array", "items": {"type": "string"}}}, "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "menu",
 "description": "Chooses the menu item at a path, e.g. [\"File\", \"Save As...\"].",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "path": {"type": "array", "items": {"type": "string"}}, "window": {"type": "integer"}}, "required": ["pid", "path"]},
 "annotations": {"destructiveHint": true}},
{"name": "activate",
 "description": "Brings a window to the front (actions do it as needed).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "click",
 "description": "Clicks an element, or x, y.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "x": {"type": "number"}, "y": {"type": "number"},
   "button": {"type": "string", "enum": ["left", "right", "middle"]},
   "count": {"type": "integer", "description": "2: double click"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": true}},
{"name": "set_value",
 "description": "Replaces an element's whole value.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "value": {"type": "string"}}, "required": ["pid", "element", "value"]},
 "annotations": {"destructiveHint": true, "idempotentHint": true}},
{"name": "type_text",
 "description": "Types at an element's caret, or the focused one's; a line feed presses Return.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}}, "required": ["pid", "text"]},
 "annotations": {"destructiveHint": true}},
{"name": "paste",
 "description": "Pastes text into an element, or the focused one; the clipboard is put back.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}}, "required": ["pid", "text"]},
 "annotations": {"destructiveHint": true}},
{"name": "select_text",
 "description": "Selects the first match of text (case-sensitive; empty: all) in an element.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}}, "required": ["pid", "element"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "restore_front",
 "description": "When done: gives the front back.",
 "inputSchema": {"type": "object"},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "press_key",
 "description": "Presses modifiers+key, e.g. {{key_examples}}. {{modifiers}} Keys: characters, return, tab, space, delete (backspace), forwarddelete, escape, home, end, pageup, pagedown, left, right, up, down, f1-f12.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "key": {"type": "string"}, "window": {"type": "integer"}}, "required": ["pid", "key"]},
 "annotations": {"destructiveHint": true}},
{"name": "scroll",
 "description": "Scrolls the area under an element, x, y or the window's centre.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "x": {"type": "number"}, "y": {"type": "number"},
   "direction": {"type": "string", "enum": ["down", "up", "left", "right"]},
   "amount": {"type": "integer", "description": "wheel lines, or % of the bar"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": false}},
{"name": "drag",
 "description": "Drags with the left button.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "from_x": {"type": "number"}, "from_y": {"type": "number"}, "to_x": {"type": "number"}, "to_y": {"type": "number"}}, "required": ["pid", "from_x", "from_y", "to_x", "to_y"]},
 "annotations": {"destructiveHint": true}},
{"name": "perform_action",
 "description": "Performs an action listed in an element's line ({{action_examples}}).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "action": {"type": "string"}}, "required": ["pid", "element", "action"]},
 "annotations": {"destructiveHint": true}},
{"name": "get_text",
 "description": "An element's whole text (value, else label) with caret or selection; offset, length: a part, in characters.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "offset": {"type": "integer"}, "length": {"type": "integer"}}, "required": ["pid", "element"]},
 "annotations": {"readOnlyHint": true}},
{"name": "get_clipboard",
 "description": "The clipboard's plain text.",
 "inputSchema": {"type": "object"},
 "annotations": {"readOnlyHint": true}},
{"name": "find_elements",
 "description": "Elements by role (as lines write it), text (in label or value, any case) and states, numbered as in a read: act on a match at once.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"},
   "window": {"type": "integer", "description": "left out: every window"},
   "role": {"type": "string"}, "text": {"type": "string"},
   "states": {"type": "array", "items": {"type": "string", "enum": ["enabled", "focused", "checked", "selected"]}},
   "limit": {"type": "integer"}}, "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "wait_for",
 "description": "Waits until a find_elements query matches, or a window titled with window_title opens; gone: until not.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "role": {"type": "string"}, "text": {"type": "string"},
   "states": {"type": "array"}, "window": {"type": "integer"}, "window_title": {"type": "string"},
   "gone": {"type": "boolean"}, "timeout": {"type": "number", "description": "seconds, at most 30"}}, "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "open",
 "description": "Opens a file or URL in the application that handles it, or in app.",
 "inputSchema": {"type": "object", "properties": {"target": {"type": "string", "description": "absolute path or URL"}, "app": {"type": "string"}}, "required": ["target"]},
 "annotations": {"destructiveHint": false}}
])json";

using Wording = std::map<std::string, std::string>;

// Linux: no permissions to grant (accessibility is a session setting, X11
// has no capture permission), applications are desktop entries, and the
// command modifier is Control (src/platform/linux/input.cpp).
const Wording linuxWording = {
    {"status", "Whether the desktop can be read and driven, and why not. Call it when tools fail."},
    {"request_permissions", "Switches the session's accessibility on when off; screenshots need nothing here."},
    {"bundle_id", " (desktop entry id)"},
    {"app", "name, desktop entry id, program or path"},
    {"key_examples", "ctrl+s, escape"},
    {"modifiers", "Modifiers: ctrl, alt, shift; cmd (or meta, super) is Ctrl here; fn does nothing."},
    {"action_examples", "e.g. Press, ShowMenu"},
};

// The simulated desktop models the same world as the native macOS one:
// bundles, permissions granted in System Settings, the Command key.
const Wording macWording = {
    {"status",
     "Whether the Accessibility and Screen Recording permissions are granted (never prompts). Call it when tools "
     "fail."},
    {"request_permissions",
     "Asks for the missing Accessibility and Screen Recording permissions (accessibility or screen false skips one), "
     "prompting the user."},
    {"bundle_id", ""},
    {"app", "name (.app optional), bundle identifier or path"},
    {"key_examples", "cmd+s, escape"},
    {"modifiers", "Modifiers: cmd, ctrl, alt (option), shift, fn."},
    {"action_examples", "e.g. Press, ShowMenu, or AXPress"},
};

// Only "linux" selects the Linux texts. Any other value gets the macOS ones: "sim", and also the
// empty string that brivane_mcp.cpp passes on when the status call gave no platform. The reference
// points to a constant at namespace scope, so it stays valid after the call.
const Wording& wording(const std::string& platform) { return platform == "linux" ? linuxWording : macWording; }

// Works on its own copy of the text and replaces each mark that has an entry in `words`. A mark
// without an entry stays in the text with its braces, and an entry without a mark does nothing.
// Values go in as they are, without escaping. For the catalogue this happens before the JSON is
// parsed, so a double quote or backslash in a wording must already be written as JSON needs it, or
// the parse throws.
std::string fillIn(std::string text, const Wording& words) {
    // The map gives the names in alphabetical order, one full pass over the text for each. A value
    // that itself held the mark of a later name would be filled in as well, while the mark of an
    // earlier name would stay.
    for (const auto& [name, value] : words) {
        std::string mark = "{{" + name + "}}";
        // The search goes on behind the inserted value, so a value that holds its own mark cannot
        // loop for ever. In "bundleId{{bundle_id}}, pid" the mark is found at 8 and is 13
        // characters long. The Linux value has 19 characters, so the search resumes at 27; the
        // macOS value is empty, so it resumes at 8. Both times that is the comma after the mark.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace

// Builds the tool list for a platform on first use and keeps it for the rest of the program. The
// way there: fill in the wording, parse the text, index the tools by name, then pick them in the
// order of the helper's methods. Malformed catalogue text, or a tool without a name, ends in an
// exception from the JSON library; a method without a tool ends in std::logic_error.
const nlohmann::json& toolCatalogue(const std::string& platform) {
    static std::mutex lock;
    static std::map<std::string, nlohmann::json> built;
    // Held while the list is being built, not just for the lookup, so two threads asking for the
    // same platform at once do not both build it: the second waits and then finds the entry
    // filled.
    std::lock_guard<std::mutex> guard(lock);
    // operator[] adds a null JSON value for a platform not seen before. `catalogue` is a reference
    // into the map, so the assignments below fill the stored entry directly. Entries of a std::map
    // do not move when others are added, which keeps references handed out earlier valid.
    auto& catalogue = built[platform];
    // Null is what a new entry holds, so it means that no build has begun for this platform. The
    // array assigned below is not null even while it is empty, so it also tells the two states
    // apart.
    if (!catalogue.is_null()) return catalogue;
    // std::less<> lets find take the std::string_view of a method name as it is; with the default
    // comparison each lookup would need a std::string made first.
    std::map<std::string, nlohmann::json, std::less<>> written;
    // The parsed array is a temporary, but the range-based for keeps it alive until the loop ends.
    // The tools are copied into `written`, so nothing refers to it afterwards. emplace does not
    // overwrite: of two tools with the same name the first would be kept.
    for (const auto& tool : nlohmann::json::parse(fillIn(catalogueText, wording(platform))))
        written.emplace(tool.at("name").get<std::string>(), tool);
    // One tool per method the helper has, in its order; a tool written for a
    // method the helper does not have is not offered.
    catalogue = nlohmann::json::array();
    // methodNames decides which tools are offered and in what order, so the order of the entries
    // in catalogueText has no effect. An entry whose name is not in methodNames stays in `written`
    // and is dropped with it on return.
    for (std::string_view method : service::methodNames) {
        auto tool = written.find(method);
        // A method added to methodNames needs an entry of exactly the same name in catalogueText.
        // The exception names the method that lacks one, so the gap shows when the list is first
        // built rather than as a tool that is silently absent.
        if (tool == written.end())
            throw std::logic_error("brivane-mcp has no tool for the helper's method " + std::string(method));
        catalogue.push_back(tool->second);
    }
    // The reference leaves the lock's scope, so callers read the list without holding the lock.
    // They get it as const and have to copy it to change anything.
    return catalogue;
}

// Puts together the text that explains what the tools have in common, since the schemas leave
// these parameters largely undescribed. It is built anew on each call and shares no state with
// toolCatalogue. Renaming a shared parameter in the schemas means changing it here too.
std::string serverInstructions(const std::string& platform) {
    // Adjacent literals are joined without anything between them, so each piece must bring its own
    // trailing space or line feed. This text is never parsed as JSON, so quotes may be used freely
    // in it. The limit of 25, the timeout of 10 and the scroll amount of 5 are written out here
    // and do not follow any constant.
    std::string text =
        "Operates the applications on this desktop{{desktop}}. Get a pid from list_apps or launch_app, read a window "
        "with get_window_state (or find elements with find_elements), act on its elements by number, and read again "
        "with diff=true to see what changed.\n"
        "Shared parameters:\n"
        "- pid: the application's process id.\n"
        "- window: index in the application's window list (list_apps). Left out, it is the window of this pid's last "
        "get_window_state, or of the last find_elements or wait_for whose matches were all in one window (0 before "
        "any); find_elements and wait_for themselves then look in every window. A dialog is a window of its own.\n"
        "- element: a number from the last read or find in that window; numbers belong to one window and stay valid "
        "across its reads.\n"
        "- x, y: points from the window's top-left corner (a screenshot pixel divided by its scale); element wins "
        "over x, y.\n"
        "- Numbers left out: max_elements {{max_elements}}, max_edge {{max_edge}} (pixels, the screenshot's longest side), limit 25, "
        "timeout 10, scroll amount 5.\n"
        "- settle (default true), for menu, click, set_value, type_text, paste, press_key, scroll, drag and "
        "perform_action: wait until the window stops changing; false answers at once.\n"
        "Actions answer {ok, settled_ms, via, changed}; via is accessibility (no pointer or focus change), pointer, "
        "keyboard or clipboard; changed false: the window looked the same after it as before (not with settle "
        "false). Errors are results with isError and a sentence that says what to do.";
    // The two read limits come from the constants in read_limits.h, so the text changes with them.
    // Here "sim" is told apart, although wording() treats it like macOS. The values for
    // {{desktop}} start with a space because the mark directly follows a word: "sim" gives "on
    // this desktop (a simulated desktop). Get a pid", and an unknown platform gives "on this
    // desktop. Get a pid". A new mark in the text needs an entry in this list, or its braces reach
    // the reader.
    return fillIn(text, {{"desktop", platform == "linux"   ? " (Linux, X11)"
                                     : platform == "sim"   ? " (a simulated desktop)"
                                                           : ""},
                         {"max_elements", std::to_string(defaultElementLimit)},
                         {"max_edge", std::to_string(defaultMaxEdge)}});
}

}  // namespace brivane::client
