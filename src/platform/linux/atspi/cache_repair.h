// libatspi's cache, walked and repaired. libatspi keeps each parent's
// children and each application's windows from what the application
// announces, and some toolkits leave announcements out: these check what it
// holds against the application in pipelined exchanges, and drop what no
// longer holds from its cache, which then asks the application directly.
// The read-ahead calls them once per read.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/linux/atspi/bulk_calls.h"

namespace brivane::platform::linux_backend {

// Whether libatspi holds states that say the element is not VISIBLE: reads
// leave it and everything below it out.
bool knownHidden(AtspiAccessible* a);

// What cachedTree gives of a part known to be hidden.
enum class HiddenParts {
    included,
    leftOut,
    rootsOnly,  // its root alone: a read asks the root's states before it leaves the part out
};
// `root` and every element below it whose parent's children libatspi holds in
// memory, in walk order, at most `limit`, referenced.
std::vector<OwnedAccessible> cachedTree(AtspiAccessible* root, size_t limit, HiddenParts hidden = HiddenParts::included);

// GTK 3 announces no child added with gtk_grid_attach or gtk_box_pack_start,
// and reuses objects for other places without a word. Of every container of
// the window (at most `limit` elements) libatspi holds the children of,
// compares the list of the window and of each small one that is no list,
// table or tree (and holds none), and the count of the others; drops those
// that changed, with everything below, from libatspi's cache, and puts a list
// that holds the same children in another order in the application's order.
void repairChildren(AtspiClient& client, AtspiAccessible* window, size_t limit);

// GTK 4 at times announces a new top-level (its file chooser) by a reference
// that names the application itself. An application's list of windows that
// holds such a reference, or whose length differs from the application's
// count, is dropped from libatspi's cache (only the list: the windows' own
// trees stay cached). The list is not compared path by path: GTK 4 lists its
// top-levels in another order than it announced them.
void repairWindowList(AtspiClient& client, AtspiAccessible* application);

}  // namespace brivane::platform::linux_backend
