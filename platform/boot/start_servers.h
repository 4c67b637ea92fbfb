// The servers beside the program in the composition root, each started the
// same way: its address is the settings table's typed value (QM70_STREAM,
// QM70_SCPI, QM70_WEB; none: no server), the root enables the hub for those
// that reach the program (keys in, screens out), and each binds before any
// file is created. platform/stream/stream.h, platform/scpi/scpi.h and
// platform/web/panel.h say what each serves.
#pragma once

#include <string>

#include "platform/settings/variables.h"

namespace qm70::boot {

// Starts every server `env` names, after Boot and before the console starts
// (which then keeps its screen for them). False, with one line in `error`,
// when a port cannot be had; no port of the board has been touched then,
// and no file created.
bool StartServers(const settings::Environment& env, std::string* error);

} // namespace qm70::boot
