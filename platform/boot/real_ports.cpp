/*
 * Decides whether the process may use real port instructions, then obtains the board's ports.
 * CanUseRealPorts only checks and changes nothing, so it belongs before OpenBoardPorts, which
 * alters the process's permissions. Both report a refusal as false with one line in error.
 */
#include "platform/boot/real_ports.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "platform/core/program.h"
#include "platform/ioport/permission.h"
#include "platform/ioport/privileges.h"

namespace qm70::boot {
namespace {

// The programs that wait for the board's interrupt request.
bool TakesHardwareInterrupts() {
    return std::strcmp(core::ProgramName(), "intmode") == 0;
}

// The program's file, as setcap wants it named.
std::string ProgramFile() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; on
    // failure the program's name stands in.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return core::ProgramName();
    return std::string(path, std::size_t(n));
}

} // namespace

bool CanUseRealPorts(const std::string& bus, std::string* error) {
    // Applies to ioport-check as well, since Boot calls this for both port modes.
    if (TakesHardwareInterrupts()) {
        *error = "QM70_BUS=" + bus +
                 ": a Linux program cannot take the board's hardware interrupt; use fifomode, "
                 "which acquires the same blocks by the FIFO threshold flag";
        return false;
    }
    if (!ioport::PortInstructionsBuilt()) {
        *error = "QM70_BUS=" + bus +
                 ": this build has no x86 port instructions; the board needs an x86 or x86-64 PC";
        return false;
    }
    return true;
}

bool OpenBoardPorts(std::string* error) {
    int e = ioport::RequestBoardPorts();
    // The result is an errno value; the causes a user can act on get their own advice, the rest
    // the system's text.
    if (e == EPERM || e == EACCES) {
        *error = "QM70_BUS=ioport: no permission for the board's ports 0x220..0x22f; run as root "
                 "or give the program the capability: sudo setcap cap_sys_rawio+ep " +
                 ProgramFile();
        return false;
    }
    if (e == ENOSYS) {
        *error = "QM70_BUS=ioport: this machine gives programs no port I/O (its kernel has no "
                 "ioperm); the board needs an x86 Linux kernel with I/O port permissions";
        return false;
    }
    if (e != 0) {
        *error =
            std::string("QM70_BUS=ioport: cannot open the board's ports 0x220..0x22f (ioperm: ") +
            std::strerror(e) + ")";
        return false;
    }
    std::string reason;
    // Privileges are dropped only once the ports are granted, because asking for them needs those
    // privileges. If the drop fails, the boot is refused even though the ports are already open.
    if (!ioport::DropPrivileges(&reason)) {
        *error = "QM70_BUS=ioport: " + reason;
        return false;
    }
    return true;
}

} // namespace qm70::boot
