// What is wired to the board's inputs: one waveform per channel, as a
// function of simulated time, and the noise on the cables.
#pragma once

#include <cstdint>

#include "platform/clock/clock.h"

namespace qm70::sim {

constexpr SimNs kNever = INT64_MAX;

enum class Wave { kDc, kSine, kSquare, kFile };

class Recording; // file_signal.h

// dc: `offset` volts. sine: offset + amplitude * sin(2 pi hz t).
// square: offset + amplitude for the first half of every period (starting at
// t = 0), offset - amplitude for the second half. file: the recording's signal
// (the recording is owned by the InputSetup the signal belongs to).
struct Signal {
    Wave wave = Wave::kDc;
    double amplitude = 0.0;
    double hz = 0.0;
    double offset = 0.0;
    const Recording* recording = nullptr;

    double At(SimNs t) const;
};

// The first time at or after `from` at which sign * signal rises through
// `level` (from below it to at or above it), or kNever if it never does.
// `sign` is +1, -1 (a negated input) or 0 (no signal: never); a falling crossing of the signal
// through L is the rising crossing of its negation through -L.
SimNs RisingCrossing(const Signal& signal, double sign, double level, SimNs from);

// Cable noise: a value spread evenly over [-1, +1), the same for the same
// seed, time and channel whatever order the conversions are computed in.
double NoiseAt(std::uint64_t seed, SimNs t, unsigned channel);

} // namespace qm70::sim
