// platform::Accessibility over AT-SPI2 (libatspi). Element identity is the
// pair (application bus name, object path); a GTK 3 item that owns a submenu
// is given the menu level (AXMenu) that the helper expects between an item
// and its entries.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/action_channel.h"
#include "platform/linux/readahead.h"
#include "platform/linux/atspi_client.h"
#include "platform/linux/x11.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class AtspiElement final : public ElementRef {
public:
    enum class Kind { plain, menu, missing };
    AtspiElement(AtspiAccessible* owned, Kind kind);
    explicit AtspiElement(Pid missingPid) : kind(Kind::missing), pid(missingPid) {}

    std::shared_ptr<AtspiAccessible> object;  // null for a missing application
    std::string bus, path;
    Kind kind = Kind::plain;
    Pid pid = 0;

    uint64_t hash() const override;
    bool equals(const ElementRef& other) const override;
};

class AtspiAccessibility final : public Accessibility {
public:
    using Owned = OwnedAccessible;
    explicit AtspiAccessibility(X11* x11) : x11_(x11) {}
    // Lets go of the read-ahead's references under the lock, as every release of a libatspi object.
    ~AtspiAccessibility() override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element applicationElement(Pid pid) override;
    AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) override;
    AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
    int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) override;
    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override;
    int performAction(const Element& element, std::string_view action) override;
    AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;

    // Applications on the accessibility bus with their process ids (owned references).
    std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> applications();
    // Whether an application has a window, for the workspace's activation policy.
    bool hasWindows(AtspiAccessible* application);

    // Values fetched ahead for the read in progress; hold atspiMutex().
    ReadAhead& readAhead() { return readAhead_; }

private:
    friend struct AttributeRead;  // the table of attribute reads (attributes.cpp)

    int check(const AtspiElement& element);
    AXResult<Value> read(const AtspiElement& element, std::string_view attribute);
    AXResult<Rect> extents(const AtspiElement& element);
    // What differs between toolkits on the bus, asked once per application.
    struct Toolkit {
        // Text offsets and insert lengths in UTF-16 code units (Qt) rather
        // than characters, with insert lengths in bytes (GTK).
        bool utf16 = false;
        // GTK 4 (4.8): screen extents are relative to the window, so extents
        // are read relative to the window and placed at the X11 window's
        // position; elements below the window are VISIBLE but never SHOWING;
        // unlabelled widgets are named after their class; every element lists
        // the action groups in reach; a whole text reads "".
        bool gtk4 = false;
        // Gecko (Firefox): the pages of background tabs stay VISIBLE but are
        // not SHOWING, and it keeps SHOWING up to date.
        bool gecko = false;
        // A web engine (Gecko, Chromium): its Collection search walks the
        // page it holds. Elsewhere (GTK through its bridge, LibreOffice) it
        // walks every child of every container, and a container that builds
        // its children on demand builds them all for it (a spreadsheet's
        // 2^31 cells): there the search is the backend's own, which reads
        // only what is on screen.
        bool webEngine = false;
    };
    Toolkit toolkitOf(const AtspiElement& element);
    bool countsUtf16(const AtspiElement& element) { return toolkitOf(element).utf16; }
    // The element's name; none where GTK 4 gives its class name instead.
    std::optional<std::string> nameOf(const AtspiElement& element, int& code);
    // The screen position of the top-level window holding `a`.
    std::optional<Point> windowOrigin(AtspiAccessible* a);
    // Brings the X11 window of a top-level element to the front.
    int raise(AtspiAccessible* window);
    X11* x11_;
    ReadAhead readAhead_;
    std::map<std::string, Toolkit> toolkits_;
    // Window positions by top-level element, briefly: a read asks for each element.
    struct Origin {
        Point point;
        std::chrono::steady_clock::time_point read;
    };
    std::map<std::string, Origin> origins_;
    ActionChannel actionChannel_;  // by bus name, which is never reused
};

// Process id of an application's bus connection (cached per bus name).
std::optional<Pid> processId(AtspiAccessible* accessible);

}  // namespace brivane::platform::linux_backend
