// QM70_SCPI in the composition root (platform/scpi/scpi.h says what it serves).
#pragma once

#include <optional>
#include <string>

#include "platform/settings/listen_address.h"

namespace qm70::boot {

// Starts the SCPI server where `address` (QM70_SCPI; none: no server) says, after Boot and before the console starts: from then on the bus tap
// shows the board's accesses to the acquisitions it serves. False, with one
// line in `error`, when the port cannot be had; no port of the board has
// been touched then.
bool BootScpi(const std::optional<settings::ListenAddress>& address, std::string* error);

} // namespace qm70::boot
