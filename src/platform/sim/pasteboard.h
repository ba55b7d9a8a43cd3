// The general pasteboard of the simulated desktop, holding the model's pasteboard contents.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

class SimPasteboard : public Pasteboard {
public:
    // The fixture's "pasteboardRefusesWrites" makes every write fail.
    SimPasteboard(Model& model, const Json& fixture);
    std::vector<PasteboardItem> pasteboardItems() override;
    void clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    Model& model_;
    bool refusesWrites_ = false;
};

}  // namespace brivane::platform::sim
