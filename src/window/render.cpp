#include "window/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "ax/readers.h"
#include "ax/text.h"
#include "platform/ax_names.h"

namespace brivane::window {

namespace {

using platform::Element;
using platform::Rect;
using Label = std::shared_ptr<const std::string>;

constexpr size_t itemLabelLimit = 300;
constexpr size_t itemValueLimit = 2000;

// A text of at most `limit` bytes has at most `limit` characters: no need to
// segment it. Every cut also holds the byte bound: one character may carry
// any number of combining marks.
std::string firstCharacters(const std::string& text, size_t limit) {
    return text.size() <= limit ? ax::sanitizeUtf8(text)
                                : ax::firstGraphemes(text, limit, limit * ax::bytesPerCharacterBound);
}

int64_t roundedPoints(double v) {
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

bool isFlattenedRole(const std::string& role) {
    return role == AX::Group || role == AX::SplitGroup || role == AX::LayoutArea || role == AX::Unknown;
}

bool isTextInput(const std::string& role) { return role == AX::TextField || role == AX::TextArea; }

bool isAsciiEnd(const std::string& line) {
    unsigned char c = static_cast<unsigned char>(line.back());
    return c < 0x80 && c != ' ' && c != '\t';
}

struct Pending {
    Element element;
    int depth;
    Label parentLabel;
    int shownParent = -1;  // with a visitor: the nearest shown ancestor in Walk::shown_
    int64_t parentNumber = -1;  // the nearest shown ancestor's number
};

uint64_t mixed(uint64_t seed, uint64_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// What an element looks like where it is shown, for a rebuilt one to keep its number.
uint64_t looksOf(const Pending& at, const std::string& role, const std::optional<std::string>& label,
                 const std::optional<Rect>& frame) {
    std::hash<std::string> text;
    uint64_t looks = mixed(mixed(uint64_t(at.parentNumber), uint64_t(at.depth)), text(role));
    looks = mixed(looks, label ? text(*label) : 0x51ed27);
    if (frame)
        for (double v : {frame->x, frame->y, frame->width, frame->height})
            looks = mixed(looks, uint64_t(roundedPoints(v)));
    return looks;
}

// A shown element's place among its ancestors, kept only for a visitor.
struct ShownNode {
    std::optional<std::string> label;
    int parent;
};

class Walk {
public:
    Walk(platform::Accessibility& ax, int64_t maxNodes, WindowRegistry& registry, bool withItems,
         const ShownVisitor& visitor)
        : ax_(ax), maxNodes_(maxNodes), registry_(registry), withItems_(withItems), visitor_(visitor) {}

    RenderedTree run(const Element& root) {
        // Room up front for what the window showed last time, so the tables
        // do not rehash and the text does not move as the read grows.
        const size_t previous = registry_.shownOrder.size();
        const size_t expected = size_t(std::clamp<int64_t>(
            std::min<int64_t>(int64_t(previous + previous / 4 + 64), int64_t(WindowRegistry::sizeLimit)), 0,
            std::max<int64_t>(maxNodes_, 0)));
        seen_.reserve(expected * 2);
        out_.lines.reserve(expected);
        out_.order.reserve(expected);
        out_.text.reserve(expected * 48);
        registry_.beginRead();
        rootFrame_ = ax::frame(ax_, root);
        if (rootFrame_) bounds_ = rootFrame_->inset(-2, -2);
        // An explicit stack: flattened containers chain without adding depth, so
        // recursion would follow an application's nesting without bound.
        std::vector<Pending> stack;
        stack.push_back({root, 0, nullptr});
        while (!stack.empty()) {
            Pending next = std::move(stack.back());
            stack.pop_back();
            if (int64_t(out_.order.size()) >= maxNodes_) {
                out_.truncated = true;
                break;  // every element still pending would meet the same limit
            }
            visit(next, stack);
        }
        if (out_.truncated) {
            if (!out_.text.empty()) out_.text += '\n';
            out_.text += "\u2026 more elements not shown (limit " + std::to_string(maxNodes_) +
                         "); scroll or read a smaller part of the window";
        }
        if (out_.unanswered > 0 && !out_.order.empty()) {
            out_.text += '\n';
            out_.text += incompleteNote(out_.unanswered);
        }
        return std::move(out_);
    }

private:
    void visit(const Pending& at, std::vector<Pending>& stack) {
        if (at.depth > renderDepthLimit) return;
        const Element& element = at.element;
        // Met before: under a second parent, or in a loop of flattened containers.
        if (!seen_.insert(element).second) return;
        // An element that does not answer in time is missing from this read,
        // and the read says so; one that is gone is simply not there.
        auto roleRead = ax_.copyAttributeValue(element, AX::Role);
        if (roleRead.code == platform::ax_error::cannotComplete) {
            ++out_.unanswered;
            return;
        }
        std::string role = roleRead.code == platform::ax_error::success && roleRead.value
                               ? roleText(*roleRead.value).value_or("?")
                               : "?";
        // An element the platform reports as not shown (a closed menu's items,
        // a hidden page) is left out with everything below it. Asked before
        // the frame: states are at hand where a frame may cost a round trip.
        if (at.depth >= 1 && ax::text(ax_, element, AX::Hidden) == std::optional<std::string>("1")) return;
        auto frame = ax::frame(ax_, element);
        if (bounds_ && frame && frame->width > 0 && frame->height > 0 && !frame->intersects(*bounds_)) return;

        auto label = ax::text(ax_, element, AX::Title);
        if (!label) label = ax::text(ax_, element, AX::Description);
        if (!label) label = ax::text(ax_, element, AX::Help);
        bool secure = ax::isSecure(ax_, element, role);
        std::optional<std::string> value;
        if (!secure) value = ax::text(ax_, element, AX::Value);
        std::vector<std::string> actions = ax::actions(ax_, element);
        std::erase_if(actions, [](const std::string& name) {
            return name == AX::ShowDefaultUI || name == AX::ShowAlternateUI || name == AX::ScrollToVisible;
        });

        if (role == AX::StaticText && value && at.parentLabel) {
            std::string clipped = ax::clip(*value);
            if (!clipped.empty() && at.parentLabel->find(clipped) != std::string::npos) return;
            // A long text is clipped with "…", which the parent's text does not
            // hold: the whole text is looked for instead.
            if (clipped != *value && !value->empty() && at.parentLabel->find(*value) != std::string::npos) return;
        }

        if ((role == AX::Group || role == AX::Unknown) && !label && !value && at.depth >= 1) noteWide(element, frame);
        auto kids = childrenOf(element);
        if (isFlattenedRole(role) && !label && !value && at.depth >= 1 &&
            (actions.empty() || (actions.size() == 1 && actions[0] == AX::ShowMenu))) {
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back({*it, at.depth, at.parentLabel, at.shownParent, at.parentNumber});
            return;
        }
        // An empty leaf says nothing, except an empty text field or area: it is
        // where a new document or an empty form is typed into.
        if (at.depth >= 1 && kids.empty() && !label && !value && !secure && actions.empty() && !isTextInput(role))
            return;

        int64_t number = -1;
        const int shownIndex = show(at, role, frame, label, value, secure, actions, number);
        Label childLabel = label ? std::make_shared<const std::string>(std::move(*label))
                           : value ? std::make_shared<const std::string>(std::move(*value))
                                   : nullptr;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({*it, at.depth + 1, childLabel, shownIndex, number});
    }

    void noteWide(const Element& element, const std::optional<Rect>& frame) {
        constexpr size_t kept = 8;
        if (!frame || !rootFrame_ || out_.wideUnnamed.size() >= kept) return;
        const double quarter = rootFrame_->width * rootFrame_->height / 4;
        if (quarter > 0 && std::abs(frame->width * frame->height) >= quarter) out_.wideUnnamed.push_back({element, *frame});
    }

    // The children, counting a list that did not come in time as unanswered.
    std::vector<Element> childrenOf(const Element& element) {
        bool answered = true;
        auto kids = ax::children(ax_, element, &answered);
        if (!answered) ++out_.unanswered;
        return kids;
    }

    static std::optional<std::string> roleText(const platform::Value& value) {
        auto* s = std::get_if<std::string>(&value.data);
        if (!s || s->empty()) return std::nullopt;
        return *s;
    }

    // The element's index in shown_ when a visitor walks along, else -1.
    int show(const Pending& at, const std::string& role, const std::optional<Rect>& frame,
              const std::optional<std::string>& label, const std::optional<std::string>& value, bool secure,
              const std::vector<std::string>& actions, int64_t& number) {
        number = registry_.idInRead(at.element, looksOf(at, role, label, frame));

        // Every text of the line is one clipped display line, so one element is always one line.
        std::string shownRole = ax::clip(std::string_view(role).substr(role.compare(0, 2, "AX") == 0 ? 2 : 0));
        bool focused = ax::text(ax_, at.element, AX::Focused) == std::optional<std::string>("1");
        bool disabled = ax::text(ax_, at.element, AX::Enabled) == std::optional<std::string>("0");
        std::vector<std::string> actionLabels;
        actionLabels.reserve(actions.size());
        for (auto& name : actions)
            if (!(name == AX::ShowMenu && role == AX::Group)) actionLabels.push_back(ax::actionLabel(name));

        std::string line;
        line.reserve(64);
        line += '[';
        line += std::to_string(number);
        line += "] ";
        line += shownRole;
        if (label) line.append(" \"").append(ax::clip(*label)).append("\"");
        if (value) line.append(" = \"").append(ax::clip(*value)).append("\"");
        if (secure) line += " = (hidden)";
        if (focused) line += " focused";
        if (disabled) line += " disabled";
        if (!actionLabels.empty()) {
            line += " (";
            for (size_t i = 0; i < actionLabels.size(); ++i) {
                if (i) line += ", ";
                line += actionLabels[i];
            }
            line += ")";
        }

        if (!out_.order.empty()) out_.text += '\n';
        out_.text.append(size_t(at.depth), ' ');
        out_.text += line;
        std::string& written = out_.lines[number];
        written = isAsciiEnd(line) ? std::move(line) : ax::trimHorizontal(line);
        out_.order.push_back(number);
        // Written in place: a known element's texts reuse their storage.
        ElementDescription& description = registry_.described[number];
        description.role = shownRole;
        description.label = label;
        description.frame = frame;

        int shownIndex = -1;
        if (visitor_) {
            std::vector<std::string> ancestors;
            for (int up = at.shownParent; up >= 0; up = shown_[size_t(up)].parent)
                if (shown_[size_t(up)].label) ancestors.push_back(*shown_[size_t(up)].label);
            std::reverse(ancestors.begin(), ancestors.end());
            visitor_(ShownElement{at.element, number, at.depth, shownRole, label, value, focused, !disabled, written,
                                  std::move(ancestors)});
            shownIndex = int(shown_.size());
            shown_.push_back({label ? std::optional(ax::clip(*label)) : std::nullopt, at.shownParent});
        }

        if (!withItems_) return shownIndex;
        core::Json item = {{"id", number},         {"role", shownRole},   {"depth", at.depth},
                           {"actions", actionLabels}, {"enabled", !disabled}, {"focused", focused}};
        if (label) item["label"] = firstCharacters(*label, itemLabelLimit);
        if (value) item["value"] = firstCharacters(*value, itemValueLimit);
        if (secure) item["secure"] = true;
        if (frame && rootFrame_)
            item["frame"] = {roundedPoints(frame->minX() - rootFrame_->minX()), roundedPoints(frame->minY() - rootFrame_->minY()),
                             roundedPoints(frame->width), roundedPoints(frame->height)};
        out_.items.push_back(std::move(item));
        return shownIndex;
    }

    platform::Accessibility& ax_;
    int64_t maxNodes_;
    WindowRegistry& registry_;
    bool withItems_;
    const ShownVisitor& visitor_;
    std::vector<ShownNode> shown_;
    std::optional<Rect> rootFrame_, bounds_;
    platform::ElementSet seen_;
    RenderedTree out_;
};

}  // namespace

std::string incompleteNote(size_t unanswered) {
    const bool one = unanswered == 1;
    return "\u2026 incomplete: " + std::to_string(unanswered) + (one ? " part" : " parts") +
           " of the window did not answer in time and " + (one ? "is" : "are") + " missing; read again";
}

RenderedTree formatTree(platform::Accessibility& ax, const Element& root, int64_t maxNodes, WindowRegistry& registry,
                        bool withItems, const ShownVisitor& visit) {
    platform::ReadRun run(ax);
    return Walk(ax, maxNodes, registry, withItems, visit).run(root);
}

}  // namespace brivane::window
