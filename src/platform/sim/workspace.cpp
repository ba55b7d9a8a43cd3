// The workspace of the simulated desktop: running and installed applications, activation, files.
#include "platform/sim/workspace.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace brivane::platform::sim {

namespace {

// Gives "/Applications" for "/Applications/Notes.app", and "/" both for an entry directly under
// the root and for a path without a slash.
std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// "txt" of "/a/notes.TXT"; "" for "/a/README" or "/a/.profile".
std::string extensionOf(const std::string& path) {
    std::string name = lastComponent(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lowerAscii(name.substr(dot + 1));
}

std::map<std::string, std::string> handlerTable(const Json& handlers, const char* key) {
    std::map<std::string, std::string> table;
    if (!handlers.contains(key)) return table;
    if (!handlers[key].is_object()) throw std::runtime_error(std::string("desktop fixture: \"handlers\".\"") + key + "\" must be an object");
    for (auto& [name, bundle] : handlers[key].items()) {
        if (!bundle.is_string()) throw std::runtime_error("desktop fixture: every handler names a bundle identifier or path");
        table[lowerAscii(name)] = bundle.get<std::string>();
    }
    return table;
}

}  // namespace

SimWorkspace::SimWorkspace(Model& model, const Json& fixture) : model_(model) {
    home_ = fixture.value("home", std::string("/Users/demo"));
    installed_ = fixture.value("installed", Json::array());
    if (!installed_.is_array()) throw std::runtime_error("desktop fixture: \"installed\" must be an array");
    for (auto& bundle : installed_)
        if (!bundle.is_object() || !bundle.contains("path") || !bundle["path"].is_string())
            throw std::runtime_error("desktop fixture: every installed bundle needs a \"path\"");
    const Json handlers = fixture.value("handlers", Json::object());
    if (!handlers.is_object()) throw std::runtime_error("desktop fixture: \"handlers\" must be an object");
    byExtension_ = handlerTable(handlers, "extensions");
    byScheme_ = handlerTable(handlers, "schemes");
    if (fixture.contains("directories"))
        for (auto& [path, entries] : fixture["directories"].items())
            directories_[path] = entries.get<std::vector<std::string>>();
}

// Builds a fresh snapshot under the lock: the helper itself first, as an accessory application,
// then each application that has not terminated.
std::vector<RunningApp> SimWorkspace::runningApplications() {
    std::lock_guard guard(model_.lock());
    std::vector<RunningApp> result;
    RunningApp self;
    self.pid = model_.helper().pid;
    self.localizedName = "Brivane Computer Helper";
    self.bundleIdentifier = model_.helper().bundleId;
    self.activationPolicy = 1;
    result.push_back(self);
    for (auto& a : model_.apps()) {
        if (a->info.terminated) continue;
        RunningApp info = a->info;
        // The active flag is derived from the model's active pid each time, so whatever the stored
        // record says is overridden.
        info.active = model_.activePid() == info.pid;
        result.push_back(info);
    }
    return result;
}

// Searches a whole snapshot, so the helper's own pid is found and a terminated application is not.
// The lock is already held when runningApplications() takes it again, so the model's lock has to
// stay a recursive one.
std::optional<RunningApp> SimWorkspace::runningApplication(Pid pid) {
    std::lock_guard guard(model_.lock());
    for (auto& info : runningApplications())
        if (info.pid == pid) return info;
    return std::nullopt;
}

std::optional<RunningApp> SimWorkspace::frontmostApplication() {
    std::lock_guard guard(model_.lock());
    if (!model_.activePid()) return std::nullopt;
    // If the active pid belongs to an application that has terminated, the lookup finds nothing
    // and there is no frontmost application.
    return runningApplication(*model_.activePid());
}

std::optional<std::string> SimWorkspace::urlForApplication(std::string_view bundleIdentifier) {
    std::lock_guard guard(model_.lock());
    // Installed bundles take precedence over the model's applications. The second loop does not
    // skip terminated ones, as only the place of the bundle is asked for.
    for (auto& bundle : installed_)
        if (bundle.value("bundleId", std::string()) == bundleIdentifier) return bundle["path"].get<std::string>();
    for (auto& a : model_.apps())
        if (a->info.bundleIdentifier == bundleIdentifier && a->info.bundlePath) return a->info.bundlePath;
    return std::nullopt;
}

// Opening a bundle: an application already running from it is reused (and
// shows the bundle's windows again when it has none, as applications do when
// reopened); otherwise a new process starts. The completion runs inline, on
// another thread before the open returns ("answer": "thread"), on the virtual
// clock ("answerAfterMs"), or never ("answer": "never"), as the bundle says.
void SimWorkspace::openApplication(const std::string& path, bool activates, OpenCompletion completion) {
    std::unique_lock guard(model_.lock());
    const Json* bundle = nullptr;
    // Neither this loop nor the next stops at a match, so with duplicates the last one counts.
    for (auto& candidate : installed_)
        if (candidate["path"].get<std::string>() == path) bundle = &candidate;
    App* running = nullptr;
    for (auto& a : model_.apps())
        if (!a->info.terminated && a->info.bundlePath == path) running = a.get();
    if (!bundle && !running) {
        guard.unlock();
        completion(std::nullopt, "The application \"" + lastComponent(path) + "\" could not be opened because it does not exist.");
        return;
    }
    // Has to be a named object that lives as long as config, which refers to it when a running
    // application has no installed bundle. All settings then take their defaults and the answer is
    // inline.
    const Json none = Json::object();
    const Json& config = bundle ? *bundle : none;
    std::string answer = config.value("answer", std::string("inline"));
    // Leaves before anything changes: no process starts, nothing is activated, and a "launchError"
    // is not looked at.
    if (answer == "never") return;
    // The error applies even when the application is already running, and nothing is launched or
    // activated.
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
        // The name comes from the bundle's "app" section, else from the bundle itself, else from
        // the last part of the path.
        if (!launched.contains("name")) launched["name"] = config.value("name", lastComponent(path));
        if (!launched.contains("bundleId") && config.contains("bundleId")) launched["bundleId"] = config["bundleId"];
        launched["bundlePath"] = path;
        // An "active" setting in the fixture is not passed on; activation of a launched
        // application goes through activateApplication() below, when the caller asked for it.
        launched.erase("active");
        // With a delay the process starts without windows and they are added later. Without one
        // they are handed over here, and the list is emptied below so that they are not added
        // twice.
        launched["windows"] = delayMs > 0 ? Json::array() : windows;
        running = model_.addApp(launched);
        if (delayMs <= 0) windows = Json::array();
    } else if (!model_.windowsOf(running->info.pid).empty()) {
        // An application that still has a window gets no more. One that has none keeps the list
        // and receives its windows through the schedule, even when the delay is zero.
        windows = Json::array();
    }
    Pid pid = running->info.pid;
    if (!windows.empty())
        model_.schedule(std::max(0, delayMs) / 1000.0, [&model = model_, pid, windows] {
            // The task keeps the pid and its own copy of the windows, not the App pointer, since
            // the application may be gone or terminated when the virtual clock gets there. A
            // "windowAfterMs" of 250 is scheduled as 0.25 seconds.
            App* a = model.app(pid);
            if (!a || a->info.terminated) return;
            for (auto& w : windows) a->root->children.push_back(model.buildNode(w, pid, a->root));
        });
    if (activates) activateApplication(pid);
    // The answer carries a copy taken now, under the lock. If activation is delayed, it reports
    // the application as not active, even when the answer itself comes later.
    RunningApp info = running->info;
    info.active = model_.activePid() == pid;
    if (answer == "thread") {
        // Joined before returning: the hand-over crosses threads, yet the
        // answer never races the virtual clock.
        guard.unlock();
        // The lock must be released before this: a completion using the model on the new thread
        // would wait for it while join() waits for the completion.
        std::thread([completion, info] { completion(info, std::nullopt); }).join();
    } else if (config.contains("answerAfterMs")) {
        model_.schedule(config["answerAfterMs"].get<double>() / 1000.0, [completion, info] { completion(info, std::nullopt); });
    } else {
        guard.unlock();
        completion(info, std::nullopt);
    }
}

