#include "platform/sim/column.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qm70::sim {
namespace {

constexpr std::size_t kLanes = 4;
using Doubles = double __attribute__((vector_size(kLanes * sizeof(double))));
using Words = std::uint64_t __attribute__((vector_size(kLanes * sizeof(std::uint64_t))));

// 1.5 x 2^52: added to and taken from a number of magnitude below 2^51, it
// leaves the nearest whole number; the sum's low mantissa bits are that
// number in two's complement.
constexpr double kRoundingShift = 6755399441055744.0;
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr std::uint64_t kOneBits = 0x3FF0000000000000;          // 1.0
constexpr std::uint64_t kTwoToMinus52Bits = 0x3CB0000000000000; // 2^-52
constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFF;

// No function here takes or gives a vector by value: where the machine has
// no 256-bit registers that would be a different calling convention, and
// everything is inlined anyway.
#define QM70_BITS(type, value) __builtin_bit_cast(type, value)

// NoiseOf, lane by lane, bit for bit. double(x >> 11) * 2^-52 - 1 without
// a conversion of 64-bit integers: f = 1 + (x >> 12) * 2^-52 is a bit
// pattern, 2f - 3 is exact (Sterbenz), and adding bit 11's 2^-52 rounds
// the same exact value once, as the conversion's product and difference do.
[[gnu::always_inline]] inline void AddNoise(double noise, const Words& word, Doubles& v) {
    Words x = word;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    Doubles f = QM70_BITS(Doubles, (x >> 12) | kOneBits);
    Doubles last = QM70_BITS(Doubles, -((x >> 11) & 1) & kTwoToMinus52Bits);
    v += noise * ((f + f - 3.0) + last);
}

template <bool kNoisy, class Volts>
[[gnu::always_inline]] inline void Convert(const ColumnRun& r, Volts&& volts) {
    // In locals: the rare direct conversion is a call, after which the run's
    // fields would have to be read again.
    const std::size_t count = r.count, stride = r.stride;
    std::uint16_t* const out = r.out;
    const double noise = r.noise, scale = r.scale;
    const std::uint64_t w = r.noise_word, s = r.noise_step;
    Words word = {w, w + s, w + 2 * s, w + 3 * s};
    const std::uint64_t word_step = kLanes * s;
    const Doubles lowest = r.lowest + Doubles{}, highest = r.highest + Doubles{};
    const Doubles far_from_half = r.far_from_half + Doubles{};
    for (std::size_t i = 0; i < count; i += kLanes, word += word_step) {
        Doubles v;
        volts(v);
        if constexpr (kNoisy) AddNoise(noise, word, v);
        Doubles x = v * scale;
        // Clamped before the rounding, as the direct evaluation does; a
        // reading past an end rounds to it from any side.
        x = x < lowest ? lowest : x;
        x = x > highest ? highest : x;
        Doubles shifted = x + kRoundingShift;
        Doubles rest = x - (shifted - kRoundingShift);
        Words far = QM70_BITS(Words, QM70_BITS(Doubles, QM70_BITS(Words, rest) & kMagnitudeBits) <
                                         far_from_half);
        // All four far from a half code, in one lane, without a trip
        // through memory.
        Words all = far & __builtin_shufflevector(far, far, 2, 3, 0, 1);
        all &= __builtin_shufflevector(all, all, 1, 0, 3, 2);
        // Each lane's code is the low 16 bits of its sum: the four of them
        // side by side in one word.
        using Halves = std::uint16_t __attribute__((vector_size(kLanes * sizeof(double))));
        using Codes = std::uint16_t __attribute__((vector_size(kLanes * sizeof(std::uint16_t))));
        Codes codes = __builtin_shufflevector(QM70_BITS(Halves, shifted),
                                              QM70_BITS(Halves, shifted), 0, 4, 8, 12);
        auto four = QM70_BITS(std::uint64_t, codes);
        std::uint16_t* at = out + i * stride;
        if (count - i >= kLanes) [[likely]] {
            at[0] = std::uint16_t(four);
            at[stride] = std::uint16_t(four >> 16);
            at[2 * stride] = std::uint16_t(four >> 32);
            at[3 * stride] = std::uint16_t(four >> 48);
            if (all[0] != 0) [[likely]]
                continue;
        } else {
            for (std::size_t j = 0; j < count - i; ++j)
                at[j * stride] = std::uint16_t(four >> (16 * j));
        }
        for (std::size_t j = 0; j < std::min(kLanes, count - i); ++j)
            if (!far[j]) at[j * stride] = r.direct(r.context, r.t + SimNs(i + j) * r.dt);
    }
}

template <bool kNoisy> [[gnu::always_inline]] inline void ConvertShape(const ColumnRun& r) {
    switch (r.shape) {
    case ColumnRun::Shape::kLevel:
        Convert<kNoisy>(r, [level = r.offset + Doubles{}](Doubles& v) { v = level; });
        break;
    case ColumnRun::Shape::kRotation: {
        // Lane j starts j readings on, by single turns.
        Doubles s, c;
        double lane_sin = r.sin, lane_cos = r.cos;
        for (std::size_t j = 0; j < kLanes; ++j) {
            s[j] = lane_sin;
            c[j] = lane_cos;
            double next_sin = lane_sin * r.turn_cos + lane_cos * r.turn_sin;
            lane_cos = lane_cos * r.turn_cos - lane_sin * r.turn_sin;
            lane_sin = next_sin;
        }
        Convert<kNoisy>(r, [s, c, turn_cos = r.turn4_cos, turn_sin = r.turn4_sin, offset = r.offset,
                            amplitude = r.amplitude](Doubles& v) mutable {
            v = offset + amplitude * s;
            Doubles next_s = s * turn_cos + c * turn_sin;
            c = c * turn_cos - s * turn_sin;
            s = next_s;
        });
        break;
    }
    case ColumnRun::Shape::kSquare: {
        // Times below 2^53 are exact as doubles, and so are their sums.
        Doubles t = {double(r.t), double(r.t + r.dt), double(r.t + 2 * r.dt),
                     double(r.t + 3 * r.dt)};
        Convert<kNoisy>(r, [t, t_step = double(kLanes * r.dt), hz = r.hz, high = r.high + Doubles{},
                            low = r.low + Doubles{}](Doubles& v) mutable {
            // PhaseAt: the floor by the sum's rounding, which is exact below 2^52.
            Doubles cycles = hz * (t * 1e-9);
            Doubles nearest = (cycles + kTwoTo52) - kTwoTo52;
            Doubles floor = nearest > cycles ? nearest - 1.0 : nearest;
            Doubles phase = cycles < kTwoTo52 ? cycles - floor : Doubles{};
            t += t_step;
            v = phase < 0.5 ? high : low;
        });
        break;
    }
    }
}

#undef QM70_BITS

// Four lanes of 64 bits: two halves of each operation where the machine has
// only 128-bit vectors, one operation where it has 256-bit ones. Neither
// fuses a multiply with an add: the products round as the direct
// evaluation's do.
[[gnu::always_inline]] inline void ConvertAnyLanes(const ColumnRun& run) {
    if (run.noise != 0.0)
        ConvertShape<true>(run);
    else
        ConvertShape<false>(run);
}

void ConvertSse2(const ColumnRun& run) {
    ConvertAnyLanes(run);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void ConvertAvx2(const ColumnRun& run) {
    ConvertAnyLanes(run);
}
// The same 256-bit lanes; what AVX-512 adds is the 64-bit multiply, which
// the noise word's mixing needs twice per reading (AVX2 builds each from
// three 32-bit ones).
[[gnu::target("avx512f,avx512dq,avx512vl")]] void ConvertAvx512(const ColumnRun& run) {
    ConvertAnyLanes(run);
}
#endif

// No lanes: what the lanes give, reading by reading, from the direct evaluation.
void ConvertDirect(const ColumnRun& run) {
    for (std::size_t i = 0; i < run.count; ++i)
        run.out[i * run.stride] = run.direct(run.context, run.t + SimNs(i) * run.dt);
}

} // namespace

namespace {
// Per code, in the enumeration's order: its name, and what the processor
// needs for it.
constexpr struct {
    const char* name;
    const char* needs;
} kFacts[] = {{"direct", "nothing"},
              {"sse2", "nothing"},
              {"avx2", "avx2"},
              {"avx512", "avx512f, avx512dq and avx512vl"}};
static_assert(std::size(kFacts) == std::size(kLaneCodes));
} // namespace

const char* LaneName(LaneCode code) {
    return kFacts[std::size_t(code)].name;
}

const char* LaneNeeds(LaneCode code) {
    return kFacts[std::size_t(code)].needs;
}

bool MachineRuns(LaneCode code) {
    switch (code) {
    case LaneCode::kDirect:
    case LaneCode::kSse2:
        return true;
#if defined(__x86_64__)
    case LaneCode::kAvx2:
        return __builtin_cpu_supports("avx2");
    case LaneCode::kAvx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
#endif
    default:
        return false;
    }
}

LaneCode BestLaneCode() {
    LaneCode best = LaneCode::kSse2;
    for (LaneCode code : {LaneCode::kAvx2, LaneCode::kAvx512})
        if (MachineRuns(code)) best = code;
    return best;
}

LaneFunction LaneCodeFunction(LaneCode code) {
    switch (code) {
    case LaneCode::kDirect:
        return ConvertDirect;
#if defined(__x86_64__)
    case LaneCode::kAvx2:
        return ConvertAvx2;
    case LaneCode::kAvx512:
        return ConvertAvx512;
#endif
    default:
        return ConvertSse2;
    }
}

} // namespace qm70::sim
