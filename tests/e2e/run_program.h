// Runs a built program as a user would, with machine settings in its
// environment, and collects what it shows: stdout, stderr, exit code, trace.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qm70::test {

struct ProgramRun {
    int exit_code = -1;   // 128 + N too when signal N killed it
    int killed_by = 0;    // the signal that killed it (its default action), or 0
    std::string out;
    std::string err;
    std::string trace;              // the QM70_TRACE file's contents
    std::vector<std::string> rows;  // stdout split into lines (the screen dump)
    std::string Row(int row) const; // 1-based; "" past the end
    std::vector<std::string> TraceLines() const;
};

struct ProgramOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env; // added to a clean QM70_* environment
    bool console_screen = true;             // QM70_CONSOLE=screen
    bool with_trace = true;
    int timeout_seconds = 120; // a hung program is killed and the test fails
    // Sends `signal` once stdout contains `signal_after` (0: never).
    int signal = 0;
    std::string signal_after;
    // A signal the program is started with blocked and already pending, as
    // one that came the moment it was exec'd (0: none).
    int pending_at_start = 0;
    // The trace through a pipe, read as the program writes it (the program
    // waits while the pipe is full), instead of a file.
    bool trace_pipe = false;
    // Called with what the run has shown so far, each time more came.
    std::function<void(const ProgramRun&)> on_output;
};

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options);

// A run on the stepped clock (the same every time) with these machine
// settings, arguments and key script.
ProgramRun RunStepped(const std::string& path, const std::string& sim,
                      std::vector<std::string> args, const std::string& keys);

// `text` as its lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// The index of the first `what` in `events` from `from` on; events.size() if none.
std::size_t Find(const std::vector<std::string>& events, const std::string& what,
                 std::size_t from = 0);

// Lines of `trace` without their time stamps ("out16 0x0224 0x0010").
std::vector<std::string> Events(const std::string& trace);
// The board register writes among `events[from, to)`, as "0x0424=0x0201".
std::vector<std::string> RegisterWrites(const std::vector<std::string>& events, std::size_t from,
                                        std::size_t to);
// The port writes among `events[from, to)`, in order.
std::vector<std::string> Writes(const std::vector<std::string>& events, std::size_t from,
                                std::size_t to);

} // namespace qm70::test
