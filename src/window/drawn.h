// What an application draws itself, exposing nothing of it to accessibility:
// a terminal's screen, a canvas, a list a program paints on its own.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace brivane::window {

// Whether an element is such a drawing: a generic element that shows no
// value and no title and holds nothing but scroll bars and such elements,
// whose change nothing read can show. A board of buttons or a form is not.
bool drawnByTheApplication(platform::Accessibility& ax, const platform::Element& element, int depth = 0);

// The sentence a read carries for such a drawing, a part of the window
// large enough to matter, at `frame` relative to the window.
std::string drawnNotice(const platform::Rect& frame);

}  // namespace brivane::window
