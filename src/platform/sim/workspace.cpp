// The simulated workspace: running applications, the active one, launching
// installed bundles, activation, files and folders, and the application
// element's web-content switches.
#include <algorithm>
#include <thread>

#include "platform/sim/desktop.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

namespace {

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Desktop::loadWorkspace(const Json& fixture) {
    home_ = fixture.value("home", std::string("/Users/demo"));
    installed_ = fixture.value("installed", Json::array());
    if (!installed_.is_array()) throw std::runtime_error("desktop fixture: \"installed\" must be an array");
    for (auto& bundle : installed_)
        if (!bundle.is_object() || !bundle.contains("path") || !bundle["path"].is_string())
            throw std::runtime_error("desktop fixture: every installed bundle needs a \"path\"");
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
        if (bundle.value("bundleId", std::string()) == bundleIdentifier) return bundle["path"].get<std::string>();
    for (auto& a : apps_)
        if (a->info.bundleIdentifier == bundleIdentifier && a->info.bundlePath) return a->info.bundlePath;
    return std::nullopt;
}

// Opening a bundle: an application already running from it is reused (and
// shows the bundle's windows again when it has none, as applications do when
// reopened); otherwise a new process starts. The completion runs inline, on
// another thread before the open returns ("answer": "thread"), on the virtual
// clock ("answerAfterMs"), or never ("answer": "never"), as the bundle says.
void Desktop::openApplication(const std::string& path, bool activates, OpenCompletion completion) {
    std::unique_lock guard(mutex_);
    const Json* bundle = nullptr;
    for (auto& candidate : installed_)
        if (candidate["path"].get<std::string>() == path) bundle = &candidate;
    App* running = nullptr;
    for (auto& a : apps_)
        if (!a->info.terminated && a->info.bundlePath == path) running = a.get();
    if (!bundle && !running) {
        guard.unlock();
        completion(std::nullopt, "The application \"" + lastComponent(path) + "\" could not be opened because it does not exist.");
        return;
    }
    const Json none = Json::object();
    const Json& config = bundle ? *bundle : none;
    std::string answer = config.value("answer", std::string("inline"));
    if (answer == "never") return;
    if (config.contains("launchError")) {
        auto error = config["launchError"].get<std::string>();
        guard.unlock();
        completion(std::nullopt, error);
        return;
    }
    Json launched = config.value("app", Json::object());
    Json windows = launched.value("windows", Json::array());
    int delayMs = config.value("windowAfterMs", 0);
    if (!running) {
        launched["pid"] = nextPid_++;
        if (!launched.contains("name")) launched["name"] = config.value("name", lastComponent(path));
        if (!launched.contains("bundleId") && config.contains("bundleId")) launched["bundleId"] = config["bundleId"];
        launched["bundlePath"] = path;
        launched.erase("active");
        launched["windows"] = delayMs > 0 ? Json::array() : windows;
        running = addApp(launched);
        if (delayMs <= 0) windows = Json::array();
    } else if (!windowsOf(running->info.pid).empty()) {
        windows = Json::array();
    }
    Pid pid = running->info.pid;
    if (!windows.empty())
        schedule(std::max(0, delayMs) / 1000.0, [this, pid, windows] {
            App* a = app(pid);
            if (!a || a->info.terminated) return;
            for (auto& w : windows) a->root->children.push_back(buildNode(w, pid, a->root));
        });
    if (activates) activateApplication(pid);
    RunningApp info = running->info;
    info.active = activePid_ == pid;
    if (answer == "thread") {
        // Joined before returning: the hand-over crosses threads, yet the
        // answer never races the virtual clock.
        guard.unlock();
        std::thread([completion, info] { completion(info, std::nullopt); }).join();
    } else if (config.contains("answerAfterMs")) {
        schedule(config["answerAfterMs"].get<double>() / 1000.0, [completion, info] { completion(info, std::nullopt); });
    } else {
        guard.unlock();
        completion(info, std::nullopt);
    }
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

// Paths exist when a fixture names them: installed bundles and the folders
// above them, running applications' bundles, and listed folders and entries.
bool Desktop::fileExists(const std::string& path) {
    std::lock_guard guard(mutex_);
    auto within = [&](const std::string& known) {
        return known == path || (known.size() > path.size() && known.starts_with(path) && known[path.size()] == '/');
    };
    for (auto& bundle : installed_)
        if (within(bundle["path"].get<std::string>())) return true;
    for (auto& a : apps_)
        if (a->info.bundlePath && within(*a->info.bundlePath)) return true;
    for (auto& [dir, entries] : directories_) {
        if (within(dir)) return true;
        for (auto& e : entries)
            if (dir + "/" + e == path) return true;
    }
    return false;
}

// A listed folder as the fixture lists it; a folder that only holds installed
// bundles lists those bundles.
std::optional<std::vector<std::string>> Desktop::contentsOfDirectory(const std::string& path) {
    std::lock_guard guard(mutex_);
    auto it = directories_.find(path);
    if (it != directories_.end()) return it->second;
    std::vector<std::string> entries;
    for (auto& bundle : installed_) {
        auto bundlePath = bundle["path"].get<std::string>();
        if (parentFolder(bundlePath) == path) entries.push_back(lastComponent(bundlePath));
    }
    if (entries.empty()) return std::nullopt;
    return entries;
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

// The application element's own switches for web content. The value set is
// kept on the application node, so tests can see which switches were thrown.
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
    // The first accepted switch builds the web content, some time later.
    if (web.contains("content") && !target.root->attributes.count("sim.webBuilt")) {
        target.root->attributes["sim.webBuilt"] = Value(true);
        Pid pid = target.info.pid;
        Json content = web["content"];
        schedule(web.value("buildAfterMs", 0) / 1000.0, [this, pid, content] {
            std::shared_ptr<Node> parent;
            if (content.contains("parent")) {
                parent = findNode(content["parent"].get<std::string>(), pid);
            } else if (auto windows = windowsOf(pid); !windows.empty()) {
                parent = windows.front();
            }
            if (!parent || !parent->alive) return;
            for (auto& child : content.value("elements", Json::array()))
                parent->children.push_back(buildNode(child, pid, parent));
        });
    }
    return ax_error::success;
}

}  // namespace brivane::platform::sim
