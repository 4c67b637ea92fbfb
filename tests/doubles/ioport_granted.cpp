// A machine whose kernel grants the board's ports to a program that holds no
// port permission at all: every port is turned off and the program's port
// instructions are trapped and answered by an empty bus, as a slot without
// a board answers (all ones). Linked ahead of the platform, it stands in for
// platform/ioport/permission.cpp; nothing here ever opens a port.
#include "platform/ioport/permission.h"

#include <cerrno>
#include <string>
#include <sys/io.h>

#include "platform/bus/backend.h"
#include "platform/ioport/trap.h"

namespace qm70::ioport {

bool PortInstructionsBuilt() {
    return true;
}

int DropEveryPort() {
    return ioperm(0, 65536, 0) == 0 ? 0 : errno;
}

int LowerIoPrivilegeLevel() {
    return iopl(0) == 0 ? 0 : errno;
}

int IoPrivilegeLevel() {
    return int((__builtin_ia32_readeflags_u64() >> 12) & 3);
}

int RequestBoardPorts() {
    std::string error;
    return TrapPortInstructions(EmptyBus(), &error) ? 0 : EPERM;
}

} // namespace qm70::ioport
