#include "platform/sim/signal.h"

#include <cmath>
#include <numbers>

#include "platform/sim/file_signal.h"

namespace qm70::sim {
namespace {

double Seconds(SimNs t) {
    return double(t) * 1e-9;
}

// The first t >= from at which hz * t + shift is a whole number plus `phase`.
SimNs FirstAtPhase(double hz, double shift, double phase, SimNs from) {
    double n = std::ceil(hz * Seconds(from) + shift - phase);
    double ns = std::ceil((n + phase - shift) / hz * 1e9);
    if (!(ns < 9.0e18)) return kNever;
    auto t = static_cast<SimNs>(ns);
    // Rounding at the far end of a double may land a hair early.
    if (t < from) t += static_cast<SimNs>(std::ceil(1e9 / hz));
    return t;
}

} // namespace

double Signal::At(SimNs t) const {
    switch (wave) {
    case Wave::kDc:
        return offset;
    case Wave::kSine:
        return offset + amplitude * std::sin(2.0 * std::numbers::pi * PhaseAt(hz, t));
    case Wave::kSquare:
        return PhaseAt(hz, t) < 0.5 ? offset + amplitude : offset - amplitude;
    case Wave::kFile:
        return recording->At(t);
    }
    return offset;
}

SimNs RisingCrossing(const Signal& signal, double sign, double level, SimNs from) {
    if (signal.wave == Wave::kFile) return signal.recording->RisingCrossing(sign, level, from);
    if (signal.wave == Wave::kDc || signal.amplitude == 0.0 || !(signal.hz > 0.0) || sign == 0.0)
        return kNever;
    // The negated waveform is the same waveform half a period on.
    double amplitude = sign * signal.amplitude;
    double offset = sign * signal.offset;
    double shift = 0.0;
    if (amplitude < 0) {
        amplitude = -amplitude;
        shift = 0.5;
    }
    if (signal.wave == Wave::kSquare) {
        // The only upward step is at phase 0, from offset - A to offset + A.
        if (!(offset - amplitude < level && level <= offset + amplitude)) return kNever;
        return FirstAtPhase(signal.hz, shift, 0.0, from);
    }
    double s = (level - offset) / amplitude;
    if (!(s > -1.0 && s < 1.0)) return kNever; // never reached, or only touched
    double phase = std::asin(s) / (2.0 * std::numbers::pi);
    if (phase < 0) phase += 1.0;
    return FirstAtPhase(signal.hz, shift, phase, from);
}

} // namespace qm70::sim
