// Real port instructions served by another backend: a process without port
// permission faults (SIGSEGV) on every IN and OUT; the handler decodes the
// instruction at the faulting address, lets `backend` answer it, puts the
// answer in the register and steps past it. This is how the ioport
// backend's own instructions run against the simulated board.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bus/backend.h"

namespace qm70::ioport {

// One IN or OUT as the processor encodes it: an optional operand-size prefix
// (0x66), then E4/E5/E6/E7 with an 8-bit port number, or EC/ED/EE/EF with
// the port in DX.
struct PortInstruction {
    bool out = false;
    int width = 0;           // 8, 16, or 32 (two 16-bit bus cycles)
    int immediate_port = -1; // the E4..E7 forms; -1: the port is in DX
    int length = 0;          // bytes
};

// False when `code` is not one of those instructions.
bool DecodePortInstruction(const std::uint8_t* code, PortInstruction* what);

// Makes sure the process holds no port permission at all (every port's
// permission turned off, I/O privilege level 0) and from then on serves its
// port instructions from `backend`. False, with the reason in `error`, when
// that cannot be made sure: then nothing is installed. A fault that is not a
// port instruction goes to the handler there was before.
bool TrapPortInstructions(BusBackend& backend, std::string* error);

} // namespace qm70::ioport
