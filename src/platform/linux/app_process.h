// Which process is the application a start began. The process started is
// not always the one that shows the windows: a launcher starts another
// (LibreOffice's oosplash starts soffice.bin), hands over to an instance
// that runs already, or the session bus starts the application itself.
#pragma once

#include <optional>
#include <vector>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

// A process as the wait after a start sees it.
struct SeenProcess {
    Pid pid = 0;
    bool onBus = false;       // an application on the accessibility bus
    bool hasWindows = false;  // on the bus: windows there; off it: managed windows shown for a while
    bool fromLaunch = false;  // the started process or one of its descendants
    bool showsEntry = false;  // it, or one of its windows, belongs to the started desktop entry
    bool isNew = false;       // it was not on the bus before the start
};

// The application among the processes seen, or nothing yet. `started` is the
// process started (0 when the session bus started it). In this order: the
// started process on the bus; a descendant on the bus; a process on the bus
// showing the entry that is new, or any such once the started process has
// ended (it handed over) or when the bus started it; last, a process of the
// start that shows windows but is not on the bus (a program without
// accessibility). Among several alike, one with windows first.
std::optional<Pid> applicationAmong(Pid started, const std::vector<SeenProcess>& processes, bool startedEnded);

// Whether a process is another or descends from it (/proc's parents, at most 64 levels).
bool descendsFrom(Pid pid, Pid ancestor);
// The parent of a running process (/proc), or nothing once it is gone.
std::optional<Pid> parentOf(Pid pid);

}  // namespace brivane::platform::linux_backend
