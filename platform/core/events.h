// Instruction boundaries of the simulated CPU.
//
// The main flow of a program touches machine state (ports, controllers, the
// trace) inside an Instruction. Asynchronous events — a hardware interrupt, a
// terminating signal, Ctrl-Break — are posted from any thread or from a signal
// handler and take effect on the main flow between instructions, never in the
// middle of one, as on a real processor. A program spinning on a byte in memory
// is between instructions all the time, so an event reaches it at once.
#pragma once

namespace qm70::core {

enum class Event : unsigned { kInterrupt = 0, kTerminate = 1, kBreak = 2, kCount = 3 };

// Marks the current thread's code as one indivisible step. Nests.
class Instruction {
  public:
    Instruction() noexcept;
    ~Instruction();
    Instruction(const Instruction&) = delete;
    Instruction& operator=(const Instruction&) = delete;
};

// Records the main flow's thread. Call once at start-up, before any Post.
void InitMainFlow();

// What an event does when it is taken (on the main flow, between instructions).
void SetEventHandler(Event event, void (*handler)());

// Async-signal-safe, callable from any thread: the event is taken on the main
// flow at its next instruction boundary (at once, if it is between instructions).
void Post(Event event);

} // namespace qm70::core
