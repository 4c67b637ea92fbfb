// The one bus tap of the process: every backend installed through Install is
// seen through a tap (bus_tap.h) while anything listens to the board's
// accesses, the capture (QM70_CAPTURE) or the waveform collector (QM70_SCPI,
// QM70_STREAM); with nobody listening, the backend is the bus itself.
#pragma once

#include "platform/tap/bus_tap.h"

namespace qm70::tap {

// `sink` listens as `who`: the installed backend, and every one installed
// later, is seen through the tap from now on.
void Watch(Listener who, Sink sink);

// Makes `backend` the bus, through the tap when anybody listens.
void Install(BusBackend& backend);

} // namespace qm70::tap
