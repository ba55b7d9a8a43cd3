// platform::Workspace on a Linux desktop. Applications are the ones on the
// accessibility bus; what the helper calls a bundle identifier is the XDG
// desktop id ("org.gtk.WidgetFactory3"), and a bundle location is the
// desktop entry's file (or the executable when there is no entry).
#pragma once

#include <map>
#include <mutex>

#include "platform/linux/accessibility.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/x11.h"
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
    bool activateApplication(Pid pid) override;
    bool fileExists(const std::string& path) override;
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
    std::string homeDirectory() override;
    std::optional<std::string> ownBundleIdentifier() override;
    Pid ownProcessId() override;

private:
    std::optional<Pid> activePid();
    int startedByBus(const std::string& bundleIdentifier);
    std::optional<DesktopEntry> entryOf(Pid pid, const std::string& executable);
    AtspiAccessibility& accessibility_;
    X11& x11_;
    std::mutex entriesMutex_;
    // By process: its executable when matched, and the entry found.
    std::map<Pid, std::pair<std::string, std::optional<DesktopEntry>>> knownEntries_;
};

}  // namespace brivane::platform::linux_backend
