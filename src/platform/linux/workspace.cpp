#include "platform/linux/workspace.h"

#include "platform/linux/app_process.h"
#include "platform/linux/atspi/elements.h"
#include "platform/linux/web_engine.h"

#include <atspi/atspi.h>
#include <gio/gdesktopappinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/helper_identity.h"

namespace brivane::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> executableOf(Pid pid) {
    std::error_code ec;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target.string();
}
}  // namespace

std::optional<Pid> LinuxWorkspace::activePid() {
    std::lock_guard lock(x11_.mutex);
    auto window = x11_.activeWindow();
    if (!window) return std::nullopt;
    return x11_.windowPid(*window);
}

std::map<Pid, std::vector<Window>> LinuxWorkspace::windowsByProcess() {
    std::map<Pid, std::vector<Window>> out;
    std::lock_guard lock(x11_.mutex);
    auto windows = x11_.clientList(true);
    std::map<Window, Pid> managed;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {  // topmost first
        auto known = windowPids_.find(*window);
        Pid pid = known != windowPids_.end() ? known->second : x11_.windowPid(*window).value_or(0);
        managed[*window] = pid;
        if (pid > 0) out[pid].push_back(*window);
    }
    windowPids_ = std::move(managed);
    return out;
}

ProcessHints LinuxWorkspace::hintsOf(Pid pid, const std::string& executable) {
    std::lock_guard lock(hintsMutex_);
    if (auto it = knownHints_.find(pid); it != knownHints_.end() && it->second.first == executable)
        return it->second.second;
    if (knownHints_.size() > 512) knownHints_.clear();
    return (knownHints_[pid] = {executable, processHints(pid)}).second;
}

std::vector<DesktopEntry> LinuxWorkspace::entriesOf(Pid pid, const std::string& executable,
                                                    const std::vector<Window>& windows) {
    ProcessHints hints = hintsOf(pid, executable);
    auto entries = installed_.get();
    std::vector<DesktopEntry> out;
    for (Window window : windows) {
        // Read each time: LibreOffice names a window's class once it knows
        // the document, and gives its Start Center's window to the document
        // opened from it.
        ProcessHints shown{.launchedFile = hints.launchedFile};
        {
            std::lock_guard lock(x11_.mutex);
            auto cls = x11_.stringsProperty(window, "WM_CLASS");
            if (cls.size() >= 1) shown.wmInstance = cls[0];
            if (cls.size() >= 2) shown.wmClass = cls[1];
            auto id = x11_.stringsProperty(window, "_GTK_APPLICATION_ID");
            if (!id.empty()) shown.applicationId = id[0];
        }
        auto entry = entryForProcess(*entries, shown);  // never by the program alone
        if (entry && std::none_of(out.begin(), out.end(), [&](const DesktopEntry& e) { return e.id == entry->id; }))
            out.push_back(std::move(*entry));
    }
    if (out.empty())
        if (auto entry = entryForProcess(*entries, hints)) out.push_back(std::move(*entry));
    return out;
}

bool LinuxWorkspace::shows(const RunningApp& app, const std::string& entryId, const std::vector<Window>& windows) {
    if (entryId.empty()) return false;
    if (app.bundleIdentifier == entryId) return true;
    auto entries = entriesOf(app.pid, executableOf(app.pid).value_or(""), windows);
    return std::any_of(entries.begin(), entries.end(), [&](const DesktopEntry& e) { return e.id == entryId; });
}

std::vector<RunningApp> LinuxWorkspace::runningApplications() { return applications(true); }

