// The board's input stage and A/D converter: which voltage a scan entry sees
// at a moment, and the code it turns into under the range jumpers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sim/signal.h"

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
};

// Scan entry fields: channel in bits 0-7, input mode in bits 8-14 (of which the
// converter decodes bits 11-12), last-entry flag in bit 15.
constexpr std::uint16_t kEntryLast = 0x8000;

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

    std::uint16_t Convert(std::uint16_t entry, SimNs t) const {
        return Quantize(InputVolts(entry, t));
    }

    // The source the trigger watches for `entry`: its channel's noiseless signal
    // and the sign its input mode gives it (0 for the fixed inputs).
    const Signal& SignalOf(std::uint16_t entry) const;
    double SignOf(std::uint16_t entry) const;

  private:
    unsigned Channel(std::uint16_t entry) const { return entry & channel_mask_; }

    InputSetup setup_;
    unsigned channel_mask_;
    double volts_per_code_;
    bool unsigned_codes_;
};

} // namespace qm70::sim
