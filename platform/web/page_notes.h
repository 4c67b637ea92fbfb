// What the page is told besides its frames, as text messages (JSON):
//
// {"controls":[{"index":N,"label":"...","box":[X,Y,W,H]},...]}: the program's
// controls, the boxes in screen pixels as remote.h's Control gives them, so
// that the page draws its buttons beside each and selects one a click lands
// in. An empty list: the program has none (a console program, or the screen
// is closed).
//
// {"readings":[{"channel":C,"mode":"Normal","code":"...","mean":"...",
// "pp":"...","max":"...","min":"..."},...]}: the figures the program's screen
// shows for each channel and input mode, in the screen's own text of each
// number (the volts with the program's decimals), one entry for each one
// shown so far. An empty list: the program measures nothing.
#pragma once

#include <string>

#include "platform/remote/model.h"
#include "platform/remote/remote.h"

namespace qm70::web {

std::string ControlsNote(const remote::Controls& controls);
std::string ReadingsNote(const remote::Model* model, const remote::ModelState* state);

} // namespace qm70::web