// A path or file URL by its extension, any other URL by its scheme.
std::optional<std::string> SimWorkspace::urlForApplicationToOpen(const std::string& target) {
    std::optional<std::string> bundle;
    auto look = [](const std::map<std::string, std::string>& table, const std::string& key) -> std::optional<std::string> {
        auto found = table.find(key);
        if (key.empty() || found == table.end()) return std::nullopt;
        return found->second;
    };
    auto colon = target.find(':');
    std::string scheme = colon == std::string::npos ? "" : lowerAscii(target.substr(0, colon));
    if (target.starts_with("/")) bundle = look(byExtension_, extensionOf(target));
    else if (scheme == "file") bundle = look(byExtension_, extensionOf(target.substr(0, target.find_first_of("?#"))));
    else bundle = look(byScheme_, scheme);
    if (!bundle) return std::nullopt;
    if (bundle->starts_with("/")) return bundle;
    return urlForApplication(*bundle);
}

// Opens the bundle as openApplication does and records what it opened; a
// bundle's "openError" refuses the targets without starting anything.
void SimWorkspace::openURLs(const std::vector<std::string>& targets, const std::string& applicationPath, bool activates,
                            OpenCompletion completion) {
    std::optional<std::string> refusal;
    {
        std::lock_guard guard(model_.lock());
        for (auto& bundle : installed_)
            if (bundle["path"].get<std::string>() == applicationPath && bundle.contains("openError"))
                refusal = bundle["openError"].get<std::string>();
    }
    if (refusal) {
        completion(std::nullopt, refusal);
        return;
    }
    openApplication(applicationPath, activates,
                    [&model = model_, targets, applicationPath, completion](auto app, auto error) {
                        if (app) model.recordOpened({targets, applicationPath, app->pid});
                        completion(std::move(app), std::move(error));
                    });
}

