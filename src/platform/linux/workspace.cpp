#include "platform/linux/workspace.h"

#include <atspi/atspi.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace brivane::platform::linux_backend {

namespace fs = std::filesystem;

namespace {
constexpr const char* helperIdentifier = "com.brivane.helper";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string withoutSuffix(std::string id) {
    if (id.size() > 8 && id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

std::optional<std::string> executableOf(Pid pid) {
    std::error_code ec;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target.string();
}

// Every installed application entry, as GIO lists them.
template <class F> void eachAppInfo(F&& f) {
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
        auto* info = G_APP_INFO(l->data);
        if (G_IS_DESKTOP_APP_INFO(info) && f(G_DESKTOP_APP_INFO(info))) break;
    }
    g_list_free_full(all, g_object_unref);
}
}  // namespace

std::optional<std::pair<std::string, std::string>> desktopEntryForExecutable(const std::string& executable) {
    std::string base = fs::path(executable).filename().string();
    std::optional<std::pair<std::string, std::string>> found;
    eachAppInfo([&](GDesktopAppInfo* info) {
        const char* exec = g_app_info_get_executable(G_APP_INFO(info));
        if (!exec || fs::path(exec).filename() != base) return false;
        const char* id = g_app_info_get_id(G_APP_INFO(info));
        const char* file = g_desktop_app_info_get_filename(info);
        if (!id || !file) return false;
        found = std::make_pair(withoutSuffix(id), std::string(file));
        return true;
    });
    return found;
}

std::optional<Pid> LinuxWorkspace::activePid() {
    std::lock_guard lock(x11_.mutex);
    auto window = x11_.activeWindow();
    if (!window) return std::nullopt;
    return x11_.windowPid(*window);
}

std::vector<RunningApp> LinuxWorkspace::runningApplications() {
    static std::mutex cacheMutex;
    // Desktop entries are looked up once per executable: scanning them is slow.
    static std::map<std::string, std::optional<std::pair<std::string, std::string>>> entries;
    auto active = activePid();
    std::vector<RunningApp> out;
    for (auto& [pid, app] : accessibility_.applications()) {
        RunningApp info;
        info.pid = pid;
        {
            AtspiLock lock(atspiMutex());
            gchar* name = atspi_accessible_get_name(app.get(), nullptr);
            if (name && *name) info.localizedName = name;
            g_free(name);
        }
        if (auto exe = executableOf(pid)) {
            std::optional<std::pair<std::string, std::string>> entry;
            {
                std::lock_guard lock(cacheMutex);
                auto it = entries.find(*exe);
                if (it == entries.end()) it = entries.emplace(*exe, desktopEntryForExecutable(*exe)).first;
                entry = it->second;
            }
            if (entry) {
                info.bundleIdentifier = entry->first;
                info.bundlePath = entry->second;
            } else {
                info.bundlePath = *exe;
            }
            if (!info.localizedName) info.localizedName = fs::path(*exe).filename().string();
        }
        info.activationPolicy = accessibility_.hasWindows(app.get()) ? 0 : 1;
        info.active = active == pid;
        info.terminated = false;
        out.push_back(std::move(info));
    }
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
    std::string id(identifier);
    for (const std::string& candidate : {id.ends_with(".desktop") ? id : id + ".desktop"}) {
        if (GDesktopAppInfo* info = g_desktop_app_info_new(candidate.c_str())) {
            std::string file = g_desktop_app_info_get_filename(info);
            g_object_unref(info);
            return file;
        }
    }
    // Also by name: the entry's name or its executable, in any letter case.
    std::string wanted = lower(withoutSuffix(id));
    std::optional<std::string> found;
    eachAppInfo([&](GDesktopAppInfo* info) {
        const char* name = g_app_info_get_name(G_APP_INFO(info));
        const char* exec = g_app_info_get_executable(G_APP_INFO(info));
        bool match = (name && lower(name) == wanted) || (exec && lower(fs::path(exec).filename().string()) == wanted);
        if (match) found = g_desktop_app_info_get_filename(info);
        return match;
    });
    return found;
}

namespace {
void pidCallback(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

// Launched applications never share the helper's standard streams: a
// program that writes a warning per request would fill a pipe that nobody
// reads and freeze, and its output has no business in the helper's.
class NullStreams {
public:
    NullStreams() : fd_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {}
    ~NullStreams() {
        if (fd_ >= 0) ::close(fd_);
    }
    NullStreams(const NullStreams&) = delete;
    NullStreams& operator=(const NullStreams&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

GAppLaunchContext* launchContext() {
    GAppLaunchContext* context = g_app_launch_context_new();
    // Qt reads its accessibility switch only at start.
    g_app_launch_context_setenv(context, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    g_app_launch_context_unsetenv(context, "NO_AT_BRIDGE");
    return context;
}
}  // namespace

// An application that the session bus starts for its desktop entry
// (DBusActivatable) gives no process id: it is the process that then shows
// up with that entry, found within a few seconds, or none.
int LinuxWorkspace::startedByBus(const std::string& bundleIdentifier) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (auto& running : runningApplications())
            if (running.bundleIdentifier == bundleIdentifier && !running.terminated) return running.pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

void LinuxWorkspace::openApplication(const std::string& path, bool, OpenCompletion completion) {
    GError* error = nullptr;
    RunningApp app;
    if (path.ends_with(".desktop")) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
        if (!info) {
            completion(std::nullopt, "no application entry at " + path);
            return;
        }
        GPid pid = 0;
        GAppLaunchContext* context = launchContext();
        NullStreams null;
        // Without G_SPAWN_DO_NOT_REAP_CHILD, GIO double-forks: no zombie is left behind.
        gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
            info, nullptr, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr, pidCallback, &pid, null.fd(), null.fd(),
            null.fd(), &error);
        g_object_unref(context);
        if (const char* id = g_app_info_get_id(G_APP_INFO(info))) app.bundleIdentifier = withoutSuffix(id);
        if (const char* name = g_app_info_get_name(G_APP_INFO(info))) app.localizedName = name;
        g_object_unref(info);
        if (launched && pid <= 0 && app.bundleIdentifier) pid = startedByBus(*app.bundleIdentifier);
        if (!launched || pid <= 0) {
            std::string message = error ? error->message : "the application did not start";
            if (error) g_error_free(error);
            completion(std::nullopt, message);
            return;
        }
        app.pid = pid;
    } else {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || access(path.c_str(), X_OK) != 0) {
            completion(std::nullopt, "no executable at " + path);
            return;
        }
        gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
        GPid pid = 0;
        // Standard input is /dev/null unless inherited; the two outputs are sent there too.
        auto flags = GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &error)) {
            std::string message = error ? error->message : "the program did not start";
            if (error) g_error_free(error);
            completion(std::nullopt, message);
            return;
        }
        app.pid = pid;
        app.localizedName = fs::path(path).filename().string();
    }
    app.bundlePath = path;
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
