// The machine trace (QM70_TRACE): one line per event, the simulated time first
// in microseconds with three decimals, fields separated by one blank:
//   12.345 out16 0x0224 0x0010     12.500 in16 0x0222 0x8000 x3
//   20.000 in8 0x21 0xb8   20.001 getvect 0x0d   20.002 cli   20.003 irq 5
//   21.000 bell   22.000 exit 1
// A run of identical consecutive reads is folded into one line ending in " xN".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qm70::trace {

namespace detail {
// Every port access passes here; with no trace open it must cost one test.
extern std::FILE* g_file;
void Port(bool out, int width, std::uint16_t port, std::uint16_t value);
} // namespace detail

// Opens `path` for appending. False, with a reason in `error`, when it cannot.
bool Open(const char* path, std::string* error);
// The same, but nothing is created, opened or written before the first port
// access: `path` is checked now (core::CheckOutput: an existing file as
// writable, a new name's folder; a FIFO alone is opened, to find its reader)
// and refused as Open would refuse it; the lines before that access (a refusal's bell, the
// program's end) wait in memory and go to the file first. A program that
// ends before it touches a port leaves no trace: an existing file stays as
// it was and none is created. Should the early lines outgrow their room
// (64 KiB; none of the suite's programs comes near), the file is made then.
bool OpenAtFirstAccess(const char* path, std::string* error);
inline bool Enabled() {
    return detail::g_file != nullptr;
}

inline void Port(bool out, int width, std::uint16_t port, std::uint16_t value) {
    if (detail::g_file) detail::Port(out, width, port, value);
}
// Any other event, as its text after the time stamp ("cli", "irq 5", "exit 1").
void Event(const char* text);
// A line about the machine rather than an event of it (which code the
// simulation runs): written at once, even amid a folded run of reads, which
// it does not end, so the trace without it is the trace byte for byte.
void Aside(const char* text);
// Writes what is held back (a folded run) and flushes; the trace stays open.
void Flush();

} // namespace qm70::trace