bool SimWorkspace::activateApplication(Pid pid) {
    std::lock_guard guard(model_.lock());
    App* a = model_.app(pid);
    if (!a || a->info.terminated) return false;
    const Json& activation = a->config.contains("activation") ? a->config["activation"] : Json::object();
    // The request is accepted but the application never comes to the front, so true does not prove
    // that it is active.
    if (activation.value("never", false)) return true;
    double delay = activation.value("delayMs", 0) / 1000.0;
    if (delay <= 0) {
        model_.setActivePid(pid);
    } else {
        // True is returned at once and the switch happens later. The application is looked up
        // again at that time, and one that has terminated meanwhile is not activated.
        model_.schedule(delay, [&model = model_, pid] {
            if (App* target = model.app(pid); target && !target->info.terminated) model.setActivePid(pid);
        });
    }
    return true;
}

// Paths exist when a fixture names them: installed bundles and the folders
// above them, running applications' bundles, and listed folders and entries.
bool SimWorkspace::fileExists(const std::string& path) {
    std::lock_guard guard(model_.lock());
    auto within = [&](const std::string& known) {
        // The slash test accepts whole path components only. For "/Applications/Notes.app",
        // "/Applications" matches because character 13 is a slash; "/App" is a prefix too, but
        // character 4 is "l".
        return known == path || (known.size() > path.size() && known.starts_with(path) && known[path.size()] == '/');
    };
    for (auto& bundle : installed_)
        if (within(bundle["path"].get<std::string>())) return true;
    for (auto& a : model_.apps())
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
std::optional<std::vector<std::string>> SimWorkspace::contentsOfDirectory(const std::string& path) {
    std::lock_guard guard(model_.lock());
    auto it = directories_.find(path);
    // A listed folder wins over the bundles inside it, and an empty listing is returned as an
    // empty list. Only a folder that is neither listed nor holds a bundle gives no value.
    if (it != directories_.end()) return it->second;
    std::vector<std::string> entries;
    for (auto& bundle : installed_) {
        auto bundlePath = bundle["path"].get<std::string>();
        // Only direct children count: "/Applications/Tools/Notes.app" appears in
        // "/Applications/Tools" but not in "/Applications".
        if (parentFolder(bundlePath) == path) entries.push_back(lastComponent(bundlePath));
    }
    if (entries.empty()) return std::nullopt;
    return entries;
}

std::string SimWorkspace::homeDirectory() {
    std::lock_guard guard(model_.lock());
    return home_;
}

std::optional<std::string> SimWorkspace::ownBundleIdentifier() {
    std::lock_guard guard(model_.lock());
    return model_.helper().bundleId;
}

Pid SimWorkspace::ownProcessId() {
    std::lock_guard guard(model_.lock());
    return model_.helper().pid;
}

}  // namespace brivane::platform::sim
