/*
 * Picks an application from a snapshot of processes by trying rules in turn, the first match
 * winning, and answers ancestry questions from /proc. The choice depends on its arguments alone,
 * so it can be repeated per snapshot. The ancestry walk reads each parent afresh.
 */
#include "platform/linux/proc_files.h"
#include "platform/linux/app_process.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace brivane::platform::linux_backend {

std::optional<Pid> applicationAmong(Pid started, const std::vector<SeenProcess>& processes, bool startedEnded) {
    auto best = [&](auto&& match) -> std::optional<Pid> {
        const SeenProcess* found = nullptr;
        for (const auto& p : processes)
            if (match(p) && (!found || (p.hasWindows && !found->hasWindows) || (p.pid == started && found->pid != started)))
                found = &p;
        if (!found) return std::nullopt;
        return found->pid;
    };
    if (auto own = best([&](const SeenProcess& p) { return p.onBus && started > 0 && p.pid == started; })) return own;
    if (auto descendant = best([](const SeenProcess& p) { return p.onBus && p.fromLaunch; })) return descendant;
    // While the started process lives, an older instance showing the entry is not enough, since
    // the start may still bring up its own.
    auto handedOver = [&](const SeenProcess& p) {
        return p.onBus && p.showsEntry && (p.isNew || startedEnded || started <= 0);
    };
    if (auto instance = best(handedOver)) return instance;
    return best([](const SeenProcess& p) { return !p.onBus && p.fromLaunch && p.hasWindows; });
}

std::optional<Pid> parentOf(Pid pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    // "pid (command) state ppid …"; the command may hold spaces and parentheses.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent)) return std::nullopt;
    return Pid(parent);
}

bool descendsFrom(Pid pid, Pid ancestor) {
    if (ancestor <= 0 || pid <= 0) return false;
    // The process itself is compared first, so it counts as its own descendant; pid 1 never
    // matches.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == ancestor) return true;
        auto parent = parentOf(pid);
        if (!parent) return false;
        pid = *parent;
    }
    return false;
}

}  // namespace brivane::platform::linux_backend
