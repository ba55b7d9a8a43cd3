// The general pasteboard of the simulated desktop, holding the model's pasteboard contents.
#include "platform/sim/pasteboard.h"

namespace brivane::platform::sim {

SimPasteboard::SimPasteboard(Model& model, const Json& fixture)
    : model_(model), refusesWrites_(fixture.value("pasteboardRefusesWrites", false)) {}

std::vector<PasteboardItem> SimPasteboard::pasteboardItems() { return model_.pasteboardItems(); }

// Writes only append, so a caller that wants to replace the contents has to clear them first.
void SimPasteboard::clearContents() {
    std::lock_guard guard(model_.lock());
    model_.pasteboardContents().clear();
}

// Appends one new item with a single plain-text entry; items already on the pasteboard stay in
// front of it.
bool SimPasteboard::setString(const std::string& text) {
    std::lock_guard guard(model_.lock());
    model_.pasteboardContents().push_back(PasteboardItem{{{pasteboardTypeString, text}}});
    return true;
}

bool SimPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    std::lock_guard guard(model_.lock());
    // Refusing before the loop leaves the contents untouched, so a failed write never adds part of
    // the items.
    if (refusesWrites_) return false;
    for (auto& item : items) model_.pasteboardContents().push_back(item);
    return true;
}

}  // namespace brivane::platform::sim
