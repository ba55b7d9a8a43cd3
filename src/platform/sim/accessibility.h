// Accessibility on the simulated desktop: reading, setting and acting on the model's elements.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

// Open to derivation, so that a test can change one call and keep the rest.
class SimAccessibility : public Accessibility {
public:
    explicit SimAccessibility(Model& model) : model_(model) {}
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element applicationElement(Pid pid) override;
    AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) override;
    AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
    int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) override;
    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override;
    int performAction(const Element& element, std::string_view action) override;
    AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;
    // The model's lock, held by the thread for the whole run: each call's own
    // lock then only counts up and down, with no atomic operation.
    void beginReads() override { model_.lock().lock(); }
    void endReads() override { model_.lock().unlock(); }

protected:
    Model& model_;

private:
    int checkCall(const Element& element, std::shared_ptr<Node>& node, App*& owner);
    Value readComputed(App& owner, const std::shared_ptr<Node>& node, std::string_view attribute, bool& found);
    int setApplicationAttribute(App& owner, const std::string& attribute, const Value& value);
};

}  // namespace brivane::platform::sim
