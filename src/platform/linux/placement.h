// Where a toolkit's frames sit on screen. The helper's frames are screen
// points, and a window's frame is the window manager's frame window,
// decorations included: what a screenshot of the window shows. Toolkits
// measure differently. GTK 3 gives a window with its decorations, Qt 5
// without them (the client window), and a toolkit may measure from another
// origin altogether (relative to the window). And a tree of one toolkit may
// hold another's measured from its own origin: LibreOffice's own widgets sit
// below GTK's menu bar but are measured from the top of the GTK window.
// These rules find such differences from the frames alone, whatever the
// toolkit; the backend applies them (AtspiAccessibility::extents).
#pragma once

#include <optional>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

struct WindowPlacement {
    Rect frame;   // the window's frame as shown: the frame window's
    Point shift;  // added to the frames of the window's elements
};

// From a window's frame as its toolkit reports it and the X11 geometry of
// its client window and of the frame window that holds it: a reported size
// equal to the frame window's is measured with the decorations, one equal to
// the client window's without, and the reported position is then moved onto
// that window's. Nothing when the size is neither: the toolkit's frames are
// taken as they are.
std::optional<WindowPlacement> placeWindow(const Rect& reported, const Rect& client, const Rect& frame);

// An element that is its parent's only child and has exactly its parent's
// size fills it: a different position means that it is measured from another
// origin than its parent, by the difference, for it and everything below it.
// Zero when the two agree or the element does not fill its parent.
Point embeddedShift(const Rect& parent, const Rect& onlyChild);

}  // namespace brivane::platform::linux_backend
