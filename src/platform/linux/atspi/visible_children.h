// Children of a container that holds more than a read could ever show: a
// spreadsheet reports 2^31 - 1 cells, a list view one row per item of its
// model. Applications build such children on demand (they "manage their
// descendants"), so listing them all makes the application build every one:
// it stops answering and its memory grows without end. Only the part on
// screen is asked for, found by asking the container what lies at its
// corners.
//
// An application keeps every child it built (LibreOffice about 7 KB a cell,
// until the document closes), and the objects stay current: their text and
// states follow the cell. So the children built once are kept here and asked
// again, never built anew: repeated reads and settle samples cost the
// application nothing more, and a cell keeps its number from read to read.
// Hold atspiMutex() around every call.
#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/atspi/bulk_calls.h"
#include "platform/linux/atspi/fetched_values.h"
#include "platform/read_limits.h"

namespace brivane::platform::linux_backend {

// At most this many children of one container are listed, on screen or not:
// the most a read shows.
constexpr int listedChildLimit = int(maxElementLimit);

// Whether the children of a container with these states and this many
// children are read by what is on screen rather than listed.
bool readsVisiblePart(uint64_t states, int childCount);
// The same of an element whose children libatspi does not hold. States and
// count come from `known` (the read-ahead) or libatspi where they are at
// hand; else they are asked in one exchange, and recorded in `asked` when
// given. An element known not to manage its descendants holds its children
// for real, and they are listed without asking its count. Nothing when the
// application did not tell: then nothing is listed, since listing the
// children of a container that builds them on demand is what must never
// happen.
std::optional<bool> readsVisible(AtspiClient& client, AtspiAccessible* a, const Fetched* known,
                                 Fetched* asked = nullptr);

class VisibleParts {
public:
    explicit VisibleParts(AtspiClient& client) : client_(client) {}
    // The children of `container` that are on screen, in reading order (a
    // table's visible cells row by row), at most listedChildLimit; none when
    // the container is not on screen. Nothing when it could not be asked.
    std::optional<std::vector<OwnedAccessible>> childrenOf(AtspiAccessible* container);
    void clear() { containers_.clear(); }

private:
    struct Corner {
        OwnedAccessible object;
        int64_t key = -1;
    };
    struct Container {
        std::unordered_map<int64_t, OwnedAccessible> parts;  // by row << 32 | column, or by index
        Corner first, last;                       // what the corners held at the last read
        std::unordered_map<AtspiAccessible*, int> indexAtBuild;  // each held child's index among the children, first asked
    };
    // The kept or newly built children under `keys` that show something;
    // those that did not answer or are defunct go into `gone`.
    std::vector<OwnedAccessible> readParts(AtspiAccessible* container, bool table, const std::vector<int64_t>& keys,
                                           Container& held, std::unordered_set<AtspiAccessible*>& gone);

    AtspiClient& client_;
    std::unordered_map<std::string, Container> containers_;
};

}  // namespace brivane::platform::linux_backend
