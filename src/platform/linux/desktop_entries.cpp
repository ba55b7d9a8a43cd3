#include "platform/linux/desktop_entries.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>

#include "platform/linux/proc_files.h"

namespace brivane::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for the
// negative values a plain char can hold for bytes beyond ASCII.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The best of the entries that pass `match`: plain and shown entries first,
// then the order GIO lists them in.
template <class F> std::optional<DesktopEntry> best(const std::vector<DesktopEntry>& entries, F&& match) {
    const DesktopEntry* found = nullptr;
    // Lower is better: plain and shown 0, plain but hidden 1, shown with arguments 2, neither 3.
    // The strict comparison below keeps the earlier entry on a tie.
    auto rank = [](const DesktopEntry& e) { return (e.plain ? 0 : 2) + (e.shown ? 0 : 1); };
    for (const auto& entry : entries)
        if (match(entry) && (!found || rank(entry) < rank(*found))) found = &entry;
    if (!found) return std::nullopt;
    return *found;
}

// The desktop id's last dotted part: "mousepad" of "org.xfce.mousepad".
std::string lastPart(const std::string& id) {
    auto dot = id.rfind('.');
    return dot == std::string::npos ? id : id.substr(dot + 1);
}

// Whether the command line runs its program with nothing but field codes ("%U").
bool plainCommand(const char* commandLine) {
    // An entry without a command line has no arguments of its own, so it counts as plain.
    if (!commandLine) return true;
    std::istringstream words(commandLine);
    std::string word;
    words >> word;  // the program
    // "mousepad %U" passes; "mousepad --preferences" fails at its second word.
    while (words >> word)
        if (!(word.size() == 2 && word[0] == '%')) return false;
    return true;
}

// The words of a text in lower case: its runs of letters and digits (any
// byte beyond ASCII counts as a letter).
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80) {
            word += char(std::tolower(c));
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to push it.
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// Whether every one of the wanted words is a word of the phrase.
bool holdsWords(std::string_view phrase, const std::vector<std::string>& wanted) {
    // all_of is true for an empty list, so a name made only of punctuation would otherwise match
    // every phrase.
    if (wanted.empty()) return false;
    auto own = words(phrase);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const std::string& w) { return std::find(own.begin(), own.end(), w) != own.end(); });
}

// Searches a block of NUL-separated NAME=value strings. The "=" in the prefix keeps a name from
// matching a longer one that starts with it, such as the same name with "_PID" added. An unset
// variable and an empty one both give "".
std::string envValue(const std::string& environ, std::string_view name) {
    std::string prefix = std::string(name) + "=";
    for (size_t start = 0; start < environ.size();) {
        size_t end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(start, prefix.size(), prefix) == 0) return environ.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return "";
}

}  // namespace

std::string withoutSuffix(std::string_view id) {
    // The ending is matched in its exact case, and a bare ".desktop" stays whole so the result
    // does not become empty.
    if (id.size() > 8 && id.ends_with(".desktop")) id.remove_suffix(8);
    return std::string(id);
}

std::optional<DesktopEntry> entryNamed(const std::vector<DesktopEntry>& entries, std::string_view wanted) {
    std::string key = lower(withoutSuffix(wanted));
    // An empty key would equal the empty name or executable of an entry that lacks one.
    if (key.empty()) return std::nullopt;
    // The unary plus turns each lambda into a function pointer, giving the list one element type.
    // Since each pass covers all entries, a hidden entry matching by id still beats a shown one
    // matching by name.
    for (auto match : {+[](const DesktopEntry& e, const std::string& k) { return lower(e.id) == k; },
                       +[](const DesktopEntry& e, const std::string& k) { return lower(e.name) == k; },
                       +[](const DesktopEntry& e, const std::string& k) { return !e.wmClass.empty() && lower(e.wmClass) == k; },
                       +[](const DesktopEntry& e, const std::string& k) { return lower(e.executable) == k; }}) {
        if (auto found = best(entries, [&](const DesktopEntry& e) { return match(e, key); })) return found;
    }
    // What it is rather than what it is called, as application launchers search.
    auto keyWords = words(key);
    auto anyKeyword = [](const DesktopEntry& e, auto&& match) {
        return std::any_of(e.keywords.begin(), e.keywords.end(), match);
    };
    // The words must all be in one keyword, and whole: "writer" finds the keyword "OpenOffice
    // Writer", but "office writer" does not, because "office" is only part of a word there.
    const std::function<bool(const DesktopEntry&)> byDescription[] = {
        [&](const DesktopEntry& e) { return lower(e.genericName) == key; },
        [&](const DesktopEntry& e) { return holdsWords(e.genericName, keyWords); },
        [&](const DesktopEntry& e) { return anyKeyword(e, [&](const std::string& k) { return lower(k) == key; }); },
        [&](const DesktopEntry& e) { return anyKeyword(e, [&](const std::string& k) { return holdsWords(k, keyWords); }); },
    };
    for (const auto& match : byDescription)
        if (auto found = best(entries, match)) return found;
    return std::nullopt;
}

