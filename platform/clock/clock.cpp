#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qm70 {
namespace {

std::int64_t RealNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Below this much real time a wait spins: a sleep costs more than it saves,
// and would end a timer's slack late. A longer wait sleeps all of it and may
// end that much late: a few tens of microseconds on a wait of milliseconds,
// where spinning out the end would cost a share of a core (a delay waits in
// slices of a few milliseconds, each would end in a spin).
constexpr std::int64_t kSpinBelowNs = 200'000;

} // namespace

RealClock::RealClock(double speed) : speed_(speed > 0 ? speed : 1.0), start_real_ns_(RealNs()) {}

SimNs RealClock::Now() {
    return static_cast<SimNs>(double(RealNs() - start_real_ns_) * speed_);
}

void RealClock::WaitUntil(SimNs t) {
    for (;;) {
        SimNs now = Now();
        if (now >= t) return;
        auto real_left = static_cast<std::int64_t>(double(t - now) / speed_);
        if (real_left > kSpinBelowNs)
            std::this_thread::sleep_for(std::chrono::nanoseconds(real_left));
    }
}

void SteppedClock::WaitUntil(SimNs t) {
    std::atomic_ref<std::int64_t> now(now_);
    SimNs cur = now.load();
    while (cur < t && !now.compare_exchange_weak(cur, t)) {
    }
}

namespace {
RealClock& DefaultClock() {
    static RealClock clock(1.0);
    return clock;
}
std::atomic<Clock*> g_clock{nullptr};
} // namespace

Clock& MachineClock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : DefaultClock();
}

void SetMachineClock(Clock* clock) {
    g_clock.store(clock, std::memory_order_release);
}

} // namespace qm70
