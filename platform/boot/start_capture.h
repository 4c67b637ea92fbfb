// QM70_CAPTURE in the composition root (platform/capture/capture.h says
// what it writes).
#pragma once

#include <string>

namespace qm70::boot {

// Opens the capture `path` names (nullptr or "": none) for the running
// program, after Boot: the installed backend, and every one installed later,
// is seen through its tap, and every way out finishes the file. False, with
// one line in `error`, when the file cannot be created or its name is
// refused; no port has been touched then.
bool BootCapture(const char* path, std::string* error);

} // namespace qm70::boot
