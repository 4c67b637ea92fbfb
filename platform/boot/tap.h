// The one bus tap of the composition root: every backend it installs is seen
// through a tap (platform/capture/tap.h) while anything watches the board's
// accesses, the capture (QM70_CAPTURE) or the SCPI server's acquisitions
// (QM70_SCPI); with nothing watching, the backend is the bus itself.
#pragma once

namespace qm70 {
class BusBackend;
namespace capture {
struct TapSink;
}
} // namespace qm70

namespace qm70::boot {

// Adds a watcher: the installed backend, and every one installed later, is
// seen through the tap from now on.
void Watch(capture::TapSink sink);

// Makes `backend` the bus, through the tap when anything watches.
void InstallBackend(BusBackend& backend);

} // namespace qm70::boot
