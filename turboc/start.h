// A Turbo C program starts with main and nothing before it; the suite's
// programs start with StartProgram, which reads the machine settings and sets
// the machine up. The compatibility names call Start() first: the first one a
// program calls starts the machine with the program's own command line (a
// first argument of --help or --version is answered, below) and arranges that
// every way out of main, a return or exit(), ends through the platform's end
// (Halt), which restores the terminal and the machine. A program that calls
// StartProgram itself keeps it: Start() then does nothing.
//
// --help and --version: a program says what they answer with one line at file
// scope, outside any function, which changes nothing else:
//
//   QM70_PROGRAM("Usage: mylog [RATE]\nLogs channel 0 of the QM70.\n", "mylog 1.2");
//
// Without it --help says that the program is a Turbo C program on the suite
// and --version "NAME (no version given; built with the QM70 acquisition
// suite X.Y.Z)".
#pragma once

#ifndef __cplusplus
#error "the turboc headers are C++: compile this file as C++ (g++, or in CMake set_source_files_properties(FILE.c PROPERTIES LANGUAGE CXX); see qm70-sdk(7))"
#endif

namespace qm70_turboc {

void Start();
// Says once on stderr that the timer's vector `vector` (0x08 or 0x1C) is never
// entered on this machine.
void NoTimerTick(int vector);

// What QM70_PROGRAM leaves for Start(): the texts must outlive the program
// (string literals do).
struct ProgramTexts {
    ProgramTexts(const char* usage, const char* version);
};

} // namespace qm70_turboc

#define QM70_PROGRAM(usage, version)                                                              \
    static const ::qm70_turboc::ProgramTexts qm70_program_texts_(usage, version)
