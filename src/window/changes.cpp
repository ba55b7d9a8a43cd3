#include "window/changes.h"

#include <unordered_set>

namespace brivane {

namespace {

const std::string* lineOf(const std::unordered_map<int64_t, std::string>& lines, int64_t number) {
    auto found = lines.find(number);
    return found == lines.end() ? nullptr : &found->second;
}

void appendLine(std::string& report, const char* mark, const std::string* line, int64_t number) {
    report += '\n';
    report += mark;
    report += line ? *line : "[" + std::to_string(number) + "]";
}

}  // namespace

std::optional<std::string> treeChanges(const WindowRegistry& known, const std::unordered_map<int64_t, std::string>& lines,
                                       const std::vector<int64_t>& order, bool truncated) {
    if (known.shownOrder.empty() || truncated) return std::nullopt;
    std::unordered_set<int64_t> before, now;
    before.reserve(known.shownOrder.size());
    now.reserve(order.size());
    before.insert(known.shownOrder.begin(), known.shownOrder.end());
    now.insert(order.begin(), order.end());
    std::vector<int64_t> added, changed, removed;
    for (int64_t number : order) {
        if (!before.count(number)) {
            added.push_back(number);
            continue;
        }
        const std::string* fresh = lineOf(lines, number);
        const std::string* old = lineOf(known.shownLines, number);
        if ((fresh == nullptr) != (old == nullptr) || (fresh && *fresh != *old)) changed.push_back(number);
    }
    for (int64_t number : known.shownOrder)
        if (!now.count(number)) removed.push_back(number);

    size_t total = added.size() + changed.size() + removed.size();
    size_t shown = order.size();
    if (total == 0) return "No changes since the last read (" + std::to_string(shown) + " elements, same numbers).";
    bool worthSending = shown < 80 ? total <= 40 : total <= shown / 2;
    if (!worthSending) return std::nullopt;

    std::string report = "Changes since the last read (other elements and their numbers are unchanged):";
    for (int64_t number : added) appendLine(report, "+ ", lineOf(lines, number), number);
    for (int64_t number : changed) appendLine(report, "~ ", lineOf(lines, number), number);
    for (int64_t number : removed) appendLine(report, "- ", lineOf(known.shownLines, number), number);
    return report;
}

}  // namespace brivane
