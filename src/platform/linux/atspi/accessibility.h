// platform::Accessibility over AT-SPI2 (libatspi). Element identity is the
// pair (application bus name, object path); a GTK 3 item that owns a submenu
// is given the menu level (AXMenu) that the helper expects between an item
// and its entries.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/linux/atspi/action_channel.h"
#include "platform/linux/atspi/readahead.h"
#include "platform/linux/atspi/client.h"
#include "platform/linux/placement.h"
#include "platform/linux/x11/display.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class AtspiElement final : public ElementRef {
public:
    // `missing`: a process that is not on the accessibility bus; `bare`:
    // one of its X11 windows (bare_windows.cpp).
    enum class Kind { plain, menu, missing, bare };
    AtspiElement(AtspiAccessible* owned, Kind kind);
    explicit AtspiElement(Pid missingPid) : kind(Kind::missing), pid(missingPid) {}
    AtspiElement(Pid ownerPid, unsigned long window) : kind(Kind::bare), pid(ownerPid), xid(window) {}

    std::shared_ptr<AtspiAccessible> object;  // null for a missing application and a bare window
    std::string bus, path;
    Kind kind = Kind::plain;
    Pid pid = 0;
    unsigned long xid = 0;  // a bare window's X11 window

    uint64_t hash() const override;
    bool equals(const ElementRef& other) const override;
};

class AtspiAccessibility final : public Accessibility {
public:
    using Owned = OwnedAccessible;
    AtspiAccessibility(AtspiClient& client, X11* x11)
        : client_(client), x11_(x11), readAhead_(client), actionChannel_(client) {}
    // Lets go of the read-ahead's references under the lock, as every release of a libatspi object.
    ~AtspiAccessibility() override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    std::optional<std::string> unavailableReason() override;
    Element applicationElement(Pid pid) override;
    AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) override;
    AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
    int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) override;
    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override;
    int performAction(const Element& element, std::string_view action) override;
    AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;
    void beginReads() override;
    void endReads() override;

    // Applications on the accessibility bus with their process ids (owned references).
    std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> applications();
    // Whether an application has a window, for the workspace's activation policy.
    // Whether the application lists a window; none when it does not answer.
    std::optional<bool> hasWindows(AtspiAccessible* application);

    // Values fetched ahead for the read in progress; hold the client's lock.
    ReadAhead& readAhead() { return readAhead_; }

