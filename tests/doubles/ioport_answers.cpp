// What the kernel and the processor answer a program that wants real ports,
// fixed when the program is built (QM70_ANSWER_* definitions), so that a test
// program refuses as a real machine would without anything being asked of
// the kernel. Linked ahead of the platform, it stands in for
// platform/ioport/permission.cpp.
#include "platform/ioport/permission.h"

#include <cerrno>

namespace qm70::ioport {

bool PortInstructionsBuilt() {
    return QM70_ANSWER_BUILT;
}

int RequestBoardPorts() {
    return QM70_ANSWER_REQUEST;
}

int DropEveryPort() {
    return QM70_ANSWER_DROP;
}

int LowerIoPrivilegeLevel() {
    return QM70_ANSWER_LOWER;
}

int IoPrivilegeLevel() {
    return QM70_ANSWER_IOPL;
}

} // namespace qm70::ioport
