// QM70_STREAM in the composition root (platform/stream/stream.h says what it
// publishes).
#pragma once

#include <optional>
#include <string>

#include "platform/settings/listen_address.h"

namespace qm70::boot {

// Binds the live stream where `address` (QM70_STREAM; none: no stream) says, after Boot and before any file is created: from then on the bus
// tap shows the board's accesses to the collector that tells the stream,
// and every way out ends with the end message. False, with one line in
// `error`, when the port cannot be had; no port of the board has been
// touched then.
bool BootStream(const std::optional<settings::ListenAddress>& address, std::string* error);

} // namespace qm70::boot
