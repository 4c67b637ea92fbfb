// A Turbo C program starts with main and nothing before it; the suite's
// programs start with StartProgram, which reads the machine settings and sets
// the machine up. The compatibility names call Start() first: the first one a
// program calls starts the machine with the program's own command line (a
// first argument of --help or --version is answered by the platform) and
// arranges that every way out of main, a return or exit(), ends through the
// platform's end (Halt), which restores the terminal and the machine. A
// program that calls StartProgram itself keeps it: Start() then does nothing.
#pragma once

namespace qm70_turboc {

void Start();

} // namespace qm70_turboc
