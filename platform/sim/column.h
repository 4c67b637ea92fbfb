// One scan entry's conversions in a pacer batch, four readings at a time:
// the same operations as the converter's fast evaluation, lane by lane, so
// the same codes, and the same test for readings near a half code, which go
// to the direct evaluation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock/clock.h"

namespace qm70::sim {

struct ColumnRun {
    // The readings before the noise:
    //   kLevel:    offset;
    //   kRotation: offset + amplitude * s, where (s, c) starts at (sin, cos)
    //              and turns by the angle of (turn_cos, turn_sin) per reading;
    //              (turn4_cos, turn4_sin) is the angle of four readings;
    //   kSquare:   high while PhaseAt(hz, t) < 0.5, else low (t below 2^53).
    enum class Shape { kLevel, kRotation, kSquare };
    Shape shape = Shape::kLevel;
    double offset = 0, amplitude = 0;
    double sin = 0, cos = 1, turn_cos = 1, turn_sin = 0, turn4_cos = 1, turn4_sin = 0;
    double hz = 0, high = 0, low = 0;

    SimNs t = 0, dt = 0; // the first reading's time, the spacing
    std::size_t count = 0;
    std::uint16_t* out = nullptr; // reading i goes to out[i * stride]
    std::size_t stride = 1;

    double noise = 0;                             // volts; 0: none added
    std::uint64_t noise_word = 0, noise_step = 0; // the first reading's word, per reading

    double scale = 0;               // codes per volt, with the input mode's sign
    double lowest = 0, highest = 0; // the code range, as numbers
    // A reading whose distance from the nearest whole code is not below
    // this is converted by direct(context, t).
    double far_from_half = 0;
    std::uint16_t (*direct)(const void* context, SimNs t) = nullptr;
    const void* context = nullptr;
};

// The codes for the lanes, each bit for bit the same, in the order each
// falls back to the one before it: the direct evaluation (no lanes: each
// reading by `direct`), SSE2 (two 128-bit halves of each operation, on every
// x86-64), AVX2 (256-bit operations), AVX-512 (the same with its 64-bit
// multiply). Which one converts a run is lanes.h's to say.
enum class LaneCode { kDirect, kSse2, kAvx2, kAvx512 };
constexpr LaneCode kLaneCodes[] = {LaneCode::kDirect, LaneCode::kSse2, LaneCode::kAvx2,
                                   LaneCode::kAvx512};

const char* LaneName(LaneCode code); // "direct", "sse2", "avx2", "avx512"
bool MachineRuns(LaneCode code);
// What the processor lacks for `code` ("avx512f, avx512dq and avx512vl").
const char* LaneNeeds(LaneCode code);
LaneCode BestLaneCode(); // the best code the machine runs

using LaneFunction = void (*)(const ColumnRun& run);
// The code's own function; one the machine does not run must not be called.
LaneFunction LaneCodeFunction(LaneCode code);

} // namespace qm70::sim
