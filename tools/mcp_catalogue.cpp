// The tool catalogue of brivane-mcp. Each schema lists exactly the parameters
// its helper method reads, with the helper's defaults and ranges; members the
// method does not know are allowed (the helper ignores them), so the schemas
// leave "additionalProperties" open.
//
// What many tools share (pid, window, element, x and y, settle, what actions
// answer) is said once, in the server's instructions; the descriptions keep
// what is particular to each tool. Wording that depends on the desktop (what
// identifies an application, what "cmd" presses, permissions) is filled in for
// the backend that answers.
#include "mcp_catalogue.h"

#include <map>
#include <mutex>

namespace brivane::client {

namespace {

// Kept as JSON text: the schemas read as what a host receives. "{{name}}"
// marks wording that differs between backends (see `wording`).
constexpr const char* catalogueText = R"json([
{"name": "status",
 "description": "{{status}}",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true}},
{"name": "request_permissions",
 "description": "{{request_permissions}}",
 "inputSchema": {"type": "object", "properties": {"accessibility": {"type": "boolean", "default": true}, "screen": {"type": "boolean", "default": true}}},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "list_apps",
 "description": "Lists running applications: {name, bundleId{{bundle_id}}, pid, active, windows: [{window, title, size, minimized}]}.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true}},
{"name": "launch_app",
 "description": "Opens an application unless it runs with a window, waits about 4 s for a window, answers its list_apps entry.",
 "inputSchema": {"type": "object", "properties": {"app": {"type": "string", "description": "{{app}}"}}, "required": ["app"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "get_window_state",
 "description": "Reads a window: title, size, one indented line per element: [number] Role \"label\" = value, states (actions). Numbers are valid in this window; later calls on this pid default to it.",
 "inputSchema": {"type": "object", "properties": {
   "pid": {"type": "integer"}, "window": {"type": "integer"},
   "tree": {"type": "boolean", "default": true, "description": "false: no elements"},
   "diff": {"type": "boolean", "description": "only lines added (+), changed (~), gone (-) since the last read"},
   "structured": {"type": "boolean", "description": "records instead of lines"},
   "max_elements": {"type": "integer", "default": 350, "minimum": 50, "maximum": 3000, "description": "truncated=true: limit reached"},
   "screenshot": {"type": "boolean", "description": "{{screenshot}}"},
   "marks": {"type": "boolean", "description": "number the elements on the screenshot"},
   "max_edge": {"type": "integer", "default": 1280, "minimum": 320, "maximum": 16384, "description": "screenshot's longest side, pixels"}},
  "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "menu_items",
 "description": "Lists the menu bar, or the menu a path of titles leads to, as {title, enabled, submenu, shortcut, checked}; a shortcut works in press_key.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "path": {"type": "array", "items": {"type": "string"}, "description": "e.g. [\"File\"]; case and \u2026 vs ... ignored"}}, "required": ["pid"]},
 "annotations": {"readOnlyHint": true}},
{"name": "menu",
 "description": "Chooses a menu item by its path, e.g. [\"File\", \"Save As...\"], matched as in menu_items. Fails listing that level's titles.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "path": {"type": "array", "items": {"type": "string"}, "minItems": 1}, "window": {"type": "integer"}, "settle": {"type": "boolean"}}, "required": ["pid", "path"]},
 "annotations": {"destructiveHint": true}},
{"name": "activate",
 "description": "Brings a window to the front (actions do this when they need to).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "click",
 "description": "Clicks an element (number from the window's last read) or the point x, y: accessibility for a plain left click, else the pointer.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "x": {"type": "number"}, "y": {"type": "number"},
   "button": {"type": "string", "enum": ["left", "right", "middle"], "default": "left"},
   "count": {"type": "integer", "default": 1, "minimum": 1, "maximum": 3, "description": "2: double click"},
   "settle": {"type": "boolean"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": true}},
{"name": "set_value",
 "description": "Replaces the whole value of an element (number from the window's last read).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "value": {"type": "string"}, "settle": {"type": "boolean"}}, "required": ["pid", "element", "value"]},
 "annotations": {"destructiveHint": true, "idempotentHint": true}},
{"name": "type_text",
 "description": "Types text at the caret of an element (number from the window's last read) or the focused one. A line feed presses Return.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}, "settle": {"type": "boolean"}}, "required": ["pid", "text"]},
 "annotations": {"destructiveHint": true}},
{"name": "paste",
 "description": "Pastes text into an element (number from the window's last read) or the focused one; the clipboard is put back.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}, "settle": {"type": "boolean"}}, "required": ["pid", "text"]},
 "annotations": {"destructiveHint": true}},
{"name": "select_text",
 "description": "Selects the first occurrence of text (case-sensitive, empty: all) in an element (number from the window's last read).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "text": {"type": "string"}}, "required": ["pid", "element"]},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "restore_front",
 "description": "When done: gives the front back to the application the helper took it from.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"destructiveHint": false, "idempotentHint": true}},
{"name": "press_key",
 "description": "Presses modifiers+key in the window, brought forward: e.g. {{key_examples}}. {{modifiers}} Keys: a-z, 0-9, punctuation, return, tab, space, delete (backspace), forwarddelete, escape, home, end, pageup, pagedown, left, right, up, down, f1-f12.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "key": {"type": "string"}, "window": {"type": "integer"}, "settle": {"type": "boolean"}}, "required": ["pid", "key"]},
 "annotations": {"destructiveHint": true}},
{"name": "scroll",
 "description": "Scrolls the area under an element (number from the window's last read), x, y or the window's centre.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "x": {"type": "number"}, "y": {"type": "number"},
   "direction": {"type": "string", "enum": ["up", "down", "left", "right"], "default": "down"},
   "amount": {"type": "integer", "default": 5, "minimum": 1, "maximum": 50, "description": "wheel lines, or % of the bar"},
   "settle": {"type": "boolean"}}, "required": ["pid"]},
 "annotations": {"destructiveHint": false}},
{"name": "drag",
 "description": "Drags with the left button between two points of the window, brought forward.",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "from_x": {"type": "number"}, "from_y": {"type": "number"}, "to_x": {"type": "number"}, "to_y": {"type": "number"}, "settle": {"type": "boolean"}}, "required": ["pid", "from_x", "from_y", "to_x", "to_y"]},
 "annotations": {"destructiveHint": true}},
{"name": "perform_action",
 "description": "Performs an action listed in parentheses on an element's line in the window's last read ({{action_examples}}).",
 "inputSchema": {"type": "object", "properties": {"pid": {"type": "integer"}, "window": {"type": "integer"}, "element": {"type": "integer"}, "action": {"type": "string"}, "settle": {"type": "boolean"}}, "required": ["pid", "element", "action"]},
 "annotations": {"destructiveHint": true}}
])json";

