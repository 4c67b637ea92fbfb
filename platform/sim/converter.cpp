#include "platform/sim/converter.h"

#include <algorithm>
#include <cmath>

namespace qm70::sim {
namespace {

enum InputMode : unsigned { kNormal = 0, kReverse = 1, kReference = 2, kGround = 3 };

InputMode ModeOf(std::uint16_t entry) {
    return InputMode((entry >> 11) & 3);
}

} // namespace

Converter::Converter(const InputSetup& setup)
    : setup_(setup), channel_mask_(setup.single_ended ? 15 : 7),
      volts_per_code_(setup.range == 2   ? 2.5 / 32767
                      : setup.range == 3 ? 5.0 / 65535
                                         : 5.0 / 32767),
      unsigned_codes_(setup.range == 3) {}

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
    double x = volts / volts_per_code_;
    if (unsigned_codes_)
        return static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0, 65535.0)));
    long code = std::lround(std::clamp(x, -32768.0, 32767.0));
    return static_cast<std::uint16_t>(code & 0xFFFF);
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
