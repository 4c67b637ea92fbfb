/*
 * Asks Linux for port permissions through ioperm and iopl and reads the privilege level from
 * EFLAGS, with fixed answers where the build has no x86 port instructions.
 */
#include "platform/ioport/permission.h"

#include <cerrno>

#include "platform/ioport/port_instructions.h"

#if QM70_X86_PORT_IO
#include <sys/io.h>
#endif

namespace qm70::ioport {

bool PortInstructionsBuilt() {
    return QM70_X86_PORT_IO;
}

int RequestBoardPorts() {
#if QM70_X86_PORT_IO
    return ioperm(kBoardFirstPort, kBoardPorts, 1) == 0 ? 0 : errno;
#else
    return ENOSYS;
#endif
}

int DropEveryPort() {
#if QM70_X86_PORT_IO
    return ioperm(0, 65536, 0) == 0 ? 0 : errno;
#else
    return 0; // no port instructions, nothing to open
#endif
}

int LowerIoPrivilegeLevel() {
#if QM70_X86_PORT_IO
    return iopl(0) == 0 ? 0 : errno;
#else
    return 0; // no port instructions, no level to lower
#endif
}

int IoPrivilegeLevel() {
#if QM70_X86_PORT_IO
#if defined(__x86_64__)
    unsigned long long flags = __builtin_ia32_readeflags_u64();
#else
    unsigned flags = __builtin_ia32_readeflags_u32();
#endif
    // The level is the two-bit field at bits 12 and 13: flags of 0x3202 give 3, and 0x0202 gives
    // 0.
    return int((flags >> 12) & 3);
#else
    return 0;
#endif
}

} // namespace qm70::ioport
