// What is wired to the board's inputs: one waveform per channel, as a
// function of simulated time, and the noise on the cables.
#pragma once

#include <cmath>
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

// Where in its period a waveform of `hz` is at `t`, 0 <= phase < 1. The
// floor is taken without the library call (cycles are never negative here);
// it is the same value std::floor gives.
inline double PhaseAt(double hz, SimNs t) {
    double cycles = hz * (double(t) * 1e-9);
    if (!(cycles < 4503599627370496.0)) return cycles - std::floor(cycles); // 2^52: whole already
    auto whole = double(static_cast<std::int64_t>(cycles));
    whole -= whole > cycles ? 1.0 : 0.0;
    return cycles - whole;
}

// The first time at or after `from` at which sign * signal rises through
// `level` (from below it to at or above it), or kNever if it never does.
// `sign` is +1, -1 (a negated input) or 0 (no signal: never); a falling crossing of the signal
// through L is the rising crossing of its negation through -L.
SimNs RisingCrossing(const Signal& signal, double sign, double level, SimNs from);

// Cable noise: a value spread evenly over [-1, +1), the same for the same
// seed, time and channel whatever order the conversions are computed in. It
// is a mix of one word that moves by kNoiseStep per nanosecond, so that a
// run of readings at equal spacing can step the word instead of building it.
constexpr std::uint64_t kNoiseStep = 0x9E3779B97F4A7C15ull;

inline std::uint64_t NoiseWord(std::uint64_t seed, SimNs t, unsigned channel) {
    return seed + kNoiseStep * static_cast<std::uint64_t>(t) +
           0xD1B54A32D192ED03ull * (channel + 1);
}

inline double NoiseOf(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return double(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

inline double NoiseAt(std::uint64_t seed, SimNs t, unsigned channel) {
    return NoiseOf(NoiseWord(seed, t, channel));
}

} // namespace qm70::sim
