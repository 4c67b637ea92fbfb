#include "platform/waveform/latest.h"

#include <chrono>

#include "platform/core/futex.h"

namespace qm70::waveform {

void Latest::Publish() {
    buffers_[back_].number = count_.load(std::memory_order_relaxed) + 1;
    // Release: the reader that takes this index sees the words written into it.
    unsigned old = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    back_ = old & ~kFresh;
    count_.fetch_add(1, std::memory_order_release);
    // Both sides in one order: a waiter that counted itself before this
    // finds the word changed or is woken.
    published_.fetch_add(1);
    if (waiters_.load()) core::FutexWake(published_);
}

bool Latest::AwaitCount(std::uint64_t n, int real_ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(real_ms);
    for (;;) {
        waiters_.fetch_add(1);
        const std::uint32_t word = published_.load();
        const bool reached = count() >= n;
        const auto left = end - Clock::now();
        if (!reached && left > Clock::duration::zero())
            core::FutexWait(published_, word,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
        waiters_.fetch_sub(1);
        if (reached || count() >= n) return true;
        if (Clock::now() >= end) return false;
    }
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
