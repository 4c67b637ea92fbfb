// What the SCPI instrument asks of the running program beyond the link's
// own calls (remote/program_link.h): the waits a command makes, without end
// unless the program ends, and the screen in the forms SCPI serves it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/remote/program_link.h"

namespace qm70::scpi {

// Whether the program has taken the key of `ticket` and come back to its
// next key test (ticket 0: whether it has come to its first), or has ended.
// Does not wait.
bool KeyDone(remote::ProgramLink& program, remote::Ticket ticket);
// Waits for that; false when the program ends first.
bool WaitKeyDone(remote::ProgramLink& program, remote::Ticket ticket);

// The screen as a PNG: the graphics screen, or the console's 80x25 text
// screen drawn. Before the program's first screen it waits for that one;
// false, with `why`, when the program ended without one.
bool ScreenPng(remote::ProgramLink& program, std::string* png, std::string* why);
// The console's 25 rows, trailing blanks removed, waiting for the first
// screen as ScreenPng does. False, with `why`, for a program without a text
// screen.
bool ScreenText(remote::ProgramLink& program, std::vector<std::string>* rows, std::string* why);

// The program's state once it has handed one over; nullptr when it ends
// first.
std::shared_ptr<const remote::ModelState> AwaitModelState(remote::ProgramLink& program);

} // namespace qm70::scpi
