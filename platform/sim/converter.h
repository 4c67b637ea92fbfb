// The board's input stage and A/D converter: which voltage a scan entry sees
// at a moment, and the code it turns into under the range jumpers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sim/column.h"
#include "platform/sim/signal.h"
#include "platform/sim/sine_table.h"

namespace qm70::sim {

constexpr unsigned kChannels = 16;

// The internal reference that input mode Reference connects (volts).
constexpr double kReferenceVolts = 2.0;

struct InputSetup {
    std::uint16_t range = 1;  // W4/W5 jumpers, read back from register 0x2D
    bool single_ended = true; // input configuration jumper, register 0x31
    std::array<Signal, kChannels> signals{};
    double noise = 0.0; // volts: every Normal/Reverse reading gets +-noise, spread evenly
    std::uint64_t seed = 1;
    std::vector<std::shared_ptr<const Recording>> recordings; // the file signals' own
    // The code for the pacer's batches, set by hand (lanes.h); none: the
    // best the processor runs. kDirect: every conversion, batch or single,
    // by the direct evaluation.
    std::optional<LaneCode> lanes;
};

class Converter {
  public:
    explicit Converter(const InputSetup& setup);

    // Volts at the converter's input for `entry` at time `t`:
    //   Normal    (mode 0x00): the channel's signal plus noise;
    //   Reverse   (mode 0x08): the same input with its leads swapped, so negated;
    //   Reference (mode 0x10): kReferenceVolts, no noise;
    //   Ground    (mode 0x18): 0 V, no noise.
    // The multiplexer decodes 4 channel bits with single-ended inputs and 3 with
    // differential ones (8 pairs), so higher channel numbers fold onto those.
    double InputVolts(std::uint16_t entry, SimNs t) const;

    // The code nearest to volts / VoltsPerCode of the jumpered range (ties away
    // from zero), clamped to -32768..32767 as a two's-complement word, or to
    // 0..65535 for range 3. A range code outside 1..3 converts like range 1.
    std::uint16_t Quantize(double volts) const;

    // Quantize(InputVolts(entry, t)), code for code, but fast: a sine from a
    // table, a product for the quotient; where either could move the reading
    // to another code, directly.
    std::uint16_t Convert(std::uint16_t entry, SimNs t) const {
        InputMode mode = ModeOf(entry);
        if (mode >= kReference) return fixed_codes_[mode - kReference];
        unsigned channel = Channel(entry);
        const Fast& f = fast_[channel];
        double v;
        switch (f.wave) {
        case Wave::kDc:
            v = f.offset;
            break;
        case Wave::kSine:
            v = f.offset + f.amplitude * sine_.Sin2Pi(PhaseAt(f.hz, t));
            break;
        case Wave::kSquare:
            v = PhaseAt(f.hz, t) < 0.5 ? f.offset + f.amplitude : f.offset - f.amplitude;
            break;
        default:
            return ConvertDirectly(entry, t);
        }
        v += noise_ * NoiseAt(seed_, t, channel);
        double x = (mode == kReverse ? -v : v) * codes_per_volt_;
        double rest = x - double(static_cast<long>(x));
        if (std::fabs(std::fabs(rest) - 0.5) <= f.margin) [[unlikely]]
            return ConvertDirectly(entry, t);
        return CodeOf(x);
    }

    // Convert(entry, t + i * dt) for i < count, stored at out[i * stride]:
    // the pacer's conversions of one scan entry in a batch, with the choices
    // Convert makes per word taken once. The first call chooses the code for
    // the lanes (lanes.h) and traces which and why.
    void ConvertColumn(std::uint16_t entry, SimNs t, SimNs dt, std::size_t count,
                       std::uint16_t* out, std::size_t stride) const {
        if (!lanes_) [[unlikely]]
            ChooseLanes();
        ConvertColumnWith(lanes_, entry, t, dt, count, out, stride);
    }
    // The same with `lanes` for the lanes' runs (the lane check's way in).
    void ConvertColumnWith(LaneFunction lanes, std::uint16_t entry, SimNs t, SimNs dt,
                           std::size_t count, std::uint16_t* out, std::size_t stride) const;

    // The source the trigger watches for `entry`: its channel's noiseless signal
    // and the sign its input mode gives it (0 for the fixed inputs).
    const Signal& SignalOf(std::uint16_t entry) const;
    double SignOf(std::uint16_t entry) const;

  private:
    // Scan entry bits 11-12, all of the input mode (bits 8-14) that the
    // converter decodes.
    enum InputMode : unsigned { kNormal = 0, kReverse = 1, kReference = 2, kGround = 3 };
    static InputMode ModeOf(std::uint16_t entry) { return InputMode((entry >> 11) & 3); }

    unsigned Channel(std::uint16_t entry) const { return entry & channel_mask_; }
    void ChooseLanes() const;
    std::uint16_t ConvertDirectly(std::uint16_t entry, SimNs t) const;

    static std::uint16_t Direct(const void* entry, SimNs t); // for the lanes
    template <bool kNoisy, class Volts>
    void Column(std::uint16_t entry, double far_from_half, double scale, SimNs t, SimNs dt,
                std::size_t count, std::uint16_t* out, std::size_t stride, Volts volts) const;

    // Quantize after the division. Readings stay far inside 2^52 codes: the
    // settings bound every voltage. std::lround without the library call or
    // a branch.
    std::uint16_t CodeOf(double x) const {
        x = std::clamp(x, lowest_code_, highest_code_);
        auto whole = static_cast<long>(x);
        double rest = x - double(whole); // exact
        long code = whole + long(rest >= 0.5) - long(rest <= -0.5);
        return static_cast<std::uint16_t>(code & 0xFFFF);
    }

    InputSetup setup_;
    unsigned channel_mask_;
    double volts_per_code_;
    double lowest_code_, highest_code_; // as numbers: 0..65535 or -32768..32767
    double codes_per_volt_;
    double noise_;
    std::uint64_t seed_;
    const SineTable& sine_;
    // Per channel, what Convert needs of its signal, side by side, and how
    // far, in codes, the fast evaluation may move a reading.
    struct Fast {
        Wave wave = Wave::kDc;
        double hz = 0, offset = 0, amplitude = 0;
        double margin = 0;
        double rounding_margin = 0; // the part every fast evaluation has
        double far_from_half = 0.5;
    };
    std::array<Fast, kChannels> fast_{};
    std::array<std::uint16_t, 2> fixed_codes_{}; // Reference, Ground
    // Per channel, the rotation of a sine column's last spacing: a pacer
    // keeps its spacing from batch to batch.
    struct Turns {
        SimNs dt = -1;
        double cos = 1, sin = 0, cos4 = 1, sin4 = 0;
    };
    mutable std::array<Turns, kChannels> turns_{};
    mutable LaneFunction lanes_ = nullptr; // chosen before the first batch
};

} // namespace qm70::sim
