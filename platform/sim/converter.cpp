#include "platform/sim/converter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qm70::sim {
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
        f.margin = (table + 8 * DBL_EPSILON * size) / volts_per_code_;
    }
    fixed_codes_[0] = Quantize(kReferenceVolts);
    fixed_codes_[1] = Quantize(0.0);
}

std::uint16_t Converter::ConvertDirectly(std::uint16_t entry, SimNs t) const {
    return Quantize(InputVolts(entry, t));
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
