/*
 * Keeps one sink for each listener, in a slot indexed by the enum's value; registering a second
 * one ends the process.
 */
#include "platform/tap/bus_tap.h"

#include <cstdio>
#include <cstdlib>

namespace qm70::tap {

const char* ListenerName(Listener who) {
    switch (who) {
    case Listener::kCapture:
        return "the capture";
    case Listener::kAcquisitions:
        return "the waveform collector";
    case Listener::kCount:
        break;
    }
    return "an unnamed listener";
}

void BusTap::Show(Listener who, Sink sink) {
    Sink& place = sinks_[std::size_t(who)];
    // A slot without a feed counts as free, so the check must precede the assignment.
    if (place.feed) {
        std::fprintf(stderr, "qm70: the bus tap already shows the board to %s\n",
                     ListenerName(who));
        std::abort();
    }
    place = sink;
}

} // namespace qm70::tap
