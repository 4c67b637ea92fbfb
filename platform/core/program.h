// The running program as every platform piece sees it: its name, the way it
// ends, what must be put back when it does, and the step that long waits of
// the machine hand the main flow.
#pragma once

namespace qm70::core {

// The name the program started under ("pollmode", "scope"...); "" before.
const char* ProgramName();
void SetProgramName(const char* name);

// Ends the program with `code`: first the notice (the trace's "exit" line),
// then every step given to AtHalt, newest first, then stdout is flushed. A
// step that itself ends the program ends it at once with its code.
[[noreturn]] void Halt(int code);
void SetHaltNotice(void (*notice)(int code));

// The program's clean-up step (intmode: RemoveHandler). The ends that the
// platform forces (Ctrl-Break, SIGTERM, a board that stops answering) run it
// before they end the program. RunExitProc runs it at most once per run; it
// counts as done only once it has returned.
void SetExitProc(void (*proc)());
void RunExitProc();

// True once the program has begun to end (RunExitProc or Halt was called).
// An end that arrives then (a second Ctrl-Break or signal) leaves the first
// one to finish: it restores everything and ends with the first one's code.
bool Ending();

// The program is to end as the terminating signal `signo` ends it: in order,
// exit code 128 + signo. Said by the signal's handler, or by a piece that
// met what the signal would have said (standard output's reader gone).
// Async-signal-safe; any thread. The end is kTerminate's, posted here.
void EndBySignal(int signo);
// The signal's number of the end asked for last; 0 before any.
int EndingSignal();

// A platform piece that cannot carry on (a write that failed): `message` says
// what failed ("standard output: No space left on device"). The first failure
// is kept and kFailure is posted, so that the program ends on the main flow
// through its error step (runtime). Async-signal-safe; any thread.
void Fail(const char* message);
// The failure kept, or nullptr. Halt says it on stderr once every restore
// step has run (the terminal is back), and a normal exit code (0 or 1)
// becomes 2.
const char* Failure();

// A platform piece that must put something back when the program ends
// (terminal modes, a window, a virtual screen dump). Run by Halt, newest first.
// They must be safe to run from a signal's handler on the main flow.
void AtHalt(void (*restore)());

// Hands the main flow a function to call while it is held in a long wait of
// the machine (a status read the model holds, a millisecond wait), at most
// every few milliseconds: the window uses it to stay responsive.
void SetIdleHook(void (*hook)());
void Idle(); // called by those waits

} // namespace qm70::core
