// The machine's clock: simulated time in nanoseconds since the program started.
//
// Every timed thing in the platform (conversion times, the pacer, the busy bit,
// millisecond waits, trace time stamps, the programs' wait bounds) reads this one
// clock, so that running the whole machine faster or slower, or stepping it
// deterministically in tests, is a matter of choosing the clock.
#pragma once

#include <atomic>
#include <cstdint>

namespace qm70 {

using SimNs = std::int64_t;

class Clock {
  public:
    virtual ~Clock() = default;
    // Simulated time now, never earlier than an answer before it (the bus tap
    // dates a read by the last one until somebody asks).
    virtual SimNs Now() = 0;
    // Lets simulated time pass until at least `t`. A real-time clock sleeps or
    // spins; a stepped clock simply jumps there.
    virtual void WaitUntil(SimNs t) = 0;
    // One bus cycle of the program's CPU has been spent (a stepped clock
    // advances by it; a real-time clock ignores it, the cycle took real time).
    virtual void BusCycle() {}
};

// Real time multiplied by `speed` (1.0: real time).
class RealClock final : public Clock {
  public:
    explicit RealClock(double speed = 1.0);
    SimNs Now() override;
    void WaitUntil(SimNs t) override;
    double speed() const { return speed_; }

  private:
    double speed_;
    std::int64_t start_real_ns_;
};

// Time that moves only when the machine does something: each bus cycle costs
// `bus_cycle_ns`, waits jump ahead. Deterministic, independent of the host.
class SteppedClock final : public Clock {
  public:
    explicit SteppedClock(SimNs bus_cycle_ns = 1000) : bus_cycle_ns_(bus_cycle_ns) {}
    SimNs Now() override { return std::atomic_ref<std::int64_t>(now_).load(); }
    void WaitUntil(SimNs t) override;
    void BusCycle() override {
        std::atomic_ref<std::int64_t> now(now_);
        if (shared_)
            now.fetch_add(bus_cycle_ns_);
        else
            now.store(now.load(std::memory_order_relaxed) + bus_cycle_ns_,
                      std::memory_order_relaxed);
    }
    void Step(SimNs ns) { WaitUntil(Now() + ns); }
    // From now on another thread may move the clock too (WaitUntil): bus
    // cycles add atomically. Until then they are a plain add, several times
    // cheaper.
    void Share() { shared_ = true; }

  private:
    SimNs bus_cycle_ns_;
    bool shared_ = false;
    std::int64_t now_ = 0; // read and written under the machine lock or by one thread
};

// The clock the platform uses; a RealClock at speed 1 until one is set.
Clock& MachineClock();
void SetMachineClock(Clock* clock); // nullptr: back to the default

} // namespace qm70
