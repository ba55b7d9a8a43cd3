// A node's stored attributes: a handful of names and values in one block, in
// the order they were added, so that a read looks them up in the memory it
// already touches rather than chasing a tree's scattered nodes. The interface
// is the part of std::map's that the simulated desktop uses (nothing relies on
// the order); adding a name may move the others, so no reference is kept
// across an insertion.
#pragma once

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
        // A node holds a handful of names: a scan (comparing lengths before characters).
        for (auto at = entries_.begin(); at != entries_.end(); ++at)
            if (at->first == name) return at;
        return entries_.end();
    }
    const_iterator find(std::string_view name) const { return const_cast<AttributeMap*>(this)->find(name); }
    size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }

    // The value under `name`, added as null when absent.
    Value& operator[](std::string_view name) {
        if (auto at = find(name); at != entries_.end()) return at->second;
        return entries_.emplace_back(std::string(name), Value()).second;
    }

    size_t erase(std::string_view name) {
        auto at = find(name);
        if (at == entries_.end()) return 0;
        entries_.erase(at);
        return 1;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace brivane::platform::sim
