// When the board's answers will change, as far as the model can tell
// without running: what lets the machine hold a repeated poll (PollHold) and
// the interrupt timer sleep until the line rises (NextLineRise). Each answer
// may be early, never late: a hold that ends early only polls once more.
#include <algorithm>

#include "platform/sim/qm70.h"

namespace qm70::sim {

// The board's numbers are the register map's.
using namespace qm70::regmap;

SimNs Qm70::CommandHold(std::uint16_t command, SimNs t) const {
    if (command & kWriteFlag || s_.busy) return t;
    std::uint16_t reg = command & kRegisterMask;
    // The counter's halves are polled as a pair, low then high. The low half's
    // hold paces such a loop, one sample a turn; holding the high half too
    // (it changes once in 65536 samples) would only delay seeing the end.
    if (reg == kRegCounterHigh) return t;
    int slot = LiveIndex(reg);
    if (slot < 0 || !answers_[slot].valid || answers_[slot].value != RegisterValue(reg)) return t;
    return RegisterChangeTime(reg);
}

SimNs Qm70::ConversionLanding(std::uint64_t k) const {
    SimNs first = kNever;
    if (s_.pacer_on)
        first = s_.next_tick + kConversionNs;
    else if (s_.record == Record::kWaitTrigger && (s_.control & kCtlPacer) &&
             s_.trigger_at != kNever)
        first = s_.trigger_at + kConversionNs;
    bool counted = Counted() || s_.record == Record::kWaitTrigger;
    auto paced = [&](std::uint64_t j) -> SimNs {
        if (first == kNever || j == 0 || (counted && j > s_.counter)) return kNever;
        if (j - 1 > std::uint64_t(kNever - first) / std::uint64_t(period_)) return kNever;
        return first + SimNs(j - 1) * period_;
    };
    if (!s_.converting) return paced(k);
    // One software word merges into the paced ones: at most one place early.
    return k == 1 ? std::min(s_.conversion_lands, paced(1)) : paced(k - 1);
}

SimNs Qm70::StatusChangeTime() const {
    SimNs t = s_.busy ? s_.busy_until : kNever;
    std::size_t count = fifo_.size();
    if (count == 0) t = std::min(t, ConversionLanding(1));
    if (!s_.threshold && !config_.threshold_never && s_.threshold_set > count &&
        s_.threshold_set <= fifo_.capacity())
        t = std::min(t, ConversionLanding(s_.threshold_set - count));
    return t;
}

SimNs Qm70::RegisterChangeTime(std::uint16_t reg) const {
    switch (reg) {
    case kRegFifoCount:
        return fifo_.size() < std::min<std::size_t>(fifo_.capacity(), 0xFFFF) ? ConversionLanding(1)
                                                                              : kNever;
    case kRegCounterLow:
        return s_.counter > 0 ? ConversionLanding(1) : kNever;
    case kRegCounterHigh:
        return s_.counter > 0xFFFF ? ConversionLanding((s_.counter & 0xFFFF) + 1) : kNever;
    default:
        return kNever;
    }
}

SimNs Qm70::NextLineRise() const {
    // A register write in progress may enable the line or move the levels.
    SimNs t = s_.busy && (s_.command & kWriteFlag) ? s_.busy_until : kNever;
    if (s_.line_high || s_.threshold || config_.irq_never || config_.threshold_never ||
        !(s_.irq & kIrqEnable) || !(s_.irq & kIrqDrive))
        return t;
    std::size_t count = fifo_.size();
    if (s_.threshold_set <= count || s_.threshold_set > fifo_.capacity()) return t;
    return std::min(t, ConversionLanding(s_.threshold_set - count));
}

} // namespace qm70::sim