using Wording = std::map<std::string, std::string>;

// Linux: no permissions to grant (accessibility is a session setting, X11
// has no capture permission), applications are desktop entries, and the
// command modifier is Control (src/platform/linux/input.cpp).
const Wording linuxWording = {
    {"status",
     "Version, pid, platform, and whether the desktop can be read and driven (accessibility; accessibilityProblem "
     "says why not). Call it when tools fail."},
    {"request_permissions",
     "Switches the session's accessibility on when it is off; screenshots need nothing here. Asks no one."},
    {"bundle_id", " (desktop entry id)"},
    {"app", "name, desktop entry id, program or path"},
    {"screenshot", "attach a JPEG"},
    {"key_examples", "ctrl+s, shift+tab, escape"},
    {"modifiers", "Modifiers: ctrl, alt, shift; cmd (or meta, super) is Ctrl here; fn does nothing."},
    {"action_examples", "e.g. Press, ShowMenu"},
};

// The simulated desktop models the same world as the native macOS one:
// bundles, permissions granted in System Settings, the Command key.
const Wording macWording = {
    {"status",
     "Version, bundle identifier, pid, platform, and whether the Accessibility and Screen Recording permissions "
     "are granted. Never prompts. Call it when tools fail."},
    {"request_permissions",
     "Asks for the missing Accessibility and Screen Recording permissions (false skips one), prompting the user; "
     "answers what is granted then."},
    {"bundle_id", ""},
    {"app", "name (.app optional), bundle identifier or path"},
    {"screenshot", "attach a JPEG; needs Screen Recording"},
    {"key_examples", "cmd+s, shift+tab, escape"},
    {"modifiers", "Modifiers: cmd, ctrl, alt (option), shift, fn."},
    {"action_examples", "e.g. Press, ShowMenu, or AXPress"},
};

