// A second observer of every end-to-end test's long-lived helper: after an
// action that may have changed its window, and at the end of the test, the
// window the action named is read by that helper and by a helper started
// for the purpose, and the two must read alike but for element numbers.
// Whatever a helper keeps between requests (the accessibility library's
// cache, the read-ahead's shapes, the windows it listed, its registries)
// must never make it read otherwise than a fresh one. The long-lived helper
// also must not renumber a window that did not change between two reads.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/rpc.h"
#include "ctl_session.h"

namespace brivane::linux_test {

// One read, as lines that say everything an agent is told but the numbers.
struct ObservedRead {
    std::vector<std::string> lines;
    std::vector<int64_t> numbers;  // each line's element number, -1 for the others
    // False when the application did not answer all of it: such a read
    // proves nothing either way.
    bool complete = true;
    bool operator==(const ObservedRead& other) const { return lines == other.lines; }
};

inline std::string observedLine(const Json& item) {
    std::string line(size_t(std::max<int64_t>(0, item.value("depth", int64_t(0)))), ' ');
    line += item.value("role", "?");
    if (item.contains("label")) line += " \"" + item["label"].get<std::string>() + "\"";
    if (item.contains("value")) line += " = \"" + item["value"].get<std::string>() + "\"";
    if (item.value("secure", false)) line += " (hidden)";
    if (item.value("focused", false)) line += " focused";
    if (!item.value("enabled", true)) line += " disabled";
    if (item.contains("actions") && !item["actions"].empty()) line += " " + item["actions"].dump();
    if (item.contains("frame")) line += " @" + item["frame"].dump();
    return line;
}

// The window's structured read and the application's window list, from one helper.
inline ObservedRead observe(CtlSession& helper, Pid pid, int64_t window) {
    ObservedRead read;
    auto add = [&](std::string line, int64_t number = -1) {
        read.lines.push_back(std::move(line));
        read.numbers.push_back(number);
    };
    Json apps = helper.call("list_apps");
    if (apps.contains("result"))
        for (const auto& app : apps["result"])
            if (app.value("pid", 0) == pid)
                for (const auto& w : app.value("windows", Json::array()))
                    add("window " + w.dump());
    Json state = helper.call("get_window_state", {{"pid", pid}, {"window", window}, {"structured", true}},
                             std::chrono::seconds(60));
    if (!state.contains("result")) {
        read.complete = !(state.contains("error") && state["error"].value("message", "") == core::notRespondingMessage);
        add("error: " + (state.contains("error") ? state["error"].value("message", "") : std::string("no reply")));
        return read;
    }
    const Json& result = state["result"];
    read.complete = !result.value("incomplete", false);
    add("title \"" + result.value("title", "") + "\" size " + result.value("size", Json()).dump() +
        (result.value("truncated", false) ? " truncated" : "") + (result.value("incomplete", false) ? " incomplete" : ""));
    for (const auto& item : result.value("items", Json::array())) add(observedLine(item), item.value("id", int64_t(-1)));
    return read;
}

// The lines one read holds and the other does not, at most `limit` of each.
inline std::string readDifference(const ObservedRead& kept, const ObservedRead& fresh, size_t limit = 25) {
    std::multiset<std::string> inKept(kept.lines.begin(), kept.lines.end());
    std::multiset<std::string> inFresh(fresh.lines.begin(), fresh.lines.end());
    std::string out;
    auto list = [&](const char* heading, const std::vector<std::string>& lines, std::multiset<std::string>& other) {
        size_t shown = 0, missing = 0;
        std::string part;
        for (const auto& line : lines) {
            auto found = other.find(line);
            if (found != other.end()) {
                other.erase(found);
                continue;
            }
            ++missing;
            if (shown++ < limit) part += "    " + line + "\n";
        }
        if (missing) out += std::string(heading) + " (" + std::to_string(missing) + "):\n" + part;
    };
    list("  only in the long-lived helper's read", kept.lines, inFresh);
    list("  only in the fresh helper's read", fresh.lines, inKept);
    if (out.empty()) out = "  the same lines in another order\n";
    return out;
}

class SecondObserver {
public:
    // Whether each check's reads may differ only while the window still
    // changes; a test that stops or breaks the application switches it off.
    bool enabled = true;
    // Whether each action is followed by a check, or only the end of the test.
    bool afterEachAction = true;

    // Watches the session's action replies.
    void attach(CtlSession& session) {
        session_ = &session;
        session.onReply = [this](const std::string& method, const Json& params, const Json& reply) {
            noteReply(method, params, reply);
        };
    }

    // The end of the test: every window acted on is read by both once more.
    void checkAll() {
        if (!enabled || !session_) return;
        for (const auto& [pid, window] : touched_)
            if (kill(pid, 0) == 0) check(pid, window, "at the end of the test");
    }

    // Reads the window through both helpers until they agree or `seconds` pass.
    void check(Pid pid, int64_t window, const std::string& when, double seconds = 6) {
        if (!enabled || !session_ || checking_) return;
        checking_ = true;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        ObservedRead before, fresh, after;
        bool renumbered = false;
        for (;;) {
            before = observe(*session_, pid, window);
            {
                CtlSession second;
                if (!second.started()) {
                    ADD_FAILURE() << "could not start a second helper";
                    break;
                }
                fresh = observe(second, pid, window);
            }
            after = observe(*session_, pid, window);
            renumbered = before == after && before.numbers != after.numbers;
            if ((fresh == before || fresh == after) && !renumbered) break;
            const bool answered = before.complete && fresh.complete && after.complete;
            if (std::chrono::steady_clock::now() > end) {
                // An application too busy to answer whole reads, or a window
                // that never held still between two reads (a ticking label),
                // was not compared.
                if (!answered || !(before == after)) break;
                if (renumbered)
                    ADD_FAILURE() << "the long-lived helper renumbered window " << window << " of process " << pid << " "
                                  << when << " between two reads that read alike:\n" << numberChanges(before, after);
                else
                    ADD_FAILURE() << "the long-lived helper reads window " << window << " of process " << pid
                                  << " otherwise than a fresh helper " << when << ":\n"
                                  << readDifference(after, fresh);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        checking_ = false;
    }

private:
    static bool isAction(const std::string& method) {
        static const std::set<std::string> actions = {"click", "set_value", "type_text", "paste", "select_text",
                                                      "press_key", "scroll", "drag", "perform_action", "menu"};
        return actions.count(method) > 0;
    }

    void noteReply(const std::string& method, const Json& params, const Json& reply) {
        if (checking_ || !isAction(method) || !reply.contains("result") || !params.contains("pid")) return;
        if (!params["pid"].is_number_integer()) return;
        Pid pid = params["pid"].get<Pid>();
        int64_t window = params.contains("window") && params["window"].is_number_integer() ? params["window"].get<int64_t>() : 0;
        touched_.insert({pid, window});
        const Json& result = reply["result"];
        if (afterEachAction && result.is_object() && result.value("changed", true) != false)
            check(pid, window, "after " + method + " " + params.dump());
    }

    static std::string numberChanges(const ObservedRead& before, const ObservedRead& after) {
        std::string out;
        size_t shown = 0;
        for (size_t i = 0; i < before.lines.size() && shown < 20; ++i)
            if (before.numbers[i] != after.numbers[i])
                out += "    [" + std::to_string(before.numbers[i]) + " → " + std::to_string(after.numbers[i]) + "] " +
                       before.lines[i] + "\n", ++shown;
        return out;
    }

    CtlSession* session_ = nullptr;
    std::set<std::pair<Pid, int64_t>> touched_;
    bool checking_ = false;
};

}  // namespace brivane::linux_test
