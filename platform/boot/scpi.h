// QM70_SCPI in the composition root (platform/scpi/scpi.h says what it serves).
#pragma once

#include <string>

namespace qm70::boot {

// Starts the SCPI server that `setting` ([ADDR:]PORT; nullptr or "": none)
// names, after Boot and before the console starts: from then on the bus tap
// shows the board's accesses to the acquisitions it serves. False, with one
// line in `error`, when the setting is bad or the port cannot be had; no
// port has been touched then.
bool BootScpi(const char* setting, std::string* error);

} // namespace qm70::boot
