// Which label names a form's field when the application links none to it:
// the label a person reads as the field's, by where the two are drawn.
// Pure geometry, in screen coordinates.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

// One element drawn beside the field, in the same container.
struct Beside {
    Rect frame;
    bool label = false;  // a label with words in it
};

// The index in `siblings` of the label at the field's left on its row, the
// nearest, with nothing drawn between the two; else of the label just above
// it, starting where it starts, with nothing between. Nothing when neither is
// drawn so (a label may stand for no field, and a wrong name misleads more
// than none).
std::optional<size_t> labelBeside(const Rect& field, const std::vector<Beside>& siblings);

}  // namespace brivane::platform::linux_backend
