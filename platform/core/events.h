// Instruction boundaries of the simulated CPU.
//
// The main flow of a program touches machine state (ports, controllers, the
// trace) inside an Instruction. Asynchronous events — a hardware interrupt, a
// terminating signal, Ctrl-Break — are posted from any thread or from a signal
// handler and take effect on the main flow between instructions, never in the
// middle of one, as on a real processor. A program spinning on a byte in memory
// is between instructions all the time, so an event reaches it at once.
#pragma once

#include <atomic>

namespace qm70::core {

// kInterrupt: a hardware interrupt request. kTerminate, kBreak: the program is
// to end (a terminating signal, Ctrl-Break). kStop, kContinue: job control (the
// terminal is given back before the program stops, and taken again after).
// kFailure: a platform piece cannot carry on (a write that failed). kClose:
// the user closed the program's window.
enum class Event : unsigned {
    kInterrupt = 0,
    kTerminate = 1,
    kBreak = 2,
    kStop = 3,
    kContinue = 4,
    kFailure = 5,
    kClose = 6,
    kCount = 7
};

namespace detail {
// Every port access is a step, so a step with nothing pending must cost only
// its counter: the boundary's work is out of line and runs only when an event
// waits.
extern constinit thread_local int t_depth; // open Instructions on this thread
extern std::atomic<unsigned> g_pending;    // posted events, one bit each
void TakeAtBoundary();
} // namespace detail

// Marks the current thread's code as one indivisible step. Nests.
//
// Steps nest strictly, so the end of a step puts back the depth its start
// found rather than counting down: the depth is then read once per step, not
// twice, and back-to-back steps (a burst of port reads) do not wait on each
// other's stores to it.
class Instruction {
  public:
    [[gnu::always_inline]] Instruction() noexcept : outer_(detail::t_depth) {
        detail::t_depth = outer_ + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    [[gnu::always_inline]] ~Instruction() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        detail::t_depth = outer_;
        if (outer_ == 0 && detail::g_pending.load(std::memory_order_relaxed))
            detail::TakeAtBoundary();
    }
    Instruction(const Instruction&) = delete;
    Instruction& operator=(const Instruction&) = delete;

  private:
    int outer_;
};

// Records the main flow's thread. Call once at start-up, before any Post.
void InitMainFlow();

// What an event does when it is taken (on the main flow, between instructions).
void SetEventHandler(Event event, void (*handler)());

// Async-signal-safe, callable from any thread: the event is taken on the main
// flow at its next instruction boundary (at once, if it is between instructions).
void Post(Event event);

// Whether events other than kInterrupt may be taken at once, inside a signal's
// handler, when the main flow is between instructions. On by default: a
// program spinning on a byte in memory still ends at once, and what its end
// restores is safe there. A platform piece whose restore step is not (the
// window) turns it off while it is active; those events then wait for the main
// flow's next instruction boundary, outside any handler.
void SetEndsInHandlers(bool allowed);

// Whether the calling thread is the main flow.
bool OnMainFlow();

// On the main flow: takes every pending event now, inside an instruction or
// not, as a boundary would: for a piece that cannot let its caller go on (a
// display whose connection is lost: Xlib exits the process if its handler
// returns). Elsewhere, or while events are being taken, it does nothing.
void TakeEventsNow();

// Whether an event has been posted and not yet taken.
bool EventPending();

// Sleeps until an event is posted or `real_ns` of real time have passed,
// whichever comes first; returns at once if one is pending. The test and the
// sleep are one step (a futex on the pending events): a Post between them
// still ends the sleep. Called inside an Instruction, so that what wakes the
// sleep is taken when that step ends.
void AwaitEvent(long long real_ns);

} // namespace qm70::core
