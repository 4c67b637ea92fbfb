// A lock for state that one thread uses nearly all the time: taking and
// releasing it free costs one atomic exchange and one store, several times
// less than a mutex. A thread that finds it taken spins a little, then
// yields until it is free.
#pragma once

#include <atomic>
#include <sched.h>

namespace qm70::sim {

class SpinLock {
  public:
    void lock() {
        if (!taken_.exchange(true, std::memory_order_acquire)) return;
        Contended();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

  private:
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    void Contended() {
        for (unsigned spins = 0;; ++spins) {
            if (!taken_.load(std::memory_order_relaxed) &&
                !taken_.exchange(true, std::memory_order_acquire))
                return;
            if (spins >= 64)
                sched_yield();
            else
                Pause();
        }
    }

    std::atomic<bool> taken_{false};
};

} // namespace qm70::sim
