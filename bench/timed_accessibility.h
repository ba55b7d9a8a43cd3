// An accessibility service that times every call of another by attribute,
// to show where a read or a sample spends its time.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"
#include "timing.h"

namespace brivane::bench {

// Wraps another service and passes each call on with its arguments and result unchanged. Only
// attribute reads and action-name lists are timed; the other calls are forwarded without a record.
// It keeps a reference to the inner service, which must outlive it, and it takes no lock around
// the totals.
class TimedAccessibility final : public platform::Accessibility {
public:
    explicit TimedAccessibility(platform::Accessibility& inner) : inner_(inner) {}
    // Call count and total milliseconds, keyed by attribute name, with action-name lists under
    // "(actions)". Failed reads count too, since the result is not inspected.
    std::map<std::string, std::pair<int, double>> spent;
    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    bool isProcessTrustedWithPrompt() override { return inner_.isProcessTrustedWithPrompt(); }
    platform::Element applicationElement(platform::Pid pid) override { return inner_.applicationElement(pid); }
    platform::AXResult<platform::Value> copyAttributeValue(const platform::Element& e, std::string_view a) override {
        auto start = Clock::now();
        auto r = inner_.copyAttributeValue(e, a);
        add(std::string(a), start);
        return r;
    }
    platform::AXResult<std::vector<std::string>> copyActionNames(const platform::Element& e) override {
        auto start = Clock::now();
        auto r = inner_.copyActionNames(e);
        add("(actions)", start);
        return r;
    }
    int setAttributeValue(const platform::Element& e, std::string_view a, const platform::Value& v) override {
        return inner_.setAttributeValue(e, a, v);
    }
    platform::AXResult<bool> isAttributeSettable(const platform::Element& e, std::string_view a) override {
        return inner_.isAttributeSettable(e, a);
    }
    int performAction(const platform::Element& e, std::string_view a) override { return inner_.performAction(e, a); }
    platform::AXResult<platform::Element> elementAtPosition(const platform::Element& e, float x, float y) override {
        return inner_.elementAtPosition(e, x, y);
    }

private:
    void add(const std::string& name, Clock::time_point start) {
        // A name seen for the first time starts at zero calls and zero time. The end time is read
        // after this lookup, so its small cost is included.
        auto& [count, total] = spent[name];
        ++count;
        total += ms(Clock::now() - start);
    }
    platform::Accessibility& inner_;
};

}  // namespace brivane::bench