// Only "linux" is told apart: "sim", "macos" and any name not known here share the macOS wording.
// The maps are constants of this file, so the reference stays good for as long as the program
// runs. A name used as a mark in catalogueText needs an entry in both maps, or its braces would
// reach the host on the platform that lacks it.
const Wording& wording(const std::string& platform) { return platform == "linux" ? linuxWording : macWording; }

// Puts each value in place of its mark, working on its own copy of the text. Values go in exactly
// as they are, without JSON escaping. toolCatalogue() fills marks that stand inside JSON strings,
// so a value used there must not hold a bare quotation mark, backslash or line break, or the parse
// that follows would fail. A mark with no entry in `words` is left standing.
std::string fillIn(std::string text, const Wording& words) {
    // The names come in the map's alphabetical order. A value that held the mark of a later name
    // would have that mark filled in as well, while the mark of an earlier name would stay; the
    // present values hold no marks, so the order does not matter.
    for (const auto& [name, value] : words) {
        // The braces are part of what is searched for. The name "app" alone also occurs as a
        // property name and inside "launch_app", and replacing it there would damage the schema;
        // "{{app}}" matches only the place meant for the wording.
        std::string mark = "{{" + name + "}}";
        // The loop replaces every occurrence, and the search goes on behind the inserted value.
        // With "{{app}}" at position 100 and the Linux value of 39 characters, the next search
        // starts at 139. Starting again at 100 would never end if a value contained its own mark.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace

// Builds the catalogue for a platform on first use and hands out a reference to the stored copy.
// Entries are never removed, and a std::map does not move its elements when others are added, so
// the reference, and pointers to tools inside it, stay valid while later calls add platforms.
// findTool() in the server relies on this when it returns such a pointer.
const nlohmann::json& toolCatalogue(const std::string& platform) {
    // The server asks for the catalogue both from the thread that handles messages and from its
    // worker, so looking up, adding and building happen under one lock. Callers read the result
    // after the lock is released, which works because a finished catalogue is not changed again.
    static std::mutex lock;
    // The key is the platform's name, not its wording: "sim" and "macos" each get an entry of
    // their own, although both are built from the same words.
    static std::map<std::string, nlohmann::json> built;
    std::lock_guard<std::mutex> guard(lock);
    // operator[] adds a null value for a platform seen for the first time, and null is what marks
    // a catalogue as not yet built. A finished one is an array, so it can't be mistaken for that.
    auto& catalogue = built[platform];
    if (catalogue.is_null()) catalogue = nlohmann::json::parse(fillIn(catalogueText, wording(platform)));
    return catalogue;
}

// Composed anew on each call, unlike the catalogue; the server asks for it when it answers
// "initialize".
std::string serverInstructions(const std::string& platform) {
    // Parts of this text describe what the server itself does and have to change with it:
    // McpServer::runCall() fills in the window of a pid's last read, and toolResult() turns a
    // helper's errors into results with isError. This is an ordinary literal, not JSON text, so \n
    // is a real line break here and quotation marks would need no JSON escaping; that happens when
    // the answer is written out.
    std::string text =
        "Operates the applications on this desktop{{desktop}}. Get a pid from list_apps or launch_app, read a window "
        "with get_window_state, act on its elements by number, and read again with diff=true to see what changed.\n"
        "Shared parameters:\n"
        "- pid: the application's process id.\n"
        "- window: index in the application's window list (list_apps); left out, it is the window of this pid's "
        "last get_window_state (0 before any read). A dialog is a window of its own: read it to act in it.\n"
        "- element: a number from the last read of that window; numbers belong to one window and stay valid "
        "across its reads.\n"
        "- x, y: points from the window's top-left corner (a screenshot pixel divided by its scale); element wins "
        "over x, y.\n"
        "- settle (default true): wait until the window stops changing; false answers at once.\n"
        "Actions answer {ok, settled_ms, via}; via is accessibility (no pointer or focus change), pointer, keyboard "
        "or clipboard. Errors are results with isError and a sentence that says what to do.";
    // Here "sim" has a suffix of its own, though wording() treats it like macOS. For "sim" the
    // text begins "Operates the applications on this desktop (a simulated desktop). Get a pid".
    // The space before the bracket belongs to the value, because the mark directly follows the
    // word "desktop".
    return fillIn(text, {{"desktop", platform == "linux"   ? " (Linux, X11)"
                                     : platform == "sim"   ? " (a simulated desktop)"
                                                           : ""}});
}

}  // namespace brivane::client
