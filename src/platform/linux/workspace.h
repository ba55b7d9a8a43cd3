// platform::Workspace on a Linux desktop. Applications are the ones on the
// accessibility bus; what the helper calls a bundle identifier is the XDG
// desktop id ("org.gtk.WidgetFactory3"), and a bundle location is the
// desktop entry's file (or the executable when there is no entry).
#pragma once

#include "platform/linux/accessibility.h"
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
    AtspiAccessibility& accessibility_;
    X11& x11_;
};

// The desktop entry whose executable is this program (by base name), as
// (desktop id without ".desktop", file path).
std::optional<std::pair<std::string, std::string>> desktopEntryForExecutable(const std::string& executable);

}  // namespace brivane::platform::linux_backend
