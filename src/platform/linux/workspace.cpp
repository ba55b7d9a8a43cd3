#include "platform/linux/workspace.h"

#include "platform/linux/web_engine.h"

#include <atspi/atspi.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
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

// The entry of a process, remembered once its window told its class or GIO
// told the entry it launched; until then it is matched again on each call.
std::optional<DesktopEntry> LinuxWorkspace::entryOf(Pid pid, const std::string& executable) {
    {
        std::lock_guard lock(entriesMutex_);
        if (auto it = knownEntries_.find(pid); it != knownEntries_.end() && it->second.first == executable)
            return it->second.second;
    }
    ProcessHints hints = processHints(pid);
    bool settled = !hints.launchedFile.empty();
    {
        std::lock_guard lock(x11_.mutex);
        if (auto window = x11_.findWindow(pid, std::nullopt, std::nullopt)) {
            auto cls = x11_.stringsProperty(*window, "WM_CLASS");
            if (cls.size() >= 1) hints.wmInstance = cls[0];
            if (cls.size() >= 2) hints.wmClass = cls[1];
            auto id = x11_.stringsProperty(*window, "_GTK_APPLICATION_ID");
            if (!id.empty()) hints.applicationId = id[0];
            settled = true;
        }
    }
    auto entry = entryForProcess(*installedEntries(), hints);
    if (settled) {
        std::lock_guard lock(entriesMutex_);
        if (knownEntries_.size() > 512) knownEntries_.clear();
        knownEntries_[pid] = {executable, entry};
    }
    return entry;
}

std::vector<RunningApp> LinuxWorkspace::runningApplications() {
    auto active = activePid();
    std::vector<RunningApp> out;
    for (auto& [pid, app] : accessibility_.applications()) {
        RunningApp info;
        info.pid = pid;
        std::optional<std::string> busName;
        {
            AtspiLock lock(atspiMutex());
            gchar* name = atspi_accessible_get_name(app.get(), nullptr);
            if (name && *name) busName = name;
            g_free(name);
        }
        auto exe = executableOf(pid);
        std::optional<DesktopEntry> entry = entryOf(pid, exe.value_or(""));
        if (entry) {
            info.bundleIdentifier = entry->id;
            info.bundlePath = entry->file;
            if (!entry->name.empty()) info.localizedName = entry->name;
        } else if (exe) {
            info.bundlePath = *exe;
        }
        if (!info.localizedName) info.localizedName = busName;
        if (!info.localizedName && exe) info.localizedName = fs::path(*exe).filename().string();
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
    auto found = entryNamed(*installedEntries(), identifier);
    // An application installed since the list was read.
    if (!found) found = entryNamed(*installedEntries(true), identifier);
    if (!found) return std::nullopt;
    return found->file;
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

// What launched applications read at start to switch their accessibility on:
// Qt's switch, GTK's and Gecko's, and Chromium's environment check.
const std::pair<const char*, const char*> accessibilityEnvironment[] = {
    {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"GNOME_ACCESSIBILITY", "1"}, {"ACCESSIBILITY_ENABLED", "1"}};

GAppLaunchContext* launchContext() {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (auto [name, value] : accessibilityEnvironment) g_app_launch_context_setenv(context, name, value);
    g_app_launch_context_unsetenv(context, "NO_AT_BRIDGE");
    return context;
}

// Runs `argv` with the accessibility environment and /dev/null for its
// standard streams; the process id, or 0 with `error` set.
GPid spawn(std::vector<std::string> argv, GError** error) {
    gchar** environment = g_get_environ();
    for (auto [name, value] : accessibilityEnvironment) environment = g_environ_setenv(environment, name, value, TRUE);
    environment = g_environ_unsetenv(environment, "NO_AT_BRIDGE");
    std::vector<gchar*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    GPid pid = 0;
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, args.data(), environment, flags, nullptr, nullptr, &pid, error)) pid = 0;
    g_strfreev(environment);
    return pid;
}

// A desktop entry's command line as words, without its field codes ("%U").
std::optional<std::vector<std::string>> commandWords(GDesktopAppInfo* info) {
    const char* line = g_app_info_get_commandline(G_APP_INFO(info));
    gchar** words = nullptr;
    if (!line || !g_shell_parse_argv(line, nullptr, &words, nullptr)) return std::nullopt;
    std::vector<std::string> out;
    for (gchar** w = words; *w; ++w)
        if (!(std::strlen(*w) == 2 && (*w)[0] == '%')) out.emplace_back(*w);
    g_strfreev(words);
    if (out.empty()) return std::nullopt;
    return out;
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
        gboolean launched = FALSE;
        const char* program = g_app_info_get_executable(G_APP_INFO(info));
        auto words = commandWords(info);
        if (program && words && webEngineOfProgram(program) == WebEngine::chromium) {
            // Chromium shows its pages to accessibility only when started with its switch.
            words->push_back(chromiumAccessibilitySwitch);
            pid = spawn(*words, &error);
            launched = pid > 0;
        } else {
            GAppLaunchContext* context = launchContext();
            NullStreams null;
            // Without G_SPAWN_DO_NOT_REAP_CHILD, GIO double-forks: no zombie is left behind.
            launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
                info, nullptr, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr, pidCallback, &pid, null.fd(), null.fd(),
                null.fd(), &error);
            g_object_unref(context);
        }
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
        std::vector<std::string> argv{path};
        if (webEngineOfProgram(path) == WebEngine::chromium) argv.push_back(chromiumAccessibilitySwitch);
        GPid pid = spawn(argv, &error);
        if (pid <= 0) {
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
