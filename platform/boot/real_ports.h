// What must hold before a program reaches real ports, each refusal one line.
#pragma once

#include <string>

namespace qm70::boot {

// Whether the program and this build can run on `bus` ("ioport" or
// "ioport-check") at all: x86 port instructions are built in, and the
// program takes no hardware interrupt (a Linux user program cannot).
bool CanUseRealPorts(const std::string& bus, std::string* error);

// Takes the permission for the board's 16 ports, then gives up every other
// privilege (ioport/privileges.h).
bool OpenBoardPorts(std::string* error);

} // namespace qm70::boot
