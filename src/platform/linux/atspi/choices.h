// Pop-up buttons (combo boxes) and their options: which option is chosen,
// and choosing one so that the button shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi/elements.h"

namespace brivane::platform::linux_backend {

// An element's name as a person reads it (see readableText).
std::optional<std::string> readableName(AtspiAccessible* a);

// The name of a pop-up button's chosen option.
std::optional<std::string> selectedOptionName(ReadAhead& fetched, AtspiAccessible* combo);

// An option of a pop-up button, with the list it belongs to.
struct Option {
    Owned list;
    int index;
    Owned element;
};
// The options: the children of the button's list (or menu) children, at most 500.
std::vector<Option> optionsOf(AtspiClient& client, AtspiAccessible* combo);
// The pop-up button that `option` is an option of (its grandparent), if any.
Owned comboOf(ReadAhead& fetched, AtspiAccessible* option);
// Waits up to half a second for the pop-up button to show `wanted` as its
// choice: browsers apply a choice after they have answered the request.
bool showsChoice(ReadAhead& fetched, AtspiAccessible* combo, const std::optional<std::string>& wanted);
// Chooses an option through its list's Selection interface.
bool selectThroughList(const Option& option);

}  // namespace brivane::platform::linux_backend
