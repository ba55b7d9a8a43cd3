// The workspace of the simulated desktop: running and installed applications, activation, files.
#pragma once

#include <map>

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

class SimWorkspace : public Workspace {
public:
    // Reads the fixture's "installed", "handlers", "home" and "directories".
    SimWorkspace(Model& model, const Json& fixture);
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
    Model& model_;
    Json installed_;
    // Which bundle (identifier or path) opens a file extension, a URL scheme.
    std::map<std::string, std::string> byExtension_, byScheme_;
    std::string home_;
    // Full folder path to the names of its entries.
    std::map<std::string, std::vector<std::string>> directories_;
    // Given to the next launched process and then increased, so launches here do not share a pid.
    Pid nextPid_ = 5000;
};

}  // namespace brivane::platform::sim
