// Threads the platform starts beside the main flow (the interrupt timer, a
// network server): they take no asynchronous signal. A terminating signal,
// Ctrl-C, a stop or a continue is meant for the main flow, whose handlers
// post the event and end or stop the program; on another thread the same
// handler would race the main flow's and could land in the middle of work
// that thread does not own. A signal sent to the process goes to a thread
// that does not block it, so blocking them everywhere else sends every one of
// them to the main flow.
#pragma once

#include <csignal>
#include <thread>
#include <utility>

namespace qm70::core {

// Every signal a process can be sent from outside, or raise on itself (an
// alarm, a broken pipe): all but the faults an instruction raises on the
// thread that runs it (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS),
// which must stay deliverable wherever they happen.
sigset_t AsyncSignals();

// While one is alive the calling thread blocks the asynchronous signals, and
// a thread it starts inherits that mask from its first instruction. Useful
// around a library call that starts threads of its own (SDL, an I/O
// context's pool). Restores the mask it found.
class AsyncSignalsBlocked {
  public:
    AsyncSignalsBlocked();
    ~AsyncSignalsBlocked();
    AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
    AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

// The way the platform starts a thread: std::thread(f, args...) with every
// asynchronous signal blocked in it from the start, so they reach the main
// flow only.
template <class F, class... Args> std::thread StartThread(F&& f, Args&&... args) {
    AsyncSignalsBlocked blocked;
    return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

} // namespace qm70::core
