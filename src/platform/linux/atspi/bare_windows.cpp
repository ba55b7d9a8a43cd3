// Windows of programs that expose nothing to accessibility: drawn with Xlib
// alone, Tk or Motif, or with a toolkit started without its bridge (GTK 2
// without its module, Java without its wrapper). The X server still knows
// them, so such a process answers as an application whose windows are its
// X11 windows: each with a role, a title, a frame and the raise action, and
// nothing inside. A screenshot, keys and pointer actions at window points
// then reach them; their content is for the screenshot to show.
#include "platform/linux/atspi/accessibility.h"

#include <algorithm>

#include "platform/ax_names.h"
#include "platform/linux/x11/display.h"

namespace brivane::platform::linux_backend {

namespace {

Value bareWindowValue(Pid pid, unsigned long window) {
    return Value(Element(std::make_shared<AtspiElement>(pid, window)));
}

}  // namespace

AXResult<Value> AtspiAccessibility::readBare(const AtspiElement& e, std::string_view attribute) {
    using R = AXResult<Value>;
    if (e.kind == AtspiElement::Kind::missing) {
        // Not on the bus and no window on screen: no application at all.
        auto windows = x11WindowsOf(e.pid);
        if (windows.empty()) return R::fail(ax_error::invalidUIElement);
        if (attribute == AX::Role) return R::ok(std::string(AX::Application));
        if (attribute == AX::Windows || attribute == AX::Children) {
            ValueList list;
            for (auto w : windows) list.push_back(bareWindowValue(e.pid, w));
            return R::ok(Value(std::move(list)));
        }
        if (attribute == AX::WebAccessibilityNotice)
            return R::ok(std::string(
                "this application exposes nothing to accessibility (its toolkit has none, or it was started "
                "without it): its windows are listed without their content, which a screenshot shows; clicks, "
                "scrolls and drags at window points and keys reach them, and \"changed\" cannot see inside them"));
        return R::fail(ax_error::noValue);
    }
    // A window that closed, or whose process ended, is gone.
    auto windows = x11WindowsOf(e.pid);
    if (std::find(windows.begin(), windows.end(), e.xid) == windows.end()) return R::fail(ax_error::invalidUIElement);
    if (attribute == AX::Role) return R::ok(std::string(AX::Window));
    if (attribute == AX::Subrole) return R::ok(std::string(AX::StandardWindow));
    if (attribute == AX::Children || attribute == AX::VisibleChildren) return R::ok(Value(ValueList{}));
    if (attribute == AX::Parent) return R::ok(Value(Element(std::make_shared<AtspiElement>(e.pid))));
    if (attribute == AX::Enabled) return R::ok(true);
    if (attribute == AX::Hidden || attribute == AX::Minimized) return R::ok(false);
    std::lock_guard xlock(x11_->mutex);
    if (attribute == AX::Title) {
        auto title = x11_->windowTitle(e.xid);
        if (!title) return R::fail(ax_error::noValue);
        return R::ok(*title);
    }
    if (attribute == AX::Main || attribute == AX::Focused) return R::ok(x11_->activeWindow() == e.xid);
    if (attribute == AX::Frame || attribute == AX::Position || attribute == AX::Size) {
        // As every window's: its window manager's frame, decorations included.
        auto frame = x11_->windowFrame(x11_->frameWindow(e.xid));
        if (!frame) return R::fail(ax_error::noValue);
        if (attribute == AX::Position) return R::ok(Point{frame->x, frame->y});
        if (attribute == AX::Size) return R::ok(Size{frame->width, frame->height});
        return R::ok(*frame);
    }
    return R::fail(ax_error::noValue);
}

int AtspiAccessibility::actOnBare(const AtspiElement& e, std::string_view action) {
    if (auto role = readBare(e, AX::Role); !role.succeeded()) return role.code;
    if (action != AX::Raise) return ax_error::actionUnsupported;
    std::lock_guard xlock(x11_->mutex);
    return x11_->activate(e.xid) ? ax_error::success : ax_error::cannotComplete;
}

}  // namespace brivane::platform::linux_backend