std::vector<RunningApp> LinuxWorkspace::applications(bool withoutAccessibility) {
    auto active = activePid();
    auto windows = windowsByProcess();
    std::vector<RunningApp> out;
    auto describe = [&](Pid pid, std::optional<bool> listsWindows, std::optional<std::string> busName) {
        RunningApp info;
        info.pid = pid;
        auto exe = executableOf(pid);
        auto entries = entriesOf(pid, exe.value_or(""), windows[pid]);
        if (auto entry = entries.empty() ? nullptr : &entries.front()) {
            info.bundleIdentifier = entry->id;
            info.bundlePath = entry->file;
            if (!entry->name.empty()) info.localizedName = entry->name;
        } else if (exe) {
            info.bundlePath = *exe;
        }
        if (!info.localizedName) info.localizedName = busName;
        if (!info.localizedName && exe) info.localizedName = fs::path(*exe).filename().string();
        info.activationPolicy = listsWindows.value_or(!windows[pid].empty()) ? 0 : 1;
        info.active = active == pid;
        info.terminated = false;
        out.push_back(std::move(info));
    };
    std::set<Pid> onTheBus;
    for (auto& [pid, app] : accessibility_.applications()) {
        onTheBus.insert(pid);
        // Asked first: an application that does not answer is then asked
        // nothing more for a while, and is listed by what X shows of it.
        auto listsWindows = accessibility_.hasWindows(app.get());
        std::optional<std::string> busName;
        if (listsWindows) {
            AtspiLock lock(atspiMutex());
            gchar* name = atspi_accessible_get_name(app.get(), nullptr);
            if (name && *name) busName = name;
            g_free(name);
        }
        describe(pid, listsWindows, busName);
    }
    // A program that exposes nothing to accessibility, by its X11 windows.
    for (auto& [pid, shown] : windows)
        if (withoutAccessibility && !shown.empty() && !onTheBus.count(pid) && pid != getpid() && processAlive(pid)) describe(pid, true, std::nullopt);
    return out;
}

std::optional<RunningApp> LinuxWorkspace::runningApplication(Pid pid) {
    for (auto& app : runningApplications())
        if (app.pid == pid) return app;
    return std::nullopt;
}

std::optional<RunningApp> LinuxWorkspace::frontmostApplication() {
    auto pid = activePid();
    if (!pid) return std::nullopt;
    if (auto app = runningApplication(*pid)) return app;
    // A process that does not speak AT-SPI is still the front one.
    RunningApp app;
    app.pid = *pid;
    app.active = true;
    if (auto exe = executableOf(*pid)) {
        app.bundlePath = *exe;
        app.localizedName = fs::path(*exe).filename().string();
    }
    return app;
}

std::optional<std::string> LinuxWorkspace::urlForApplication(std::string_view identifier) {
    if (identifier.empty() || identifier.find('/') != std::string_view::npos) return std::nullopt;
    auto found = entryNamed(*installed_.get(), identifier);
    // An application installed since the list was read.
    if (!found) found = entryNamed(*installed_.get(true), identifier);
    if (!found) return std::nullopt;
    return found->file;
}

namespace {
using Clock = std::chrono::steady_clock;
// A start is waited for until its application shows a window, its program
// ends, or: this long once the application is on the accessibility bus ...
constexpr auto windowWait = std::chrono::seconds(10);
// ... or this long while none is there yet (a cold LibreOffice takes over 10 s).
constexpr auto findWait = std::chrono::seconds(30);
// After a program that ended cleanly, how long an instance it handed over to has to show a window.
constexpr auto handOverWait = std::chrono::seconds(10);
// A process of the start that has shown managed windows this long but is not
// on the bus is taken for the application (a program without accessibility).
constexpr auto offBusWait = std::chrono::seconds(2);
constexpr auto startPoll = std::chrono::milliseconds(100);
}  // namespace

