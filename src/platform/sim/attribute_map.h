// A node's stored attributes: a handful of names and values kept sorted in one
// block, so that a read looks them up in the memory it already touches rather
// than chasing a tree's scattered nodes. The interface is the part of
// std::map's that the simulated desktop uses; as with std::map, adding a name
// may move the others, so no reference is kept across an insertion.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace brivane::platform::sim {

class AttributeMap {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    iterator find(std::string_view name) {
        // A node holds a handful of names: a scan that compares lengths first
        // beats a binary search's string comparisons.
        for (auto at = entries_.begin(); at != entries_.end(); ++at)
            if (at->first.size() == name.size() && at->first == name) return at;
        return entries_.end();
    }
    const_iterator find(std::string_view name) const { return const_cast<AttributeMap*>(this)->find(name); }
    size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }

    // The value under `name`, added as null when absent.
    Value& operator[](std::string_view name) {
        auto at = lowerBound(name);
        if (at == entries_.end() || at->first != name) at = entries_.emplace(at, std::string(name), Value());
        return at->second;
    }

    size_t erase(std::string_view name) {
        auto at = find(name);
        if (at == entries_.end()) return 0;
        entries_.erase(at);
        return 1;
    }

private:
    iterator lowerBound(std::string_view name) {
        return std::lower_bound(entries_.begin(), entries_.end(), name,
                                [](const Entry& entry, std::string_view key) { return entry.first < key; });
    }

    std::vector<Entry> entries_;
};

}  // namespace brivane::platform::sim
