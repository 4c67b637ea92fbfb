#include "platform/core/events.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

#include "platform/core/futex.h"

namespace qm70::core {

namespace detail {
constinit thread_local int t_depth = 0;
std::atomic<unsigned> g_pending{0};
} // namespace detail

namespace {

using detail::g_pending;
using detail::t_depth;

// The signal that carries an event from another thread to the main flow.
constexpr int kEventSignal = SIGURG;

thread_local bool t_taking = false; // inside TakeEvents on this thread
std::atomic<int> g_sleepers{0};     // threads in AwaitEvent
std::atomic<void (*)()> g_handlers[static_cast<unsigned>(Event::kCount)];
pthread_t g_main;
std::atomic<bool> g_main_set{false};

std::atomic<bool> g_ends_in_handlers{true};
constexpr unsigned kAllEvents = (1u << static_cast<unsigned>(Event::kCount)) - 1;
constexpr unsigned kInterruptOnly = 1u << static_cast<unsigned>(Event::kInterrupt);

// `in_handler`: called from a signal's handler; events that may not be taken
// there stay pending for the next instruction boundary.
void TakeEvents(bool in_handler) {
    if (t_taking) return; // the running loop below picks up what arrives meanwhile
    t_taking = true;
    unsigned allowed = in_handler && !g_ends_in_handlers.load() ? kInterruptOnly : kAllEvents;
    for (;;) {
        unsigned bits = g_pending.fetch_and(~allowed) & allowed;
        if (!bits) break;
        for (unsigned e = 0; e < static_cast<unsigned>(Event::kCount); ++e)
            if (bits & (1u << e))
                if (auto* h = g_handlers[e].load()) h();
    }
    t_taking = false;
}

void WakeSleepers() {
    if (g_sleepers.load() == 0) return;
    FutexWake(g_pending);
}

void OnEventSignal(int) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (t_depth == 0) TakeEvents(true);
}

} // namespace

bool OnMainFlow() {
    return g_main_set.load() && pthread_equal(pthread_self(), g_main);
}

void TakeEventsNow() {
    if (OnMainFlow()) TakeEvents(false);
}

void detail::TakeAtBoundary() {
    if (OnMainFlow()) TakeEvents(false);
}

void InitMainFlow() {
    g_main = pthread_self();
    g_main_set.store(true);
    struct sigaction sa {};
    sa.sa_handler = OnEventSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kEventSignal, &sa, nullptr);
    // A program started with it blocked would never hear another thread.
    sigset_t carrier;
    sigemptyset(&carrier);
    sigaddset(&carrier, kEventSignal);
    pthread_sigmask(SIG_UNBLOCK, &carrier, nullptr);
}

void SetEndsInHandlers(bool allowed) {
    g_ends_in_handlers.store(allowed);
}

void SetEventHandler(Event event, void (*handler)()) {
    g_handlers[static_cast<unsigned>(event)].store(handler);
}

void Post(Event event) {
    g_pending.fetch_or(1u << static_cast<unsigned>(event));
    WakeSleepers();
    if (!g_main_set.load()) return;
    if (OnMainFlow()) {
        // Between instructions the main flow may well be in a signal's handler
        // (the signal that posts this event).
        if (t_depth == 0) TakeEvents(true);
    } else {
        pthread_kill(g_main, kEventSignal);
    }
}

bool EventPending() {
    return g_pending.load() != 0;
}

void AwaitEvent(long long real_ns) {
    if (real_ns <= 0) return;
    // Counted before the test, so that a Post after the test sees a sleeper
    // and wakes it; the futex itself sleeps only while the word is still 0.
    g_sleepers.fetch_add(1);
    if (g_pending.load() == 0) FutexWait(g_pending, 0u, real_ns);
    g_sleepers.fetch_sub(1);
}

} // namespace qm70::core