std::optional<Pid> LinuxWorkspace::applicationOf(const StartedProgram& program, const std::string& entryId,
                                                 const std::set<Pid>& before, std::string& error) {
    const Pid started = program.pid();
    const auto start = Clock::now();
    auto ofTheStart = [&](Pid pid) {
        return started > 0 && (descendsFrom(pid, started) ||
                               hintsOf(pid, executableOf(pid).value_or("")).launchedFrom == started);
    };
    std::map<Pid, Clock::time_point> windowsSince;  // processes of the start with windows, off the bus
    std::optional<Clock::time_point> endedAt;
    std::optional<Pid> choice;
    for (;;) {
        auto now = Clock::now();
        auto windows = windowsByProcess();
        std::vector<SeenProcess> seen;
        for (const auto& app : applications(false)) {
            seen.push_back({.pid = app.pid, .onBus = true, .hasWindows = app.activationPolicy == 0,
                            .fromLaunch = ofTheStart(app.pid), .showsEntry = shows(app, entryId, windows[app.pid]),
                            .isNew = !before.contains(app.pid)});
        }
        for (const auto& [pid, shown] : windows) {
            bool onBus = std::any_of(seen.begin(), seen.end(), [&](const SeenProcess& p) { return p.pid == pid; });
            if (shown.empty() || onBus || !ofTheStart(pid)) continue;
            auto since = windowsSince.try_emplace(pid, now).first->second;
            seen.push_back({.pid = pid, .hasWindows = now - since >= offBusWait, .fromLaunch = true});
        }
        bool ended = program.ending().has_value();
        choice = applicationAmong(started, seen, ended);
        // Done once the application shows a window on the bus; one off the
        // bus may still join it (a cold LibreOffice does after 10 s).
        if (choice && std::any_of(seen.begin(), seen.end(),
                                  [&](const SeenProcess& p) { return p.pid == *choice && p.onBus && p.hasWindows; }))
            return choice;
        if (ended && !endedAt) endedAt = now;
        if (endedAt && (program.failed() || now - *endedAt >= handOverWait)) break;
        if (now - start >= (choice ? windowWait : findWait)) break;
        std::this_thread::sleep_for(startPoll);
    }
    if (auto ending = program.ending(); ending && (program.failed() || !choice)) {
        error = *ending + " before it showed a window";
        if (auto words = program.lastWords(); !words.empty()) error += "; the last it wrote to standard error: " + words;
        return std::nullopt;
    }
    if (choice) return choice;
    if (started > 0) return started;  // still starting after all this time
    error = "the application did not start";
    return std::nullopt;
}

namespace {

bool isFileTarget(const std::string& target) {
    return target.starts_with("/") || g_ascii_strncasecmp(target.c_str(), "file:", 5) == 0;
}

// What GIO launches with: a path as its file URI, a URL as it is.
std::string uriOf(const std::string& target) {
    if (!target.starts_with("/")) return target;
    GFile* file = g_file_new_for_path(target.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string out = uri ? uri : target;
    g_free(uri);
    g_object_unref(file);
    return out;
}

// The file's content type as the desktop sees it (by its name and, for a
// regular file, its first bytes), else guessed from the name alone.
std::string contentTypeOf(GFile* file) {
    std::string out;
    if (GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr)) {
        if (const char* type = g_file_info_get_content_type(info)) out = type;
        g_object_unref(info);
    }
    if (!out.empty()) return out;
    if (gchar* name = g_file_get_basename(file)) {
        gchar* guessed = g_content_type_guess(name, nullptr, 0, nullptr);
        if (guessed) out = guessed;
        g_free(guessed);
        g_free(name);
    }
    return out;
}

}  // namespace

// The defaults GIO keeps (mimeapps.list, then the entries' MimeType lists):
// by content type for a file, by x-scheme-handler for any other URL.
std::optional<std::string> LinuxWorkspace::urlForApplicationToOpen(const std::string& target) {
    GAppInfo* info = nullptr;
    if (isFileTarget(target)) {
        GFile* file = target.starts_with("/") ? g_file_new_for_path(target.c_str()) : g_file_new_for_uri(target.c_str());
        std::string type = contentTypeOf(file);
        g_object_unref(file);
        if (!type.empty()) info = g_app_info_get_default_for_type(type.c_str(), FALSE);
    } else if (gchar* scheme = g_uri_parse_scheme(target.c_str())) {
        info = g_app_info_get_default_for_uri_scheme(scheme);
        g_free(scheme);
    }
    if (!info) return std::nullopt;
    std::optional<std::string> path;
    if (G_IS_DESKTOP_APP_INFO(info))
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) path = file;
    g_object_unref(info);
    return path;
}

