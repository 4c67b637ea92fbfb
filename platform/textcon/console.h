// The console's pieces, as Start puts them together (tests install their own).
#pragma once

#include <memory>

#include "platform/textcon/output.h"

namespace qm70::keys {
class KeyScript;
class TerminalKeys;
} // namespace qm70::keys

namespace qm70::textcon {

// Replaces the output and the key sources. `script` and `terminal` may be null
// (a caller includes key_script.h and terminal_keys.h of keys/ for them).
void Install(std::unique_ptr<Output> output, std::unique_ptr<keys::KeyScript> script,
             std::unique_ptr<keys::TerminalKeys> terminal);

// What Ctrl-Break does, wherever it comes from: empties the keyboard buffer,
// runs the program's clean-up step, writes "^C" and a line end, Halt(255).
[[noreturn]] void TakeBreak();

// Leaves the screen and the terminal as the user should find them (Halt's hook).
void Restore();

// Job control, on the main flow: TakeStop gives the terminal back, stops the
// program, and takes the terminal again when it continues; TakeContinue takes
// it again after a stop that the program could not see (SIGSTOP).
void TakeStop();
void TakeContinue();

// Called by the SIGTSTP and SIGCONT handlers (async-signal-safe), before they
// post their events: a continue that comes before the main flow has taken
// the stop before it undoes that stop, so TakeStop then does not stop.
void NoteStopSignal();
void NoteContinueSignal();

} // namespace qm70::textcon