private:
    friend struct AttributeRead;  // the table of attribute reads (attributes.cpp)

    // The X11 windows a process shows, topmost first.
    std::vector<unsigned long> x11WindowsOf(Pid pid);
    // An application's windows front to back, as the window manager stacks
    // them (a dialog just opened before the window it came from), each
    // matched to its X11 window by process, title and frame (a dialog's title
    // bar may say nothing); windows it does not show keep their order after
    // those it does.
    void frontToBack(std::vector<Owned>& windows, Pid pid);
    // A process without accessibility, by its X11 windows alone
    // (bare_windows.cpp): what its windows answer.
    [[nodiscard]] AXResult<Value> readBare(const AtspiElement& element, std::string_view attribute);
    [[nodiscard]] int actOnBare(const AtspiElement& element, std::string_view action);

    // Whether the element can be asked at all: the platform's result code.
    [[nodiscard]] int check(const AtspiElement& element);
    [[nodiscard]] AXResult<Value> read(const AtspiElement& element, std::string_view attribute);
    // The element's frame where it is shown: what its toolkit reports, moved
    // by the shift of its tree (placement.h); a window's is its frame window.
    // With `unplaced`, tells whether a failure means that the toolkit gave
    // the element no position (G_MININT): it did not place it on screen.
    [[nodiscard]] AXResult<Rect> extents(const AtspiElement& element, bool* unplaced = nullptr);
    // What is different about the element's toolkit, asked once per application.
    Toolkit toolkitOf(const AtspiElement& element);
    bool countsUtf16(const AtspiElement& element) { return toolkitOf(element).utf16; }
    // The element's name; none where GTK 4 gives its class name instead.
    [[nodiscard]] AXResult<std::string> nameOf(const AtspiElement& element);
    // The label drawn beside a field that names none (form_labels.h).
    std::optional<std::string> labelBesideOf(const AtspiElement& element);
    // The label (an element of one of `labelRoles`, with words) that
    // labelBeside chooses among the children of `holder` for `a`, drawn at
    // `frame`.
    std::optional<std::string> labelAmong(AtspiAccessible* a, const Rect& frame, AtspiAccessible* holder,
                                          std::span<const AtspiRole> labelRoles);
    // The targets of the element's LABELLED_BY relation: its labels, and the
    // names of those that hold it (Qt names a group box as the label of
    // everything inside it, and names a spin box after it: a title of what
    // holds the field is not the field's label).
    struct RelationLabels {
        std::string labels;  // joined by spaces
        std::vector<std::string> holders;
    };
    RelationLabels relationLabels(const AtspiElement& element);
    // The frame as the toolkit gives it (GTK 4's placed at its X11 window).
    [[nodiscard]] std::optional<int> setRangeValue(AtspiAccessible* a, const Value& value, const std::string& bus);
    [[nodiscard]] AXResult<Rect> reportedExtents(AtspiAccessible* a, const std::string& bus, bool gtk4, bool* unplaced = nullptr);
    // The element that holds `a` as a walk down its window meets it: the
    // last one seen listing it (by the helper's reads, which go down), else
    // what holderOf finds going up. Trees embedded from elsewhere name
    // another parent than the element holding them, and one element may be
    // listed by two (a GTK widget inside a LibreOffice toolbar is listed by
    // the toolbar and by LibreOffice's root as well); the one a walk down
    // meets is where it is drawn.
    Owned heldBy(AtspiAccessible* a);
    void noteHolder(AtspiAccessible* child, AtspiAccessible* holder);
    // What is added to the element's reported frame, for the read in
    // progress: its window's shift plus that of any tree on the way down that
    // is measured from another origin.
    Point shiftOf(AtspiAccessible* a, const Toolkit& toolkit, int depth = 0);
    // Where a document page a viewer shows is, when its own frame misses its view.
    Rect pageFrame(AtspiAccessible* page, const Rect& reported);
    // The parent's only child when it is visible and shown over the point.
    Owned onlyChildAt(AtspiAccessible* parent, double x, double y);
    // How a top-level window is shown, from its reported frame; none without
    // its X11 window, or when its size matches no X11 window of its own.
    std::optional<WindowPlacement> placementOf(AtspiAccessible* top, const Rect& reported);
    // The X11 client window of a top-level element and the frame window
    // holding it, in root coordinates; `hint` is its reported frame.
    struct X11Geometry {
        unsigned long window;  // the client window
        Rect client, frame;
        std::string title;  // as its title bar reads
        std::chrono::steady_clock::time_point read;
    };
    std::optional<X11Geometry> geometryOf(AtspiAccessible* top, const std::optional<Rect>& hint);
    // The same, with the frame the top-level element reports for the hint.
    std::optional<X11Geometry> geometryOf(const AtspiElement& top);
    // The screen position of the X11 client window of the top-level element holding `a`.
    std::optional<Point> windowOrigin(AtspiAccessible* a);
    // Brings the X11 window of a top-level element to the front.
    [[nodiscard]] int raise(AtspiAccessible* window);
    AtspiClient& client_;
    X11* x11_;
    ReadAhead readAhead_;
    // Holders seen listing elements, by element (bus name and path), kept
    // across reads: a click's target was listed by the read before it.
    std::unordered_map<std::string, Owned> holders_;
    // Window geometry by top-level element, briefly: a read asks for each element.
    std::map<std::string, X11Geometry> geometries_;
    ActionChannel actionChannel_;
};

}  // namespace brivane::platform::linux_backend
