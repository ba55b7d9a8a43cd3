// The values the read-ahead fetches, one row each: the call that asks it
// (interface, method, arguments), what decodes the reply into `Fetched`, and
// the predicate that says which elements need it. Fetching a new value is a
// new row, and the field it fills.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/atspi/bulk_calls.h"

namespace brivane::platform::linux_backend {

// What is fetched together.
enum class FetchKind {
    identity,  // states and name; role, description, interfaces and child count of elements libatspi does not cache
    extents,   // screen extents
    values,    // current value (and the range of a fraction) or text (never of password fields); the
               // labels a field says label it; the option a pop-up button shows as chosen
    actions,   // action names
};
constexpr int fetchKinds = 4;
// A kind's bit in a set of kinds (Fetched::asked, a fetch's kinds).
constexpr uint8_t kindBit(FetchKind kind) { return uint8_t(1u << int(kind)); }

struct Fetched {
    uint8_t asked = 0;  // bit per FetchKind: the element was part of a fetch of that kind
    std::optional<int> role;             // AtspiRole
    std::optional<uint64_t> states;      // bit n = AtspiStateType n
    std::optional<std::string> name, description;
    std::optional<uint32_t> interfaces;  // interfaceBit of each
    std::optional<int> childCount;       // as the application counts them (2^31 - 1 for a spreadsheet)
    // x, y, width, height as the application gave them: on screen, or relative
    // to the window for an application named by askExtentsInWindow.
    std::optional<std::array<int, 4>> extents;
    // Worked out from extents rather than fetched: what moves them to where
    // the element is shown (AtspiAccessibility::shiftOf).
    std::optional<std::array<double, 2>> shift;
    std::optional<std::string> text;
    std::optional<double> currentValue, minimumValue, maximumValue;
    // The elements a field is LABELLED_BY (at most a few).
    std::optional<std::vector<OwnedAccessible>> labelledBy;
    // A pop-up button's first selected child through its Selection
    // interface; null when it has none.
    std::optional<OwnedAccessible> selectedChild;
    std::optional<std::vector<std::string>> actionNames;

    bool wasAsked(FetchKind kind) const { return asked & kindBit(kind); }
};

// An application may name any number of labels for a field: a few say it all.
constexpr size_t mostLabels = 4;

// What is known of an element when its fetch is planned.
struct Candidate {
    bool cached;         // libatspi holds its role and states (ReadAhead::cached)
    bool holdsChildren;  // libatspi holds its children
    bool narrowGroup;    // fetched among few uncached elements, whose children come with their identity
    // For every kind but identity, which is fetched first:
    int role = 0;             // AtspiRole
    uint32_t interfaces = 0;  // interfaceBit of each
    bool inWindow = false;    // its application's frames are asked relative to the window
};

// Where a decoder puts what a reply holds.
struct Decoded {
    Fetched& values;
    std::optional<std::vector<OwnedAccessible>> children;  // listed children, which the read-ahead remembers
};

struct FetchedValue {
    FetchKind kind;
    Call call;
    bool (*needed)(const Candidate&);
    // Null for a list: `call` answers how many items there are, `each` asks
    // one by its index, and `list` gets them when every item came.
    void (*decode)(DBusMessage* reply, Decoded& into) = nullptr;
    int (*index)(const Candidate&) = nullptr;  // the request's index argument, 0 without
    Call each{};
    std::optional<std::vector<std::string>> Fetched::* list = nullptr;
};

// Every fetched value, in the order they are asked of one element.
std::span<const FetchedValue> fetchedValues();

}  // namespace brivane::platform::linux_backend
