// Plain value types that cross the platform boundary. Nothing here knows
// about JSON, requests or any operating-system header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace brivane::platform {

using Pid = int32_t;

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return width < 0 ? x : x + width; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    Rect inset(double dx, double dy) const;  // negative values grow the rectangle
    bool intersects(const Rect& other) const;
    bool isEmpty() const { return width == 0 || height == 0; }
};
// A text range in UTF-16 code units.
struct Range {
    int64_t location = 0, length = 0;
    bool operator==(const Range&) const = default;
};

// Backend-specific identity of one interface object. Two references are
// "the same element" exactly when equals() says so; hash() is consistent with it.
class ElementRef {
public:
    virtual ~ElementRef() = default;
    virtual uint64_t hash() const = 0;
    virtual bool equals(const ElementRef& other) const = 0;
};

// Copyable handle of an accessibility element. A default-constructed handle is
// the null element; every call on it fails with the invalid-element code.
class Element {
public:
    Element() = default;
    explicit Element(std::shared_ptr<const ElementRef> ref) : ref_(std::move(ref)) {}
    bool isNull() const { return !ref_; }
    uint64_t hash() const { return ref_ ? ref_->hash() : 0; }
    bool operator==(const Element& other) const {
        if (ref_ == other.ref_) return true;  // one handle copied: the same element
        if (!ref_ || !other.ref_) return false;
        return ref_->equals(*other.ref_);
    }
    const ElementRef* ref() const { return ref_.get(); }
    template <class T> const T* as() const { return dynamic_cast<const T*>(ref_.get()); }

private:
    std::shared_ptr<const ElementRef> ref_;
};

struct ElementHash {
    size_t operator()(const Element& element) const { return size_t(element.hash()); }
};
// The elements one walk of a tree has met: an application may list an
// element under two parents, or even under itself.
using ElementSet = std::unordered_set<Element, ElementHash>;

struct Value;
using ValueList = std::vector<Value>;

// An attribute value as the accessibility interface returns it.
struct Value {
    using Data = std::variant<std::monostate, std::string, int64_t, double, bool, Point, Size, Rect,
                              Range, Element, ValueList>;
    Data data;

    Value() = default;
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(int64_t i) : data(i) {}
    Value(int i) : data(int64_t(i)) {}
    Value(double d) : data(d) {}
    Value(bool b) : data(b) {}
    Value(Point p) : data(p) {}
    Value(Size s) : data(s) {}
    Value(Rect r) : data(r) {}
    Value(Range r) : data(r) {}
    Value(Element e) : data(std::move(e)) {}
    Value(ValueList l) : data(std::move(l)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(data); }
    bool isText() const { return std::holds_alternative<std::string>(data); }
    bool isNumber() const { return std::holds_alternative<int64_t>(data) || std::holds_alternative<double>(data); }
    bool isBool() const { return std::holds_alternative<bool>(data); }
    // A geometric value box: point, size, rectangle or range.
    bool isBox() const {
        return std::holds_alternative<Point>(data) || std::holds_alternative<Size>(data) ||
               std::holds_alternative<Rect>(data) || std::holds_alternative<Range>(data);
    }
    bool isElement() const { return std::holds_alternative<Element>(data); }
    bool isList() const { return std::holds_alternative<ValueList>(data); }
    template <class T> const T* get() const { return std::get_if<T>(&data); }
    // The number as a double (integers converted), or nothing.
    std::optional<double> number() const;
};

// Result codes of the accessibility interface.
namespace ax_error {
constexpr int success = 0;
constexpr int failure = -25200;
constexpr int illegalArgument = -25201;
constexpr int invalidUIElement = -25202;
constexpr int invalidUIElementObserver = -25203;
constexpr int cannotComplete = -25204;
constexpr int attributeUnsupported = -25205;
constexpr int actionUnsupported = -25206;
constexpr int notImplemented = -25208;
constexpr int apiDisabled = -25211;
constexpr int noValue = -25212;
}  // namespace ax_error

// A call's result code, with a value only on success.
template <class T> struct AXResult {
    int code = ax_error::failure;
    std::optional<T> value;
    static AXResult ok(T v) { return {ax_error::success, std::move(v)}; }
    static AXResult fail(int c) { return {c, std::nullopt}; }
    bool succeeded() const { return code == ax_error::success && value.has_value(); }
};

struct RunningApp {
    Pid pid = 0;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundlePath;  // the bundle's location on disk
    int activationPolicy = 0;               // 0 regular, 1 accessory, 2 prohibited
    bool active = false;
    bool terminated = false;
};

enum class MouseEventType : int {
    leftDown = 1, leftUp = 2, rightDown = 3, rightUp = 4, moved = 5, leftDragged = 6,
    otherDown = 25, otherUp = 26,
};
struct MouseEvent {
    MouseEventType type = MouseEventType::moved;
    Point point;
    int button = 0;          // 0 left, 1 right, 2 centre
    int64_t clickState = 0;  // 0 when not set
};
// A scroll-wheel event in line units at the current pointer position.
struct ScrollEvent {
    int32_t wheel1 = 0;  // vertical, positive is up
    int32_t wheel2 = 0;  // horizontal, positive is left
};
struct KeyEvent {
    bool down = true;
    uint16_t keyCode = 0;
    uint64_t flags = 0;
    std::u16string unicode;  // text carried by the event, empty for a plain key
};

// One item of the pasteboard: its types in order, each with its data. Data
// that cannot be read is absent.
struct PasteboardItem {
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    bool operator==(const PasteboardItem&) const = default;
};
constexpr const char* pasteboardTypeString = "public.utf8-plain-text";

// A window as the screen-capture service knows it.
struct CaptureWindow {
    uint64_t windowId = 0;
    std::optional<Pid> ownerPid;  // absent when the owning application is unknown
    Rect frame;
    std::optional<std::string> title;
    bool onScreen = true;
};
// An image in 8-bit RGB, rows top to bottom, no padding.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

struct SigningInfo {
    std::optional<std::string> identifier;
    std::optional<std::string> teamIdentifier;
    // DER bytes of each certificate, leaf first; absent for ad-hoc or unsigned code.
    std::optional<std::vector<std::string>> certificates;
};
// Opaque handle of a running code object.
using CodeHandle = int64_t;

}  // namespace brivane::platform

namespace brivane::platform {
// The bundle identifier of the client application the helper serves; the
// peer check accepts only code signed with it.
constexpr const char* clientIdentifier = "com.brivane.desktop";
}  // namespace brivane::platform
