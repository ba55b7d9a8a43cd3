#include "platform/linux/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/web_engine.h"

namespace brivane::platform::linux_backend {

namespace {

constexpr off_t keptBytes = 4096;           // the end of standard error the helper reads
constexpr off_t trimAboveBytes = 64 * 1024;  // the file is cut back to its end beyond this
constexpr int trimCheckMs = 5000;

}  // namespace

struct StartedProgram::State {
    Pid pid = 0;
    int errors = -1;  // the file standard error goes to; -1 when there is none
    std::mutex mutex;
    bool ended = false;
    std::optional<int> status;  // the wait status, when it could be read

    ~State() {
        if (errors >= 0) ::close(errors);
    }
};

namespace {

// An unlinked file only the helper can open again, appended to.
int errorFile() {
    const char* directory = g_get_tmp_dir();
    int fd = ::open(directory, O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string path = std::string(directory) + "/brivane-errors-XXXXXX";
    fd = mkostemp(path.data(), O_APPEND | O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// The last `keptBytes` of the file, from the start of a line.
std::string fileEnd(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) return "";
    off_t from = std::max<off_t>(0, info.st_size - keptBytes);
    std::string out(size_t(info.st_size - from), '\0');
    ssize_t got = pread(fd, out.data(), out.size(), from);
    out.resize(got > 0 ? size_t(got) : 0);
    if (from > 0) {
        auto newline = out.find('\n');
        out.erase(0, newline == std::string::npos ? 0 : newline + 1);
    }
    return out;
}

// Cuts a grown file back to its end. A line the program writes meanwhile may be lost.
void trim(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= trimAboveBytes) return;
    std::string end = fileEnd(fd);
    if (ftruncate(fd, 0) != 0) return;
    [[maybe_unused]] ssize_t written = ::write(fd, end.data(), end.size());
}

// Waits for the program's end on a thread of its own (the helper is its
// parent, so it leaves no zombie), trimming its file meanwhile.
void watch(const std::shared_ptr<StartedProgram::State>& state) {
    auto wait = [state] {
#ifdef SYS_pidfd_open
        int pidfd = int(syscall(SYS_pidfd_open, state->pid, 0));
#else
        int pidfd = -1;  // no trimming: the wait below blocks until the end
#endif
        int status = 0;
        bool known = false;
        for (;;) {
            if (pidfd >= 0) {
                pollfd ready{pidfd, POLLIN, 0};
                int answer = poll(&ready, 1, trimCheckMs);
                if (answer == 0) trim(state->errors);
                if (answer == 0 || (answer < 0 && errno == EINTR)) continue;
            }
            pid_t reaped = waitpid(state->pid, &status, 0);
            if (reaped < 0 && errno == EINTR) continue;
            known = reaped == state->pid;
            break;
        }
        if (pidfd >= 0) ::close(pidfd);
        std::lock_guard lock(state->mutex);
        state->ended = true;
        if (known) state->status = status;
    };
    try {
        std::thread(wait).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the end goes unnoticed (and the process stays a zombie once it ends).
    }
}

std::optional<StartedProgram> started(Pid pid, int errors) {
    auto state = std::make_shared<StartedProgram::State>();
    state->pid = pid;
    state->errors = errors;
    if (pid > 0) watch(state);
    return StartedProgram(state);
}

// /dev/null for a started program's standard input and output.
class NullStream {
public:
    NullStream() : fd_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {}
    ~NullStream() {
        if (fd_ >= 0) ::close(fd_);
    }
    NullStream(const NullStream&) = delete;
    NullStream& operator=(const NullStream&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

void pidCallback(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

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

std::string takeMessage(GError* error, const char* otherwise) {
    std::string message = error ? error->message : otherwise;
    if (error) g_error_free(error);
    return message;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Pid StartedProgram::pid() const { return state_->pid; }

std::optional<std::string> StartedProgram::ending() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->ended) return std::nullopt;
    return state_->status ? endingText(*state_->status) : "it ended";
}

bool StartedProgram::failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended && state_->status && !(WIFEXITED(*state_->status) && WEXITSTATUS(*state_->status) == 0);
}

std::string StartedProgram::lastWords() const { return lastLines(fileEnd(state_->errors)); }

std::vector<std::pair<std::string, std::string>> launchEnvironment() {
    const char* modules = std::getenv("GTK_MODULES");
    std::vector<std::pair<std::string, std::string>> out = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                                            {"GNOME_ACCESSIBILITY", "1"},
                                                            {"ACCESSIBILITY_ENABLED", "1"},
                                                            {"GTK_MODULES", gtkModules(modules ? modules : "")}};
    // LibreOffice picks its toolkit after the desktop it runs in; with none
    // named it draws with plain X11, which exposes nothing to accessibility
    // clients. Where its GTK 3 toolkit is installed, that one is asked for.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* chosen = std::getenv("SAL_USE_VCLPLUGIN");
    if ((!desktop || !*desktop) && (!chosen || !*chosen))
        for (const char* plugin : {"/usr/lib/libreoffice/program/libvclplug_gtk3lo.so",
                                   "/usr/lib64/libreoffice/program/libvclplug_gtk3lo.so"})
            if (access(plugin, R_OK) == 0) {
                out.emplace_back("SAL_USE_VCLPLUGIN", "gtk3");
                break;
            }
    return out;
}

std::optional<StartedProgram> startProgram(const std::vector<std::string>& argv, std::string& error) {
    gchar** environment = g_get_environ();
    for (auto& [name, value] : launchEnvironment())
        environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
    environment = g_environ_unsetenv(environment, "NO_AT_BRIDGE");
    std::vector<gchar*> args;
    for (auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
    args.push_back(nullptr);
    NullStream null;
    int errors = errorFile();
    GPid pid = 0;
    GError* failure = nullptr;
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    bool ok = g_spawn_async_with_fds(nullptr, args.data(), environment, flags, nullptr, nullptr, &pid, null.fd(),
                                     null.fd(), errors >= 0 ? errors : null.fd(), &failure);
    g_strfreev(environment);
    if (!ok || pid <= 0) {
        if (errors >= 0) ::close(errors);
        error = takeMessage(failure, "the program did not start");
        return std::nullopt;
    }
    return started(pid, errors);
}

std::optional<StartedProgram> startEntry(GDesktopAppInfo* info, std::string& error,
                                         const std::vector<std::string>& uris) {
    const char* program = g_app_info_get_executable(G_APP_INFO(info));
    auto words = commandWords(info);
    if (program && words && webEngineOfProgram(program) == WebEngine::chromium) {
        // Chromium shows its pages to accessibility only when started with its switch.
        words->push_back(chromiumAccessibilitySwitch);
        words->insert(words->end(), uris.begin(), uris.end());
        return startProgram(*words, error);
    }
    GList* uriList = nullptr;
    for (auto uri = uris.rbegin(); uri != uris.rend(); ++uri) uriList = g_list_prepend(uriList, const_cast<char*>(uri->c_str()));
    GAppLaunchContext* context = g_app_launch_context_new();
    for (auto& [name, value] : launchEnvironment()) g_app_launch_context_setenv(context, name.c_str(), value.c_str());
    g_app_launch_context_unsetenv(context, "NO_AT_BRIDGE");
    NullStream null;
    int errors = errorFile();
    GPid pid = 0;
    GError* failure = nullptr;
    // The helper reaps the program itself (watch), which tells how it ended.
    bool ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
        info, uriList, context, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        pidCallback, &pid, null.fd(), null.fd(), errors >= 0 ? errors : null.fd(), &failure);
    g_object_unref(context);
    g_list_free(uriList);
    if (!ok) {
        if (errors >= 0) ::close(errors);
        error = takeMessage(failure, "the application did not start");
        return std::nullopt;
    }
    if (pid <= 0 && errors >= 0) {  // started by the session bus: nothing of ours to read
        ::close(errors);
        errors = -1;
    }
    return started(pid, errors);
}

std::string gtkModules(std::string_view current) {
    std::vector<std::string> modules;
    std::string module;
    for (char c : std::string(current) + ":") {
        if (c == ':' || c == ',') {
            if (!module.empty()) modules.push_back(module);
            module.clear();
        } else {
            module += c;
        }
    }
    std::string out(current);
    for (const char* wanted : {"gail", "atk-bridge"}) {
        if (std::find(modules.begin(), modules.end(), wanted) != modules.end()) continue;
        if (!out.empty() && out.back() != ':') out += ':';
        out += wanted;
    }
    return out;
}

std::string endingText(int status) {
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + g_strsignal(WTERMSIG(status)) + ")";
    return "it ended";
}

std::string lastLines(std::string_view text, size_t lines, size_t bytes) {
    std::vector<std::string> kept;  // newest first
    size_t used = 0;
    for (size_t end = text.size(); end > 0 && kept.size() < lines;) {
        size_t start = text.rfind('\n', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string line(text.substr(start, end - start));
        end = start > 0 ? start - 1 : 0;
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        auto first = std::find_if_not(line.begin(), line.end(), isSpace);
        auto last = std::find_if_not(line.rbegin(), line.rend(), isSpace).base();
        if (first >= last) continue;
        line = std::string(first, last);
        if (used + line.size() + (kept.empty() ? 0 : 1) > bytes) {
            if (kept.empty()) {  // the last line alone is too long: its end
                size_t cut = line.size() - bytes;
                while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
                kept.push_back("…" + line.substr(cut));
            }
            break;
        }
        used += line.size() + (kept.empty() ? 0 : 1);
        kept.push_back(std::move(line));
    }
    std::string joined;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) joined += (joined.empty() ? "" : " ") + *it;
    gchar* valid = g_utf8_make_valid(joined.c_str(), gssize(joined.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

}  // namespace brivane::platform::linux_backend
