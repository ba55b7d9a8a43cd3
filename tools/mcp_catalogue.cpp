// The tool catalogue of brivane-mcp. Each schema lists exactly the parameters
// its helper method reads, with the helper's defaults and ranges; members the
// method does not know are allowed (the helper ignores them), so the schemas
// leave "additionalProperties" open.
#include "mcp_catalogue.h"

namespace brivane::client {

namespace {

// Kept as JSON text: the schemas read as what a host receives.
constexpr const char* catalogueText = R"json([
{
  "name": "status",
  "description": "Reports the helper's version, bundle identifier, process id, platform (\"sim\" or \"linux\") and whether the Accessibility and Screen Recording permissions are granted. Never prompts and works without any permission; call it first when other tools fail with a permission message.",
  "inputSchema": {"type": "object", "properties": {}, "required": []}
},
{
  "name": "request_permissions",
  "description": "Asks the system for the Accessibility and Screen Recording permissions that are still missing, which shows the user a prompt; a permission already granted is not asked for again. Returns {accessibility, screenRecording} as they stand afterwards. Use it when status or another tool reports a missing permission, then ask the user to grant it.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "accessibility": {"type": "boolean", "default": true, "description": "Ask for the Accessibility permission when it is missing (default true; false skips it)."},
      "screen": {"type": "boolean", "default": true, "description": "Ask for the Screen Recording permission, which screenshots need, when it is missing (default true; false skips it)."}
    },
    "required": []
  }
},
{
  "name": "list_apps",
  "description": "Lists the regular running applications as {name, bundleId, pid, active, windows}, each window as {window, title, size, minimized}. Use it to find the pid and window index that every window tool takes.",
  "inputSchema": {"type": "object", "properties": {}, "required": []}
},
{
  "name": "launch_app",
  "description": "Finds an application and opens it unless it is already running with a window, then waits up to about 4 seconds for its first window. Returns the same summary as list_apps does for one application (pid and windows); an application already running with a window is returned as it is, without being brought forward.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "app": {"type": "string", "minLength": 1, "description": "The application's name (with or without \".app\"), its bundle identifier, or an absolute path; running applications match by name or bundle identifier in any letter case."}
    },
    "required": ["app"]
  }
},
{
  "name": "get_window_state",
  "description": "Reads one window: its title and size and its elements as an indented outline, one line per element such as [12] Button \"Save\" disabled (Press), giving number, role, label, = value, state and the actions in parentheses. Read a window before acting on it and act by element number; numbers stay the same across reads of the same window. After an action, read again with diff=true to get only the lines that appeared (+), changed (~) or disappeared (-). A \"notice\" member, when present, says why web content cannot be shown and what to do about it.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": {"type": "integer", "default": 0, "description": "Index of the window in the application's window list (default 0; an index out of range reads window 0, and the reply says which window was read)."},
      "tree": {"type": "boolean", "default": true, "description": "Read the elements (default true); false returns only title and size, plus the screenshot when one is asked for."},
      "diff": {"type": "boolean", "default": false, "description": "Answer with only the changes since the last text read of this window, marked by diff=true in the reply, falling back to the full outline on a first read, a truncated read or when too much changed (default false)."},
      "structured": {"type": "boolean", "default": false, "description": "Return the elements under \"items\" as records {id, role, label, value, actions, enabled, focused, depth, frame} instead of text, frame being [x, y, width, height] in points from the window's corner; diff is then ignored (default false)."},
      "max_elements": {"type": "integer", "default": 350, "minimum": 50, "maximum": 3000, "description": "Most elements to show, 50 to 3000 (default 350); a reply with truncated=true stopped at this limit, so raise it or scroll."},
      "screenshot": {"type": "boolean", "default": false, "description": "Attach a JPEG screenshot of the window as {data (Base64), mediaType, width, height, scale}; needs the Screen Recording permission (default false)."},
      "marks": {"type": "boolean", "default": false, "description": "With screenshot: draw a thin box and the element number on every element shown in this read's lines, so that what you see ties to numbers you can act on (default false)."},
      "max_edge": {"type": "integer", "default": 1280, "minimum": 320, "maximum": 16384, "description": "Longest side of the screenshot in pixels, 320 to 16384 (default 1280); the image is never larger than the window itself."}
    },
    "required": ["pid"]
  }
},
{
  "name": "menu_items",
  "description": "Lists the items of an application's menu bar, or of the menu that a path of titles leads to, as {title, enabled, submenu, shortcut, checked}. A listed shortcut can be given to press_key as it is. Use it to discover commands, then choose one with menu.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "path": {"type": "array", "items": {"type": "string"}, "default": [], "description": "Menu titles from the menu bar down, e.g. [\"File\"] or [\"File\", \"Open Recent\"], matched ignoring letter case, outer spaces and \"\u2026\" against \"...\"; empty or absent lists the menu bar itself."}
    },
    "required": ["pid"]
  }
},
{
  "name": "menu",
  "description": "Chooses a menu item by its path of titles, as a person would in the menu bar, without moving the pointer. Returns {ok, settled_ms}. Fails when an item is disabled or not found; the message then lists the titles at that level.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "path": {"type": "array", "items": {"type": "string"}, "minItems": 1, "description": "Menu titles from the menu bar down to the item, e.g. [\"File\", \"Save As...\"], matched ignoring letter case, outer spaces and \"\u2026\" against \"...\"."},
      "window": {"type": "integer", "default": 0, "description": "Index of the window to watch while waiting for the application to settle (default 0)."},
      "settle": "@settle"
    },
    "required": ["pid", "path"]
  }
},
{
  "name": "activate",
  "description": "Brings a window and its application to the front. Returns {ok: true}. The action tools already do this when they need to, so use it only when the user should see the window; restore_front gives the front back afterwards.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": {"type": "integer", "default": 0, "description": "Index of the window in the application's window list (default 0; an index out of range means window 0)."}
    },
    "required": ["pid"]
  }
},
{
  "name": "click",
  "description": "Clicks an element by its number, or a point given by x and y inside the window; give one or the other. A single left click on an element that can be pressed goes through accessibility without moving the pointer or bringing the window forward; otherwise the window comes to the front and the pointer clicks the element's centre or the point. Returns {ok, settled_ms, via} with via \"accessibility\" or \"pointer\".",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": {"type": "integer", "default": 0, "description": "Index of the window the element numbers or the point belong to (default 0)."},
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window; when given, x and y are not used."},
      "x": {"type": "number", "description": "Horizontal position in points from the window's left edge, used with y instead of element (a screenshot pixel divided by the screenshot's scale)."},
      "y": {"type": "number", "description": "Vertical position in points from the window's top edge, used with x instead of element."},
      "button": {"type": "string", "enum": ["left", "right", "middle"], "default": "left", "description": "Mouse button (default \"left\"); \"right\" usually opens a context menu."},
      "count": {"type": "integer", "default": 1, "minimum": 1, "maximum": 3, "description": "1 for a single click (default), 2 for a double click, 3 for a triple click."},
      "settle": "@settle"
    },
    "required": ["pid"]
  }
},
{
  "name": "set_value",
  "description": "Replaces the whole value of a text field or other editable element. Tries accessibility first, then selects all and types, and when the typed text reads back wrong pastes the value over it (the clipboard is put back afterwards). Returns {ok, settled_ms, via} with via \"accessibility\", \"keyboard\" or \"clipboard\". Use it to fill in form fields; use type_text to insert at the caret instead.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": "@window",
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window."},
      "value": {"type": "string", "description": "The new value, which replaces everything the element held."},
      "settle": "@settle"
    },
    "required": ["pid", "element", "value"]
  }
},
{
  "name": "type_text",
  "description": "Types text into an element, or into whatever has the keyboard focus when no element is given, at the caret and over any selection. Text without line feeds goes in through accessibility where the element allows it; otherwise the window comes to the front and the text is typed as keys, a line feed being a Return key press that may submit a form. Returns {ok, settled_ms, via} with via \"accessibility\" or \"keyboard\".",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": "@window",
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window; absent, the application's focused element receives the text."},
      "text": {"type": "string", "description": "The text to type."},
      "settle": "@settle"
    },
    "required": ["pid", "text"]
  }
},
{
  "name": "paste",
  "description": "Pastes text into an element, or into the focused element when no element is given, over any selection. Inserts through accessibility when the element allows it; otherwise puts the text on the clipboard, presses the paste shortcut in the window and puts the user's clipboard back. Prefer it to type_text for long text or characters the keyboard cannot type. Returns {ok, settled_ms, via} with via \"accessibility\" or \"clipboard\".",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": "@window",
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window; absent, the text goes wherever the keyboard focus is."},
      "text": {"type": "string", "description": "The text to paste."},
      "settle": "@settle"
    },
    "required": ["pid", "text"]
  }
},
{
  "name": "select_text",
  "description": "Selects the first occurrence of a text in an element's text (case-sensitive), or all of it when the text is empty or absent. Returns {ok: true} at once, without waiting for the window to settle. Use it before typing or pasting over part of a field.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": "@window",
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window."},
      "text": {"type": "string", "default": "", "description": "The text to select (default empty: select everything)."}
    },
    "required": ["pid", "element"]
  }
},
{
  "name": "restore_front",
  "description": "Gives the front back to the application that was in front before the helper first brought another one forward, but only while the application the helper brought forward is still in front. Returns {restored: true} or {restored: false}. Call it once the task is done, so the user finds their own window again.",
  "inputSchema": {"type": "object", "properties": {}, "required": []}
},
{
  "name": "press_key",
  "description": "Brings the application's window to the front and presses one key combination: modifiers and one key joined with \"+\", e.g. \"return\", \"escape\", \"tab\", \"cmd+s\", \"ctrl+shift+s\", \"pagedown\", \"alt+left\". Modifiers are cmd, ctrl, alt (option), shift and fn; keys are a-z, 0-9, the punctuation keys, return, tab, space, delete (backspace), forwarddelete, escape, home, end, pageup, pagedown, left, right, up, down and f1-f12. A shortcut listed by menu_items can be pressed as it is; use type_text for text. Returns {ok, settled_ms}.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "key": {"type": "string", "description": "The key combination, in any letter case, e.g. \"cmd+a\" or \"shift+tab\"; \"+\" itself and the keypad keys cannot be pressed."},
      "window": {"type": "integer", "default": 0, "description": "Index of the window to bring forward (default 0); an application without windows is brought forward as a whole."},
      "settle": "@settle"
    },
    "required": ["pid", "key"]
  }
},
{
  "name": "scroll",
  "description": "Scrolls the scroll area under an element, under a point given by x and y, or at the window's centre when neither is given. Moves the scroll bar through accessibility when it can, otherwise brings the window forward and turns the mouse wheel there. Returns {ok, settled_ms, via} with via \"accessibility\" or \"pointer\"; read the window again with diff=true to see what came into view.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": {"type": "integer", "default": 0, "description": "Index of the window the element numbers or the point belong to (default 0)."},
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window, inside the area to scroll; when given, x and y are not used."},
      "x": {"type": "number", "description": "Horizontal position in points from the window's left edge, used with y instead of element."},
      "y": {"type": "number", "description": "Vertical position in points from the window's top edge, used with x instead of element."},
      "direction": {"type": "string", "enum": ["up", "down", "left", "right"], "default": "down", "description": "Which way to scroll (default \"down\")."},
      "amount": {"type": "integer", "default": 5, "minimum": 1, "maximum": 50, "description": "How far, 1 to 50 (default 5): wheel lines, or hundredths of the scrollable range when the scroll bar is moved directly."},
      "settle": "@settle"
    },
    "required": ["pid"]
  }
},
{
  "name": "drag",
  "description": "Brings the window forward and drags with the left mouse button from one point to another; both points are in points from the window's top-left corner and must lie inside the window. Use it for sliders, splitters or moving things when no element action does the job. Returns {ok, settled_ms}.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": {"type": "integer", "default": 0, "description": "Index of the window the points belong to (default 0)."},
      "from_x": {"type": "number", "description": "Start, in points from the window's left edge."},
      "from_y": {"type": "number", "description": "Start, in points from the window's top edge."},
      "to_x": {"type": "number", "description": "End, in points from the window's left edge."},
      "to_y": {"type": "number", "description": "End, in points from the window's top edge."},
      "settle": "@settle"
    },
    "required": ["pid", "from_x", "from_y", "to_x", "to_y"]
  }
},
{
  "name": "perform_action",
  "description": "Performs a named accessibility action on an element, one of those listed in parentheses on its line (e.g. \"Press\", \"ShowMenu\", \"Increment\", \"Confirm\", or an application's own action such as \"Reply\"), without moving the pointer. Returns {ok, settled_ms}. Use it for what a plain click does not do, such as opening an element's context menu or stepping a value.",
  "inputSchema": {
    "type": "object",
    "properties": {
      "pid": "@pid",
      "window": "@window",
      "element": {"type": "integer", "minimum": 0, "description": "Element number from get_window_state of the same window."},
      "action": {"type": "string", "description": "The action as listed on the element's line, in any letter case, or its full name such as \"AXPress\"."},
      "settle": "@settle"
    },
    "required": ["pid", "element", "action"]
  }
}
])json";

// Properties that many tools share, written "@pid", "@window" and "@settle" above.
constexpr const char* sharedPropertiesText = R"json({
  "pid": {"type": "integer", "description": "Process id of the application, from list_apps or launch_app."},
  "window": {"type": "integer", "default": 0, "description": "Index of the window the element number belongs to (default 0)."},
  "settle": {"type": "boolean", "default": true, "description": "Wait until the window stops changing before answering (default true; false answers at once with settled_ms 0)."}
})json";

nlohmann::json parseCatalogue() {
    nlohmann::json catalogue = nlohmann::json::parse(catalogueText);
    const nlohmann::json shared = nlohmann::json::parse(sharedPropertiesText);
    for (auto& tool : catalogue)
        for (auto& [name, property] : tool["inputSchema"]["properties"].items())
            if (property.is_string() && property.get<std::string>().starts_with("@"))
                property = shared.at(property.get<std::string>().substr(1));
    return catalogue;
}

}  // namespace

const nlohmann::json& toolCatalogue() {
    static const nlohmann::json catalogue = parseCatalogue();
    return catalogue;
}

}  // namespace brivane::client