void LinuxWorkspace::openApplication(const std::string& path, bool, OpenCompletion completion) {
    start(path, std::nullopt, std::move(completion));
}

void LinuxWorkspace::openURLs(const std::vector<std::string>& targets, const std::string& applicationPath, bool,
                              OpenCompletion completion) {
    // Callers give absolute paths and URLs; anything that could read as an
    // option on the program's command line is refused here as well.
    for (auto& target : targets)
        if (target.empty() || target.front() == '-' || target.find('\0') != std::string::npos) {
            completion(std::nullopt, "not a path or URL to open");
            return;
        }
    start(applicationPath, targets, std::move(completion));
}

void LinuxWorkspace::start(const std::string& path, const std::optional<std::vector<std::string>>& targets,
                           OpenCompletion completion) {
    RunningApp app;
    app.bundlePath = path;
    std::string entryId, error;
    std::set<Pid> before;
    for (auto& [pid, application] : accessibility_.applications()) before.insert(pid);
    std::optional<StartedProgram> program;
    if (path.ends_with(".desktop")) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
        if (!info) {
            completion(std::nullopt, "no application entry at " + path);
            return;
        }
        if (const char* id = g_app_info_get_id(G_APP_INFO(info))) entryId = withoutSuffix(id);
        if (const char* name = g_app_info_get_name(G_APP_INFO(info))) app.localizedName = name;
        if (!entryId.empty()) app.bundleIdentifier = entryId;
        std::vector<std::string> uris;
        if (targets) {
            // An entry whose command line takes no files or URLs would start
            // and open nothing: refused rather than answered as opened.
            bool files = g_app_info_supports_files(G_APP_INFO(info)), links = g_app_info_supports_uris(G_APP_INFO(info));
            std::string name = app.localizedName.value_or(entryId);
            auto refuse = [&](const std::string& why) {
                g_object_unref(info);
                completion(std::nullopt, why);
            };
            if (!files && !links) return refuse(name + " does not take files or links to open");
            for (auto& target : *targets) {
                if (!links && !isFileTarget(target)) return refuse(name + " opens local files only, not links");
                uris.push_back(uriOf(target));
            }
        } else {
            // A window of the entry is shown already (by a process that shows
            // others too, say): that is the application, as a second start of
            // a single-instance application would find it.
            auto windows = windowsByProcess();
            for (const auto& running : applications(false)) {
                if (running.activationPolicy == 0 && shows(running, entryId, windows[running.pid])) {
                    g_object_unref(info);
                    completion(running, std::nullopt);
                    return;
                }
            }
        }
        program = startEntry(info, error, uris);
        g_object_unref(info);
    } else {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || access(path.c_str(), X_OK) != 0) {
            completion(std::nullopt, "no executable at " + path);
            return;
        }
        std::vector<std::string> argv{path};
        if (webEngineOfProgram(path) == WebEngine::chromium) argv.push_back(chromiumAccessibilitySwitch);
        // Each target one argument, never an option (see openURLs).
        if (targets) argv.insert(argv.end(), targets->begin(), targets->end());
        program = startProgram(argv, error);
        app.localizedName = fs::path(path).filename().string();
    }
    std::optional<Pid> pid;
    if (program) pid = applicationOf(*program, entryId, before, error);
    if (!pid) {
        completion(std::nullopt, error);
        return;
    }
    app.pid = *pid;
    completion(app, std::nullopt);
}

bool LinuxWorkspace::activateApplication(Pid pid) {
    std::lock_guard lock(x11_.mutex);
    auto window = x11_.findWindow(pid, std::nullopt, std::nullopt);
    return window && x11_.activate(*window);
}

bool LinuxWorkspace::fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<std::vector<std::string>> LinuxWorkspace::contentsOfDirectory(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::string LinuxWorkspace::homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::optional<std::string> LinuxWorkspace::ownBundleIdentifier() { return std::string(helperIdentifier); }

Pid LinuxWorkspace::ownProcessId() { return getpid(); }

}  // namespace brivane::platform::linux_backend
