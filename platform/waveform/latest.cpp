#include "platform/waveform/latest.h"

namespace qm70::waveform {

void Latest::Publish() {
    buffers_[back_].number = count_.load(std::memory_order_relaxed) + 1;
    // Release: the reader that takes this index sees the words written into it.
    unsigned old = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    back_ = old & ~kFresh;
    count_.fetch_add(1, std::memory_order_release);
}

const Acquisition* Latest::Take() {
    if (middle_.load(std::memory_order_acquire) & kFresh) {
        unsigned old = middle_.exchange(front_, std::memory_order_acq_rel);
        front_ = old & ~kFresh;
        taken_any_ = true;
    }
    return taken_any_ ? &buffers_[front_] : nullptr;
}

} // namespace qm70::waveform
