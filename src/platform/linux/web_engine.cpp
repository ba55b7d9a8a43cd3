/*
 * Tells whether a program or a running process is built on Chromium or Gecko from the data files
 * found near its executable, and whether a process was started with the accessibility switch. The
 * program and process lookups both reduce their input to directories and leave the decision to
 * webEngineOfDirectory. Nothing is cached, and a path that cannot be resolved gives
 * WebEngine::none.
 */
#include "platform/linux/proc_files.h"
#include "platform/linux/web_engine.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace brivane::platform::linux_backend {

namespace fs = std::filesystem;

WebEngine webEngineOfDirectory(const std::string& directory) {
    std::error_code ec;
    auto has = [&](const char* name) { return fs::exists(fs::path(directory) / name, ec); };
    // An empty path joined with a file name would be looked up in the current working directory.
    if (directory.empty()) return WebEngine::none;
    if (has("resources.pak") || has("chrome_100_percent.pak")) return WebEngine::chromium;
    if (has("libxul.so") || has("omni.ja")) return WebEngine::gecko;
    return WebEngine::none;
}

WebEngine webEngineOfProgram(const std::string& program) {
    if (program.empty()) return WebEngine::none;
    std::string found = program;
    if (program.find('/') == std::string::npos) {
        gchar* path = g_find_program_in_path(program.c_str());
        if (!path) return WebEngine::none;
        found = path;
        g_free(path);
    }
    std::error_code ec;
    fs::path real = fs::canonical(found, ec);
    if (ec) return WebEngine::none;
    std::string name = real.filename().string();
    // The launcher may be a script outside the engine's directory: /usr/bin/foo tries /usr/bin,
    // /usr, /usr/lib/foo, then /opt/foo.
    for (const fs::path& directory : {real.parent_path(), real.parent_path().parent_path(), fs::path("/usr/lib") / name,
                                      fs::path("/opt") / name}) {
        if (auto engine = webEngineOfDirectory(directory.string()); engine != WebEngine::none) return engine;
    }
    return WebEngine::none;
}

WebEngine webEngineOfProcess(Pid pid) {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // Reading the link fails once the process is gone, or without permission to inspect it.
    if (ec) return WebEngine::none;
    return webEngineOfDirectory(exe.parent_path().string());
}

bool startedWithAccessibilitySwitch(Pid pid) {
    std::string cmdline = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    // Chromium rewrites its process title: the words may be joined by spaces.
    const std::string word = chromiumAccessibilitySwitch;
    auto separator = [](char c) { return c == '\0' || c == ' '; };
    // A hit inside a longer word does not end the search, since a later one may stand alone; "="
    // may follow, so the switch also counts with a value.
    for (size_t at = cmdline.find(word); at != std::string::npos; at = cmdline.find(word, at + 1)) {
        bool starts = at == 0 || separator(cmdline[at - 1]);
        size_t after = at + word.size();
        bool ends = after == cmdline.size() || separator(cmdline[after]) || cmdline[after] == '=';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace brivane::platform::linux_backend
