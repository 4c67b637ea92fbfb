// The program's complete acquisitions, found once in the bus tap's accesses
// for every server that serves them (SCPI's latest, the live stream).
#pragma once

namespace qm70::waveform {
class Collector;
class Latest;
} // namespace qm70::waveform

namespace qm70::boot {

// The one collector, watching the bus from the first call on; never destroyed.
waveform::Collector& Collector();
// The latest acquisition it hands out (SCPI).
waveform::Latest& LatestAcquisition();

} // namespace qm70::boot
