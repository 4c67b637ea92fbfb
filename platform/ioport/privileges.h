// A program started as root or with capabilities, to reach the board's ports,
// gives all of that up once it holds them: the port permission stays with
// the process, nothing else does, so the trace, screenshots and captures it
// writes belong to the user.
#pragma once

#include <string>

namespace qm70::ioport {

// Becomes the user who started the program: the real user of a set-user-ID
// or capability program; for root itself, the user sudo names (SUDO_UID,
// SUDO_GID), or else nobody (65534). Then no capability is left. False, with
// the reason in `error`, when any of it fails. After it, nothing the process
// executes gains privileges (no_new_privs).
bool DropPrivileges(std::string* error);

} // namespace qm70::ioport
