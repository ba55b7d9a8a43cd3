// Installed applications as XDG desktop entries, and which entry a running
// process belongs to, matched the way desktop shells match them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform::linux_backend {

struct DesktopEntry {
    std::string id;          // desktop id without ".desktop": "org.xfce.mousepad"
    std::string file;        // the entry's path
    std::string name;        // Name, localized
    std::string executable;  // base name of the program it runs: "mousepad"
    std::string wmClass;     // StartupWMClass, or ""
    bool plain = true;       // runs the program with no arguments of its own (field codes aside)
    bool shown = true;       // not NoDisplay
    std::string genericName;            // GenericName, localized: "Terminal Emulator"
    std::vector<std::string> keywords;  // Keywords, localized: "Text", "OpenOffice Writer"
};

// What is known of a running process for matching it to an entry; empty
// members are unknown.
struct ProcessHints {
    std::string launchedFile;  // GIO_LAUNCHED_DESKTOP_FILE, when set for this very process
    std::string applicationId; // the toolkit's application id (_GTK_APPLICATION_ID)
    std::string wmInstance;    // WM_CLASS instance ("mousepad")
    std::string wmClass;       // WM_CLASS class ("Mousepad")
    std::string executable;    // base name of /proc/PID/exe
    std::string command;       // base name of the first command-line word (scripts: the script)
    int launchedFrom = 0;      // the process GIO launched that this one is or descends from (GIO_LAUNCHED_DESKTOP_FILE_PID)
};

// A desktop id without its ".desktop" ending.
std::string withoutSuffix(std::string_view id);

// The entry for what a user named: its desktop id (with or without
// ".desktop"), then its Name, then its StartupWMClass, then its program, then
// its GenericName, then one of its Keywords; letter case aside. A GenericName
// or keyword equal to the name comes before one that holds all its words
// ("Terminal" finds "Terminal Emulator"). Among entries that match alike the
// plain, shown one wins: "mousepad" is the editor, not its settings entry.
std::optional<DesktopEntry> entryNamed(const std::vector<DesktopEntry>& entries, std::string_view wanted);

// The entry of a running process: the entry it was launched from, then its
// application id, then its window class (StartupWMClass, or a desktop id
// ending in the class), then its program as in entryNamed.
std::optional<DesktopEntry> entryForProcess(const std::vector<DesktopEntry>& entries, const ProcessHints& hints);

// The installed entries, read once and again when asked to reload (new
// installs). Safe to use from any thread.
class InstalledEntries {
public:
    std::shared_ptr<const std::vector<DesktopEntry>> get(bool reload = false);

private:
    std::mutex mutex_;
    std::shared_ptr<const std::vector<DesktopEntry>> entries_;
};

// What /proc and the environment tell about a process (no window hints).
ProcessHints processHints(int pid);

}  // namespace brivane::platform::linux_backend
