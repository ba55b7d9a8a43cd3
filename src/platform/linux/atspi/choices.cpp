/*
 * Reads and sets the choice of a combo box, taking its options to be two levels below it, with a
 * list or menu between. Reading tries values already fetched first, then the Selection interfaces,
 * then the options' SELECTED states. Choosing needs the list and index that optionsOf pairs with
 * each option. As the request may be answered before the button changes, showsChoice reads the
 * choice again until it matches.
 */
#include "platform/linux/atspi/choices.h"

#include <chrono>
#include <thread>

namespace brivane::platform::linux_backend {

std::optional<std::string> readableName(AtspiAccessible* a) {
    gchar* name = atspi_accessible_get_name(a, nullptr);
    std::optional<std::string> out;
    if (name) out = readableText(name);
    g_free(name);
    return out;
}

// What the Selection interface of the button (or of its list) holds, else the
// first SELECTED item among its children and theirs. Browsers give the button
// itself only U+FFFC as text.
std::optional<std::string> selectedOptionName(ReadAhead& fetched, AtspiAccessible* combo) {
    // Asked with the values of the window, as a rule.
    const Fetched* known = fetched.lookup(combo, FetchKind::values);
    if (known && known->selectedChild && *known->selectedChild)
        if (auto name = readableName(known->selectedChild->get())) return name;
    // Lists and options that cannot be listed show no choice.
    std::vector<Owned> lists = orNone(childrenOf(fetched, combo));
    std::vector<AtspiAccessible*> holders;
    // An answer already fetched counts even when it is that nothing is selected, so the button
    // itself is asked only without one.
    if (!(known && known->selectedChild)) holders.push_back(combo);
    for (auto& list : lists) holders.push_back(list.get());
    for (AtspiAccessible* holder : holders) {
        // Null where the holder has no Selection interface; Owned releases the reference on every
        // way out of the loop body.
        Owned selection(reinterpret_cast<AtspiAccessible*>(atspi_accessible_get_selection_iface(holder)));
        if (!selection) continue;
        auto* iface = reinterpret_cast<AtspiSelection*>(selection.get());
        GError* error = nullptr;
        if (atspi_selection_get_n_selected_children(iface, &error) > 0 && !error) {
            Owned chosen(atspi_selection_get_selected_child(iface, 0, &error));
            if (chosen && !error) {
                if (auto name = readableName(chosen.get())) return name;
            }
        }
        if (error) g_error_free(error);
    }
    constexpr int scanned = 500;
    int count = 0;
    for (auto& list : lists) {
        for (auto& option : orNone(childrenOf(fetched, list.get()))) {
            // The count runs across all lists together: the 500th option is still checked, the
            // 501st ends the search with no choice.
            if (++count > scanned) return std::nullopt;
            if (States(fetched, option.get()).has(ATSPI_STATE_SELECTED)) return readableName(option.get());
        }
    }
    return std::nullopt;
}

std::vector<Option> optionsOf(AtspiClient& client, AtspiAccessible* combo) {
    std::vector<Option> out;
    // Lists that cannot be listed offer no options.
    for (auto& list : orNone(childrenOf(client, combo))) {
        // Starts again at 0 for each list, because selectThroughList hands the index to that
        // list's own Selection interface.
        int index = 0;
        for (auto& option : orNone(childrenOf(client, list.get()))) {
            if (out.size() >= 500) return out;
            // Each option holds its own reference to the list, which must outlive this loop.
            out.push_back({Owned(static_cast<AtspiAccessible*>(g_object_ref(list.get()))), index++, std::move(option)});
        }
    }
    return out;
}

Owned comboOf(ReadAhead& fetched, AtspiAccessible* option) {
    auto list = parentOf(option);
    if (!list) return nullptr;
    // An option nested deeper, say in a group within the list, finds no button here.
    auto combo = parentOf(list.get());
    if (!combo || roleOf(fetched, combo.get()) != ATSPI_ROLE_COMBO_BOX) return nullptr;
    return combo;
}

bool showsChoice(ReadAhead& fetched, AtspiAccessible* combo, const std::optional<std::string>& wanted) {
    for (int attempt = 0;; ++attempt) {
        if (selectedOptionName(fetched, combo) == wanted) return true;
        // Eleven looks with ten pauses of 50 ms between them make the half second; time spent in
        // the calls comes on top.
        if (attempt == 10) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fetched.client().pumpEvents();
    }
}

bool selectThroughList(const Option& option) {
    AtspiSelection* selection = atspi_accessible_get_selection_iface(option.list.get());
    if (!selection) return false;
    GError* error = nullptr;
    bool done = atspi_selection_select_child(selection, option.index, &error);
    if (error) {
        g_error_free(error);
        done = false;
    }
    g_object_unref(selection);
    return done;
}

}  // namespace brivane::platform::linux_backend
