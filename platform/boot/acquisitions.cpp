/*
 * Builds one collector and the latest acquisition it feeds on the first call of either accessor,
 * and subscribes the collector to the bus tap at that moment.
 */
#include "platform/boot/acquisitions.h"

#include "platform/tap/watch.h"
#include "platform/waveform/collector.h"

namespace qm70::boot {
namespace {

struct Acquisitions {
    // Must stay declared before the collector, whose initializer binds to it.
    waveform::Latest latest;
    waveform::Collector collector{latest};
    Acquisitions() { tap::Watch(tap::Listener::kAcquisitions, tap::Sink::Of(collector)); }
};

Acquisitions& The() {
    static auto* acquisitions = new Acquisitions;
    return *acquisitions;
}

} // namespace

waveform::Collector& Collector() {
    return The().collector;
}

waveform::Latest& LatestAcquisition() {
    return The().latest;
}

} // namespace qm70::boot
