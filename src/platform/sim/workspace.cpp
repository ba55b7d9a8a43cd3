// The simulated workspace: running applications, the active one, launching
// installed bundles, activation, files and folders.
#include <algorithm>

#include "platform/sim/desktop.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

void Desktop::loadWorkspace(const Json& fixture) {
    home_ = fixture.value("home", std::string("/Users/demo"));
    installed_ = fixture.value("installed", Json::array());
    if (fixture.contains("directories"))
        for (auto& [path, entries] : fixture["directories"].items())
            directories_[path] = entries.get<std::vector<std::string>>();
}

std::vector<RunningApp> Desktop::runningApplications() {
    std::lock_guard guard(mutex_);
    std::vector<RunningApp> result;
    RunningApp self;
    self.pid = helperPid_;
    self.localizedName = "Brivane Computer Helper";
    self.bundleIdentifier = helperBundleId_;
    self.activationPolicy = 1;
    result.push_back(self);
    for (auto& a : apps_) {
        if (a->info.terminated) continue;
        RunningApp info = a->info;
        info.active = activePid_ == info.pid;
        result.push_back(info);
    }
    return result;
}

std::optional<RunningApp> Desktop::runningApplication(Pid pid) {
    std::lock_guard guard(mutex_);
    for (auto& info : runningApplications())
        if (info.pid == pid) return info;
    return std::nullopt;
}

std::optional<RunningApp> Desktop::frontmostApplication() {
    std::lock_guard guard(mutex_);
    if (!activePid_) return std::nullopt;
    return runningApplication(*activePid_);
}

std::optional<std::string> Desktop::urlForApplication(std::string_view bundleIdentifier) {
    std::lock_guard guard(mutex_);
    for (auto& bundle : installed_)
        if (bundle.value("bundleId", std::string()) == bundleIdentifier) return bundle.value("path", std::string());
    return std::nullopt;
}

void Desktop::openApplication(const std::string& path, bool activates, OpenCompletion completion) {
    std::unique_lock guard(mutex_);
    for (auto& bundle : installed_) {
        if (bundle.value("path", std::string()) != path) continue;
        if (bundle.contains("launchError")) {
            auto error = bundle["launchError"].get<std::string>();
            guard.unlock();
            completion(std::nullopt, error);
            return;
        }
        Json spec = bundle.value("app", Json::object());
        spec["pid"] = nextPid_++;
        if (!spec.contains("name")) spec["name"] = bundle.value("name", std::string());
        if (!spec.contains("bundleId") && bundle.contains("bundleId")) spec["bundleId"] = bundle["bundleId"];
        spec["bundlePath"] = path;
        Json windows = spec.value("windows", Json::array());
        int delay = bundle.value("windowAfterMs", 0);
        if (delay > 0) spec["windows"] = Json::array();
        App* launched = addApp(spec);
        Pid pid = launched->info.pid;
        if (delay > 0)
            schedule(delay / 1000.0, [this, pid, windows] {
                if (App* a = app(pid))
                    for (auto& w : windows) a->root->children.push_back(buildNode(w, pid, a->root));
            });
        if (activates) activePid_ = pid;
        RunningApp info = launched->info;
        info.active = activePid_ == pid;
        guard.unlock();
        completion(info, std::nullopt);
        return;
    }
    guard.unlock();
    completion(std::nullopt, "The application \"" + path + "\" could not be opened because it does not exist.");
}

bool Desktop::activateApplication(Pid pid) {
    std::lock_guard guard(mutex_);
    App* a = app(pid);
    if (!a || a->info.terminated) return false;
    const Json& activation = a->config.contains("activation") ? a->config["activation"] : Json::object();
    if (activation.value("never", false)) return true;
    double delay = activation.value("delayMs", 0) / 1000.0;
    if (delay <= 0) {
        activePid_ = pid;
    } else {
        schedule(delay, [this, pid] {
            if (App* target = app(pid); target && !target->info.terminated) activePid_ = pid;
        });
    }
    return true;
}

bool Desktop::fileExists(const std::string& path) {
    std::lock_guard guard(mutex_);
    for (auto& bundle : installed_)
        if (bundle.value("path", std::string()) == path) return true;
    if (directories_.count(path)) return true;
    for (auto& [dir, entries] : directories_)
        for (auto& e : entries)
            if (dir + "/" + e == path) return true;
    return false;
}

std::optional<std::vector<std::string>> Desktop::contentsOfDirectory(const std::string& path) {
    std::lock_guard guard(mutex_);
    auto it = directories_.find(path);
    if (it == directories_.end()) return std::nullopt;
    return it->second;
}

std::string Desktop::homeDirectory() {
    std::lock_guard guard(mutex_);
    return home_;
}

std::optional<std::string> Desktop::ownBundleIdentifier() {
    std::lock_guard guard(mutex_);
    return helperBundleId_;
}

Pid Desktop::ownProcessId() {
    std::lock_guard guard(mutex_);
    return helperPid_;
}

// The application element's own switches: web-content accessibility.
int Desktop::setApplicationAttribute(App& target, const std::string& attribute, const Value& value) {
    const Json& web = target.config.contains("web") ? target.config["web"] : Json::object();
    if (attribute == "AXManualAccessibility") {
        if (!web.value("acceptsManualAccessibility", false)) return ax_error::attributeUnsupported;
    } else if (attribute == "AXEnhancedUserInterface") {
        if (!web.value("acceptsEnhancedUserInterface", true)) return ax_error::attributeUnsupported;
    } else {
        return ax_error::attributeUnsupported;
    }
    target.root->attributes[attribute] = value;
    // The first switch-on builds the web content, some time later.
    if (web.contains("content") && !target.root->attributes.count("sim.webBuilt")) {
        target.root->attributes["sim.webBuilt"] = Value(true);
        Pid pid = target.info.pid;
        Json content = web["content"];
        schedule(web.value("buildAfterMs", 0) / 1000.0, [this, pid, content] {
            std::string parentKey = content.value("parent", std::string());
            auto parent = findNode(parentKey, pid);
            if (!parent) return;
            for (auto& child : content.value("elements", Json::array()))
                parent->children.push_back(buildNode(child, pid, parent));
        });
    }
    return ax_error::success;
}

}  // namespace brivane::platform::sim
