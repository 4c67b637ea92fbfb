// QM70_CAPTURE in the composition root (platform/capture/capture.h says
// what it writes).
#pragma once

#include <string>

namespace qm70::boot {

// Opens the capture `path` names (nullptr or "": none) for the running
// program, after Boot: the installed backend, and every one installed later,
// is seen through its tap, and every way out finishes the file. False, with
// one line in `error`, when the file could not be made or its name is
// refused; nothing is created or changed then, and no port touched. The
// file itself is made at the first board access (capture.h).
bool BootCapture(const char* path, std::string* error);

// Whether the trace `trace` names may be written beside the capture
// `capture` (either nullptr or "": none): false, with one line in `error`,
// when it is the capture file or a recording the simulated board plays, by
// whatever name, link or path reaches it. The trace appends its lines: into
// a capture or a recording they would corrupt it. Before either is opened.
bool CheckTraceTarget(const char* trace, const char* capture, std::string* error);

} // namespace qm70::boot
