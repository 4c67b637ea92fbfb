// What the kernel and the processor allow a program that wants real ports.
// Each answer is one system call or one register read, kept here so that a
// test can link answers of its own instead (tests/doubles) and never ask the
// kernel for anything.
#pragma once

namespace qm70::ioport {

constexpr unsigned kBoardFirstPort = 0x220;
constexpr unsigned kBoardPorts = 16;

// Whether this build has x86 port instructions at all.
bool PortInstructionsBuilt();
// Asks for exactly the board's 16 ports (ioperm). 0, or the errno.
int RequestBoardPorts();
// Turns every port's permission off. 0, or the errno (ENOSYS: this kernel
// gives no port permissions to anyone).
int DropEveryPort();
// Lowers the I/O privilege level to 0: lowering needs no privilege and grants
// nothing. 0, or the errno (ENOSYS: this kernel has no I/O privilege levels
// for programs, so none can be in force). The suite never raises the level;
// a parent process may have. Since Linux 5.5 such a level is emulated through
// the port permissions: EFLAGS shows 0, turning every port off leaves it, and
// a child inherits it, so lowering it is the one way to know it is gone.
int LowerIoPrivilegeLevel();
// The I/O privilege level in EFLAGS: above 0, every port is open.
int IoPrivilegeLevel();

} // namespace qm70::ioport
