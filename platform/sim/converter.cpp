#include "platform/sim/converter.h"

#include "platform/sim/lanes.h"
#include "platform/trace/trace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace qm70::sim {
namespace {

// 1.5 x 2^52: added to and taken from a number of magnitude below 2^51, it
// leaves the nearest whole number.
constexpr double kRoundingShift = 6755399441055744.0;

} // namespace

Converter::Converter(const InputSetup& setup)
    : setup_(setup), channel_mask_(setup.single_ended ? 15 : 7),
      volts_per_code_(setup.range == 2   ? 2.5 / 32767
                      : setup.range == 3 ? 5.0 / 65535
                                         : 5.0 / 32767),
      lowest_code_(setup.range == 3 ? 0.0 : -32768.0),
      highest_code_(setup.range == 3 ? 65535.0 : 32767.0), codes_per_volt_(1.0 / volts_per_code_),
      noise_(setup.noise), seed_(setup.seed), sine_(SineTable::Get()) {
    for (unsigned ch = 0; ch < kChannels; ++ch) {
        const Signal& s = setup_.signals[ch];
        // The table's error, scaled by the amplitude, a few roundings of the
        // sum that may fall differently once one term has moved, and the
        // product with the reciprocal against the quotient.
        double size = std::fabs(s.offset) + std::fabs(s.amplitude) + std::fabs(setup_.noise);
        double table = s.wave == Wave::kSine ? std::fabs(s.amplitude) * kTableSineError : 0.0;
        Fast& f = fast_[ch];
        f.wave = s.wave;
        f.hz = s.hz;
        f.offset = s.offset;
        f.amplitude = s.amplitude;
        f.rounding_margin = 8 * DBL_EPSILON * size / volts_per_code_;
        f.margin = f.rounding_margin + table / volts_per_code_;
        // Rounded down: a reading nearer a whole code than this is more than
        // the margin away from every half code.
        f.far_from_half = std::nextafter(0.5 - f.margin, 0.0);
        // Set to the direct evaluation: every channel as a recording's, which
        // has no fast evaluation, so every reading, batch or single, is
        // converted directly.
        if (setup_.lanes == LaneCode::kDirect) f.wave = Wave::kFile;
    }
    fixed_codes_[0] = Quantize(kReferenceVolts);
    fixed_codes_[1] = Quantize(0.0);
}

std::uint16_t Converter::ConvertDirectly(std::uint16_t entry, SimNs t) const {
    return Quantize(InputVolts(entry, t));
}

// Convert's arithmetic, operation for operation, so the codes are its codes:
// `volts` is its reading before the noise, `scale` its codes per volt with
// the input mode's sign (a negated product is the product of the negation).
// The noise word steps instead of being built: the same word.
template <bool kNoisy, class Volts>
void Converter::Column(std::uint16_t entry, double far_from_half, double scale, SimNs t, SimNs dt,
                       std::size_t count, std::uint16_t* out, std::size_t stride,
                       Volts volts) const {
    // In locals: the rare direct conversion is a call, after which members
    // would have to be read again.
    std::uint64_t word = NoiseWord(seed_, t, Channel(entry));
    const std::uint64_t word_step = kNoiseStep * static_cast<std::uint64_t>(dt);
    const double noise = noise_, lowest = lowest_code_, highest = highest_code_;
    for (std::size_t i = 0; i < count; ++i, t += dt, word += word_step) {
        double v = volts(t);
        if constexpr (kNoisy) v += noise * NoiseOf(word);
        double x = v * scale;
        // The nearest whole number (ties to even: none reach the store), by
        // the sum's own rounding; |x| < 2^51 by the settings' bounds. The
        // difference is exact.
        double whole = (x + kRoundingShift) - kRoundingShift;
        if (!(std::fabs(x - whole) < far_from_half)) [[unlikely]] {
            out[i * stride] = ConvertDirectly(entry, t);
            continue;
        }
        out[i * stride] = static_cast<std::uint16_t>(
            static_cast<long>(std::clamp(whole, lowest, highest)) & 0xFFFF);
    }
}

