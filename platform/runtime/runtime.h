// What DOS and the language runtime gave a program: its command line, the
// one way to end it, the clean-up step that abnormal ends run, the time of day
// and the millisecond wait.
#pragma once

#include <cstdint>

// The first thing every program's main does. A first argument of exactly
// "--help" or "--version" is answered on stdout with `usage` or the version,
// and the program ends with exit code 0 before any machine setting is read:
// no machine, no trace, no port. Otherwise it sets the machine up from the
// machine settings (QM70_BUS, QM70_SIM, QM70_TRACE, QM70_CONSOLE, QM70_KEYS);
// a bad setting ends the program: a message on stderr, exit code 2. Every
// other argument is the program's own, ParamStr's to give.
void StartProgram(const char* name, const char* usage, int argc, char** argv);
// An owner's program, its own: the same, except that --help writes `usage`
// and --version writes `version` exactly as given (a line end added to either
// that has none), with nothing of the suite's texts (the form above adds the
// suite's paragraph on the QM70_* settings, "Manual: NAME(1)" and the suite's
// version, which are the suite's programs' own). Costs no bus access.
void StartProgram(const char* name, const char* usage, const char* version, int argc,
                  char** argv);
// StartProgram has run (the Turbo C names start the machine themselves
// unless the program did).
bool ProgramStarted();

int ParamCount();
const char* ParamStr(int index); // 1..ParamCount(); "" for any other index

// Ends the program with `code`: the trace gets "exit code", the console and
// the graphics screen are restored as the platform must leave them.
[[noreturn]] void Halt(int code);

// The program's clean-up step (intmode: RemoveHandler). Abnormal ends that the
// platform forces (Ctrl-Break, a terminating signal, a board that stops
// answering) run it before they end the program; a terminating signal ends it
// with exit code 128 + the signal's number.
void SetExitProc(void (*proc)());
// Runs the clean-up step now, at most once per run; later calls do nothing.
void RunExitProc();

// The program's way to end on an error (fifomode, intmode: FatalError, which
// stops the board). The platform calls it when it cannot carry on for the
// program — a write to the screen or the trace that failed; it must not
// return. Without one the platform runs the clean-up step and ends with exit
// code 2. Either way the failure is said on stderr at the very end.
void SetErrorProc(void (*proc)(const char* message));

// Simulated microseconds since the program started (the machine's clock).
std::uint64_t MachineMicros();
// The program waits `ms` milliseconds of the machine's clock.
void DelayMs(unsigned ms);
