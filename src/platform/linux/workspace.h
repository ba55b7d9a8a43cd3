// platform::Workspace on a Linux desktop. Applications are the ones on the
// accessibility bus; what the helper calls a bundle identifier is the XDG
// desktop id ("org.gtk.WidgetFactory3"), and a bundle location is the
// desktop entry's file (or the executable when there is no entry).
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/launcher.h"
#include "platform/linux/x11/display.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class LinuxWorkspace final : public Workspace {
public:
    LinuxWorkspace(AtspiAccessibility& accessibility, X11& x11) : accessibility_(accessibility), x11_(x11) {}
    std::vector<RunningApp> runningApplications() override;
    std::optional<RunningApp> runningApplication(Pid pid) override;
    std::optional<RunningApp> frontmostApplication() override;
    std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
    void openApplication(const std::string& path, bool activates, OpenCompletion completion) override;
    std::optional<std::string> urlForApplicationToOpen(const std::string& target) override;
    void openURLs(const std::vector<std::string>& targets, const std::string& applicationPath, bool activates,
                  OpenCompletion completion) override;
    bool activateApplication(Pid pid) override;
    bool fileExists(const std::string& path) override;
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
    std::string homeDirectory() override;
    std::optional<std::string> ownBundleIdentifier() override;
    Pid ownProcessId() override;

private:
    // The applications on the accessibility bus, and with `withoutAccessibility`
    // the programs off it that show X11 windows (read by those windows alone).
    std::vector<RunningApp> applications(bool withoutAccessibility);
    std::optional<Pid> activePid();
    // The managed windows of each process, topmost first.
    std::map<Pid, std::vector<Window>> windowsByProcess();
    ProcessHints hintsOf(Pid pid, const std::string& executable);
    // The entries a process's windows name, topmost first (one process may
    // show several: LibreOffice's Writer and Calc), else the one /proc tells of.
    std::vector<DesktopEntry> entriesOf(Pid pid, const std::string& executable, const std::vector<Window>& windows);
    // Whether a process shows a desktop entry: as its own, or in one of its windows.
    bool shows(const RunningApp& app, const std::string& entryId, const std::vector<Window>& windows);
    // The process that is the application a start began, waiting for it.
    std::optional<Pid> applicationOf(const StartedProgram& program, const std::string& entryId,
                                     const std::set<Pid>& before, std::string& error);
    // Starts the entry or program at a path, with targets to open when given,
    // and answers the process that is its application.
    void start(const std::string& path, const std::optional<std::vector<std::string>>& targets,
               OpenCompletion completion);
    AtspiAccessibility& accessibility_;
    X11& x11_;
    InstalledEntries installed_;
    std::mutex hintsMutex_;
    // By process: its executable when read, and what /proc told of it.
    std::map<Pid, std::pair<std::string, ProcessHints>> knownHints_;
    // The process of each managed window; held under x11_.mutex.
    std::map<Window, Pid> windowPids_;
};

}  // namespace brivane::platform::linux_backend
