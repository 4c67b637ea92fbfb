// The two options every program answers itself, before it is started on a
// machine: --help and --version.
#pragma once

namespace qm70::runtime {

// When argv[1] is exactly "--help" or "--version": writes `usage` or the
// version line to stdout and ends the process (exit code 0; 2 when stdout
// cannot take it). Any other command line returns untouched.
void AnswerHelpOrVersion(const char* name, const char* usage, int argc, char** argv);
// The same for an owner's program: `usage` and `version` are written as
// given, each with a line end added if it has none, and nothing of the
// suite's. An empty or missing `version` answers "NAME (no version given)".
void AnswerOwnHelpOrVersion(const char* name, const char* usage, const char* version, int argc,
                            char** argv);

} // namespace qm70::runtime