// A sine column by rotation: each reading's (sin, cos) is the one before it
// turned by the step's angle (in the lanes: a lane's first by
// single steps from the anchor, then four steps' angle at a time), from an
// anchor the direct path computes. Against the direct reading
// sin(2 pi PhaseAt(hz, t)), in units of the amplitude, a value k turns past
// its anchor at t_a is off by at most:
//  - the phases' rounding: PhaseAt's product hz * (t * 1e-9) takes four
//    roundings, a relative error below kPhaseRounding, so a phase is off by
//    at most kPhaseRounding * C cycles, C = hz * t * 1e-9. The anchor's phase
//    (C_a), the turns' phases (each turn's error in proportion to its angle,
//    whose sum is at most C) and the direct reading's own (C_k) add up to
//    3 * kPhaseRounding * C_end, times 2 pi for the sine's slope of at most 1;
//  - the anchor's and the direct reading's library sine of a rounded 2 pi
//    phase: 1e-15 each, taken as kSineFixedError for both with room;
//  - per turn: its angle's rounding (1e-15 rad), the library's sin and cos
//    of it (an ulp each) and the rotation's two products and sum per
//    component (3 ulps, 4.7e-16 for the pair): kRotationStepError. The
//    turned vector grows by at most (1 + 2e-15) per turn, which over
//    kAnchorTurns stays far inside the constants' rounding up.
// The margin adds to this the roundings of the sum and the product with the
// reciprocal that every fast reading has. Far into a run the phases'
// rounding takes over; where the margin would send more than a few readings
// in a hundred to the direct path, the table's sine, whose phase is the
// direct path's own, is the cheaper way.
namespace {
constexpr double kPhaseRounding = 4.45e-16;
constexpr double kSineFixedError = 1e-14;
constexpr double kRotationStepError = 2e-15;
constexpr std::size_t kAnchorReadings = 4096; // re-anchored this often
constexpr double kAnchorTurns = kAnchorReadings / 4 + 3;
constexpr double kRotationMarginLimit = 0.01; // codes
constexpr SimNs kExactDoubleTimes = SimNs(1) << 53;

struct DirectEntry {
    const Converter* converter;
    std::uint16_t entry;
};
} // namespace

std::uint16_t Converter::Direct(const void* entry, SimNs t) {
    auto* e = static_cast<const DirectEntry*>(entry);
    return e->converter->ConvertDirectly(e->entry, t);
}

void Converter::ChooseLanes() const {
    Lanes lanes = sim::ChooseLanes(setup_.lanes);
    trace::Aside(lanes.event.c_str());
    lanes_ = lanes.convert;
}

