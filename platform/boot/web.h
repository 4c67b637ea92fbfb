// QM70_WEB in the composition root (platform/web/panel.h says what it serves).
#pragma once

#include <optional>
#include <string>

#include "platform/settings/listen_address.h"

namespace qm70::boot {

// Starts the web panel where `address` (QM70_WEB; none: no panel) says, with
// `token` (QM70_WEB_TOKEN; "": a random one), after Boot and before the
// console starts (which then keeps its screen for the panel). False, with
// one line in `error`, for an address that cannot be bound; no port of the
// board has been touched then.
bool BootWeb(const std::optional<settings::ListenAddress>& address, const std::string& token,
             std::string* error);

} // namespace qm70::boot
