// What the page is told about the program's controls: a text message
// {"controls":[{"index":N,"label":"...","box":[X,Y,W,H]},...]}, the boxes in
// screen pixels as remote.h's Control gives them, so that the page draws
// its buttons beside each and selects one a click lands in. An empty list:
// the program has none (a console program, or the screen is closed).
#pragma once

#include <string>

#include "platform/remote/remote.h"

namespace qm70::web {

std::string ControlsNote(const remote::Controls& controls);

} // namespace qm70::web
