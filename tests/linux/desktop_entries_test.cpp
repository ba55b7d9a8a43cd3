// Matching what a user names, and what runs, to installed desktop entries.
// Pure: the entries are a small table like the ones Debian installs.
#include <gtest/gtest.h>

#include "platform/linux/desktop_entries.h"

namespace brivane::platform::linux_backend {
namespace {

const std::vector<DesktopEntry> entries = {
    // listed first, as GIO may: an entry running the same program with an option
    {"org.xfce.mousepad-settings", "/a/org.xfce.mousepad-settings.desktop", "Mousepad Settings", "mousepad", "", false, true},
    {"org.xfce.mousepad", "/a/org.xfce.mousepad.desktop", "Mousepad", "mousepad", "", true, true, "Text Editor", {}},
    {"org.gnome.TextEditor", "/a/org.gnome.TextEditor.desktop", "Text Editor", "gnome-text-editor", "", true, true,
     "Text Editor", {"write", "notepad"}},
    {"gtk3-widget-factory", "/a/gtk3-widget-factory.desktop", "Widget Factory", "gtk3-widget-factory", "", true, true},
    {"hidden-tool", "/a/hidden-tool.desktop", "Tool", "tool", "", true, false},
    {"tool", "/a/tool.desktop", "Tool", "tool", "", true, true},
    {"org.example.Viewer", "/a/org.example.Viewer.desktop", "Viewer", "viewer-bin", "ExampleViewer", true, true},
    // described by GenericName and Keywords; the settings entry shares the program but not the description
    {"xfce4-terminal-settings", "/a/xfce4-terminal-settings.desktop", "Xfce Terminal Settings", "xfce4-terminal", "",
     false, true},
    {"xfce4-terminal", "/a/xfce4-terminal.desktop", "Xfce Terminal", "xfce4-terminal", "", true, true,
     "Terminal Emulator", {}},
    {"libreoffice-writer", "/a/libreoffice-writer.desktop", "LibreOffice Writer", "libreoffice", "libreoffice-writer",
     true, true, "Word Processor", {"Text", "Document", "OpenOffice Writer", "docx"}},
};

std::string idOf(const std::optional<DesktopEntry>& entry) { return entry ? entry->id : "(none)"; }

TEST(DesktopEntries, WhatAUserNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"org.xfce.mousepad", "org.xfce.mousepad"},          // the desktop id
        {"org.xfce.mousepad.desktop", "org.xfce.mousepad"},
        {"Mousepad", "org.xfce.mousepad"},                   // the Name, not the settings entry's program
        {"mousepad", "org.xfce.mousepad"},
        {"MOUSEPAD SETTINGS", "org.xfce.mousepad-settings"},
        {"Text Editor", "org.gnome.TextEditor"},
        {"gnome-text-editor", "org.gnome.TextEditor"},       // its program
        {"exampleviewer", "org.example.Viewer"},             // its window class
        {"tool", "tool"},                                    // the shown entry before the hidden one
        {"org.xfce", "(none)"},
        {"", "(none)"},
        // After names, ids, classes and programs: what the application is.
        {"Terminal", "xfce4-terminal"},                      // a word of its GenericName
        {"terminal emulator", "xfce4-terminal"},             // all of it
        {"Emulator  terminal", "xfce4-terminal"},            // its words in any order and spacing
        {"Text Editor", "org.gnome.TextEditor"},             // a Name before another entry's GenericName
        {"text", "org.xfce.mousepad"},                       // a GenericName's word before a keyword
        {"notepad", "org.gnome.TextEditor"},                 // a keyword
        {"DOCX", "libreoffice-writer"},
        {"writer", "libreoffice-writer"},                    // a word of a keyword
        {"Word Terminal", "(none)"},                         // every word in one field
        {"Term", "(none)"},                                  // words are whole
        {"--", "(none)"},                                    // no words at all
    };
    for (const auto& [wanted, id] : cases) EXPECT_EQ(idOf(entryNamed(entries, wanted)), id) << wanted;
}

TEST(DesktopEntries, WhatRuns) {
    struct Case {
        const char* name;
        ProcessHints hints;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"launched by GIO from an entry", {.launchedFile = "/a/org.xfce.mousepad-settings.desktop", .executable = "mousepad"},
         "org.xfce.mousepad-settings"},
        {"by application id", {.applicationId = "org.gnome.TextEditor", .executable = "gnome-text-editor"}, "org.gnome.TextEditor"},
        {"by StartupWMClass", {.wmInstance = "viewer-bin", .wmClass = "ExampleViewer", .executable = "viewer-bin"},
         "org.example.Viewer"},
        {"by a window class ending the desktop id", {.wmInstance = "mousepad", .wmClass = "Mousepad", .executable = "mousepad"},
         "org.xfce.mousepad"},
        {"by window class equal to the desktop id",
         {.wmInstance = "gtk3-widget-factory", .wmClass = "Gtk3-widget-factory", .executable = "gtk3-widget-factory"},
         "gtk3-widget-factory"},
        {"by program: the plain entry", {.executable = "mousepad"}, "org.xfce.mousepad"},
        {"a script by its name", {.executable = "python3.11", .command = "viewer-bin"}, "org.example.Viewer"},
        {"an unknown launched file falls back", {.launchedFile = "/gone.desktop", .executable = "mousepad"}, "org.xfce.mousepad"},
        {"nothing known", {.executable = "brivane-test-form"}, "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(idOf(entryForProcess(entries, c.hints)), c.id) << c.name;
}

}  // namespace
}  // namespace brivane::platform::linux_backend
