// QM70_STREAM in the composition root (platform/stream/stream.h says what it
// publishes).
#pragma once

#include <string>

namespace qm70::boot {

// Binds the live stream that `setting` ([ADDR:]PORT; nullptr or "": none)
// names, after Boot and before any file is created: from then on the bus
// tap shows the board's accesses to the collector that tells the stream,
// and every way out ends with the end message. False, with one line in
// `error`, when the setting is bad or the port cannot be had; no port has
// been touched then.
bool BootStream(const char* setting, std::string* error);

} // namespace qm70::boot