void Converter::ConvertColumnWith(LaneFunction lanes, std::uint16_t entry, SimNs t, SimNs dt,
                                  std::size_t count, std::uint16_t* out, std::size_t stride) const {
    if (count == 0) return;
    InputMode mode = ModeOf(entry);
    if (mode >= kReference) {
        for (std::size_t i = 0; i < count; ++i)
            out[i * stride] = fixed_codes_[mode - kReference];
        return;
    }
    const Fast& f = fast_[Channel(entry)];
    const DirectEntry direct{this, entry};
    ColumnRun run;
    run.t = t;
    run.dt = dt;
    run.count = count;
    run.out = out;
    run.stride = stride;
    run.noise = noise_;
    run.noise_word = NoiseWord(seed_, t, Channel(entry));
    run.noise_step = kNoiseStep * static_cast<std::uint64_t>(dt);
    // A negated product is the product of the negation.
    run.scale = mode == kReverse ? -codes_per_volt_ : codes_per_volt_;
    run.lowest = lowest_code_;
    run.highest = highest_code_;
    run.far_from_half = f.far_from_half;
    run.direct = &Direct;
    run.context = &direct;
    const SimNs end = t + SimNs(count - 1) * dt;
    switch (f.wave) {
    case Wave::kDc:
        run.shape = ColumnRun::Shape::kLevel;
        run.offset = f.offset;
        lanes(run);
        return;
    case Wave::kSquare:
        if (end >= kExactDoubleTimes) break;
        run.shape = ColumnRun::Shape::kSquare;
        run.hz = f.hz;
        run.high = f.offset + f.amplitude;
        run.low = f.offset - f.amplitude;
        lanes(run);
        return;
    case Wave::kSine: {
        const double cycles_end = f.hz * (double(end) * 1e-9) * (1 + 1e-9);
        const double error = 6 * std::numbers::pi * kPhaseRounding * cycles_end + kSineFixedError +
                             kAnchorTurns * kRotationStepError;
        const double margin = f.rounding_margin + std::fabs(f.amplitude) * error / volts_per_code_;
        if (!(margin <= kRotationMarginLimit)) break;
        run.shape = ColumnRun::Shape::kRotation;
        run.offset = f.offset;
        run.amplitude = f.amplitude;
        // Below 0.5 - margin however the difference rounds: 1e-15 is many
        // of its ulps.
        run.far_from_half = 0.5 - (margin + 1e-15);
        Turns& turns = turns_[Channel(entry)];
        if (turns.dt != dt) {
            const double angle = 2.0 * std::numbers::pi * PhaseAt(f.hz, dt);
            const double angle4 = 2.0 * std::numbers::pi * PhaseAt(f.hz, 4 * dt);
            turns = {dt, std::cos(angle), std::sin(angle), std::cos(angle4), std::sin(angle4)};
        }
        run.turn_cos = turns.cos;
        run.turn_sin = turns.sin;
        run.turn4_cos = turns.cos4;
        run.turn4_sin = turns.sin4;
        for (std::size_t done = 0; done < count; done += kAnchorReadings) {
            run.t = t + SimNs(done) * dt;
            run.count = std::min(kAnchorReadings, count - done);
            run.out = out + done * stride;
            run.noise_word = NoiseWord(seed_, run.t, Channel(entry));
            const double phase = 2.0 * std::numbers::pi * PhaseAt(f.hz, run.t);
            run.sin = std::sin(phase);
            run.cos = std::cos(phase);
            lanes(run);
        }
        return;
    }
    default:
        for (std::size_t i = 0; i < count; ++i)
            out[i * stride] = ConvertDirectly(entry, t + SimNs(i) * dt);
        return;
    }
    // Far into a run: a phase per reading, the direct path's own.
    auto column = [&](auto volts) {
        if (noise_ != 0.0)
            Column<true>(entry, f.far_from_half, run.scale, t, dt, count, out, stride, volts);
        else
            Column<false>(entry, f.far_from_half, run.scale, t, dt, count, out, stride, volts);
    };
    if (f.wave == Wave::kSine)
        column([hz = f.hz, offset = f.offset, amplitude = f.amplitude, &sine = sine_](SimNs at) {
            return offset + amplitude * sine.Sin2Pi(PhaseAt(hz, at));
        });
    else
        column([hz = f.hz, high = f.offset + f.amplitude, low = f.offset - f.amplitude](SimNs at) {
            return PhaseAt(hz, at) < 0.5 ? high : low;
        });
}

double Converter::InputVolts(std::uint16_t entry, SimNs t) const {
    InputMode mode = ModeOf(entry);
    if (mode == kReference) return kReferenceVolts;
    if (mode == kGround) return 0.0;
    unsigned channel = Channel(entry);
    double v = setup_.signals[channel].At(t);
    if (setup_.noise != 0.0) v += setup_.noise * NoiseAt(setup_.seed, t, channel);
    return mode == kReverse ? -v : v;
}

std::uint16_t Converter::Quantize(double volts) const {
    return CodeOf(volts / volts_per_code_);
}

const Signal& Converter::SignalOf(std::uint16_t entry) const {
    return setup_.signals[Channel(entry)];
}

double Converter::SignOf(std::uint16_t entry) const {
    switch (ModeOf(entry)) {
    case kNormal:
        return 1.0;
    case kReverse:
        return -1.0;
    default:
        return 0.0;
    }
}

} // namespace qm70::sim