std::optional<DesktopEntry> entryForProcess(const std::vector<DesktopEntry>& entries, const ProcessHints& hints) {
    // The file and the application id are compared exactly; only the window class comparisons
    // below ignore case. Empty hints are skipped.
    if (!hints.launchedFile.empty())
        if (auto found = best(entries, [&](const DesktopEntry& e) { return e.file == hints.launchedFile; })) return found;
    if (!hints.applicationId.empty())
        if (auto found = best(entries, [&](const DesktopEntry& e) { return e.id == hints.applicationId; })) return found;
    for (const std::string& cls : {hints.wmClass, hints.wmInstance}) {
        if (cls.empty()) continue;
        std::string key = lower(cls);
        if (auto found = best(entries, [&](const DesktopEntry& e) { return !e.wmClass.empty() && lower(e.wmClass) == key; }))
            return found;
        // Class "Mousepad" becomes "mousepad", which equals the last part of "org.xfce.mousepad".
        if (auto found = best(entries, [&](const DesktopEntry& e) { return lower(e.id) == key || lower(lastPart(e.id)) == key; }))
            return found;
    }
    // For a script the executable is the interpreter, which seldom names an entry, so the command,
    // holding the script's name, gets its turn second.
    for (const std::string& program : {hints.executable, hints.command}) {
        if (program.empty()) continue;
        if (auto found = best(entries, [&](const DesktopEntry& e) { return e.executable == program; })) return found;
    }
    return std::nullopt;
}

std::shared_ptr<const std::vector<DesktopEntry>> InstalledEntries::get(bool reload) {
    std::lock_guard lock(mutex_);
    if (entries_ && !reload) return entries_;
    auto fresh = std::make_shared<std::vector<DesktopEntry>>();
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
        if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
        auto* info = G_DESKTOP_APP_INFO(l->data);
        auto* app = G_APP_INFO(info);
        const char* id = g_app_info_get_id(app);
        const char* file = g_desktop_app_info_get_filename(info);
        if (!id || !file) continue;
        DesktopEntry entry;
        entry.id = withoutSuffix(id);
        entry.file = file;
        if (const char* name = g_app_info_get_name(app)) entry.name = name;
        if (const char* exec = g_app_info_get_executable(app)) entry.executable = fs::path(exec).filename().string();
        if (const char* cls = g_desktop_app_info_get_startup_wm_class(info)) entry.wmClass = cls;
        entry.plain = plainCommand(g_app_info_get_commandline(app));
        entry.shown = !g_desktop_app_info_get_nodisplay(info);
        if (const char* generic = g_desktop_app_info_get_generic_name(info)) entry.genericName = generic;
        if (const char* const* keywords = g_desktop_app_info_get_keywords(info))
            for (; *keywords; ++keywords) entry.keywords.emplace_back(*keywords);
        fresh->push_back(std::move(entry));
    }
    g_list_free_full(all, g_object_unref);
    // A reload replaces the list; readers keep the one they hold.
    entries_ = std::move(fresh);
    return entries_;
}

ProcessHints processHints(int pid) {
    ProcessHints hints;
    std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    auto exe = fs::read_symlink(proc + "/exe", ec);
    if (!ec) hints.executable = exe.filename().string();
    std::string cmdline = fileText(proc + "/cmdline");
    if (!cmdline.empty()) {
        std::string first = cmdline.substr(0, cmdline.find('\0'));
        hints.command = fs::path(first).filename().string();
        // An interpreter runs a script: the script names the program.
        size_t second = cmdline.find('\0');
        if (second != std::string::npos && second + 1 < cmdline.size() &&
            (hints.command.starts_with("python") || hints.command == "perl" || hints.command == "sh" ||
             hints.command == "bash" || hints.command == "gjs")) {
            std::string script = cmdline.substr(second + 1);
            script = script.substr(0, script.find('\0'));
            if (!script.starts_with("-")) hints.command = fs::path(script).filename().string();
        }
    }
    // GIO marks what it launches with the entry, and with the pid it launched:
    // a child started by that application inherits the first but not its pid.
    std::string environ = fileText(proc + "/environ");
    std::string launchedPid = envValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (launchedPid == std::to_string(pid)) hints.launchedFile = envValue(environ, "GIO_LAUNCHED_DESKTOP_FILE");
    hints.launchedFrom = std::atoi(launchedPid.c_str());
    return hints;
}

}  // namespace brivane::platform::linux_backend
