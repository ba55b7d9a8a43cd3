// Starting the programs "launch_app" opens: with what their toolkits need to
// join the accessibility bus, with standard error kept where the helper can
// read its end, and watched until they end, so a program that ends while it
// starts is reported with its exit status and its last words.
#pragma once

#include <gio/gdesktopappinfo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

// A program the helper started. Its standard error goes to an unlinked file
// of the helper's (standard input and output to /dev/null), so a program that
// writes a line per request never fills a pipe and freezes; while the program
// runs, a thread of the helper waits for its end and keeps that file to its
// last 4 KiB once it grows past 64 KiB. Copies share one record.
class StartedProgram {
public:
    struct State;
    explicit StartedProgram(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // 0 when the session bus started the application (DBusActivatable).
    Pid pid() const;
    // How it ended ("it exited with status 1", see endingText), or nothing while it runs.
    std::optional<std::string> ending() const;
    // Whether it ended with a status other than 0 or by a signal.
    bool failed() const;
    // The end of what it wrote to standard error (see lastLines); "" when nothing.
    std::string lastWords() const;

private:
    std::shared_ptr<State> state_;
};

// Starts a desktop entry through GIO, with URIs to open (each one argument
// of its command line, never through a shell). Null, with `error` set, when it could not.
std::optional<StartedProgram> startEntry(GDesktopAppInfo* info, std::string& error,
                                         const std::vector<std::string>& uris = {});
// Starts a program with its arguments (the first word looked up in PATH).
std::optional<StartedProgram> startProgram(const std::vector<std::string>& argv, std::string& error);

// What a started program's environment gets, besides the helper's own: the
// switches Qt, GTK, Gecko and Chromium read to join the accessibility bus,
// and GTK_MODULES with GTK 2's bridge (see gtkModules). NO_AT_BRIDGE is removed.
std::vector<std::pair<std::string, std::string>> launchEnvironment();

// GTK_MODULES for a started program: the modules it had, with "gail" and
// "atk-bridge" added where missing. GTK 2 loads its accessibility bridge only
// when named there; GTK 3 has both built in and passes over the names.
std::string gtkModules(std::string_view current);

// A wait status as words: "it exited with status 1", "it was ended by signal 9 (Killed)".
std::string endingText(int waitStatus);

// The last lines of a text, as one line: at most `lines` lines that hold more
// than white space, each trimmed, control characters as spaces, joined by
// spaces, and at most `bytes` bytes (a longer last line keeps its end, after
// "…"). Invalid UTF-8 reads as U+FFFD.
std::string lastLines(std::string_view text, size_t lines = 4, size_t bytes = 400);

}  // namespace brivane::platform::linux_backend
