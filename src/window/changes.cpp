#include "window/changes.h"

#include <unordered_set>

namespace brivane::window {

namespace {

// The pointer leads into the map and holds only while the map is left unmodified.
const std::string* lineOf(const std::unordered_map<int64_t, std::string>& lines, int64_t number) {
    auto found = lines.find(number);
    return found == lines.end() ? nullptr : &found->second;
}

void appendLine(std::string& report, const char* mark, const std::string* line, int64_t number) {
    report += '\n';
    report += mark;
    report += line ? *line : "[" + std::to_string(number) + "]";
}

// The numbers of `order` that have no line: none in a read the rendering
// made, where every shown element has one.
std::unordered_set<int64_t> withoutLine(const std::vector<int64_t>& order,
                                        const std::unordered_map<int64_t, std::string>& lines) {
    std::unordered_set<int64_t> out;
    for (int64_t number : order)
        if (!lines.count(number)) out.insert(number);
    return out;
}

}  // namespace

std::optional<std::string> treeChanges(const WindowRegistry& known, const std::unordered_map<int64_t, std::string>& lines,
                                       const std::vector<int64_t>& order, bool truncated) {
    if (known.shownOrder.empty() || truncated) return std::nullopt;
    // Which numbers were shown before and which are now, from the line tables
    // (no set of every number is built).
    const auto linelessBefore = withoutLine(known.shownOrder, known.shownLines);
    const auto linelessNow = withoutLine(order, lines);
    std::vector<int64_t> added, changed, removed;
    for (int64_t number : order) {
        const std::string* old = lineOf(known.shownLines, number);
        // No old line alone doesn't make an element new: it may have been shown without one.
        if (!old && !linelessBefore.count(number)) {
            added.push_back(number);
            continue;
        }
        const std::string* fresh = lineOf(lines, number);
        // Gaining or losing a line counts as a change; having none in both reads doesn't.
        if ((fresh == nullptr) != (old == nullptr) || (fresh && *fresh != *old)) changed.push_back(number);
    }
    // This relies on the line table holding only numbers of the current read: a leftover number
    // there would hide a removal.
    for (int64_t number : known.shownOrder)
        if (!lines.count(number) && !linelessNow.count(number)) removed.push_back(number);

    size_t total = added.size() + changed.size() + removed.size();
    size_t shown = order.size();
    if (total == 0) return "No changes since the last read (" + std::to_string(shown) + " elements, same numbers).";
    // With 79 elements shown up to 40 differences are reported, with 100 up to 50, with 81 still
    // 40 as the division rounds down. Removed elements count too, though they are not among those
    // shown.
    bool worthSending = shown < 80 ? total <= 40 : total <= shown / 2;
    if (!worthSending) return std::nullopt;

    std::string report = "Changes since the last read (other elements and their numbers are unchanged):";
    for (int64_t number : added) appendLine(report, "+ ", lineOf(lines, number), number);
    for (int64_t number : changed) appendLine(report, "~ ", lineOf(lines, number), number);
    for (int64_t number : removed) appendLine(report, "- ", lineOf(known.shownLines, number), number);
    return report;
}

}  // namespace brivane::window
