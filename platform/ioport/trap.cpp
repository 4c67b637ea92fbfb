/*
 * Emulates IN and OUT in software: TrapPortInstructions gives up the port rights so that these
 * instructions fault, OnFault decodes the faulting one, and Serve plays it on the backend and
 * edits the saved registers, which the kernel reloads when the handler returns. A signal handler
 * gets no argument of ours, so the backend and the former SIGSEGV action are kept in file-level
 * variables. Where the build has no x86 port instructions only the decoder works, and
 * TrapPortInstructions reports failure.
 */
#include "platform/ioport/trap.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ucontext.h>

#include "platform/ioport/permission.h"
#include "platform/ioport/port_instructions.h"

namespace qm70::ioport {

bool DecodePortInstruction(const std::uint8_t* code, PortInstruction* what) {
    int at = 0;
    bool operand_size = false;
    if (code[at] == 0x66) {
        operand_size = true;
        ++at;
    }
    std::uint8_t op = code[at++];
    // Opcodes E8..EB lie between the two accepted groups and are calls and jumps. The port byte is
    // read only after this test, so no byte past the instruction is touched. Example: 66 E5 60
    // gives a 16-bit IN from port 0x60, length 3.
    if (op < 0xE4 || (op > 0xE7 && op < 0xEC) || op > 0xEF) return false;
    PortInstruction p;
    p.out = op & 0x02;
    p.width = !(op & 0x01) ? 8 : operand_size ? 16 : 32;
    if (op <= 0xE7) p.immediate_port = code[at++];
    p.length = at;
    *what = p;
    return true;
}

#if QM70_X86_PORT_IO && defined(__linux__)

namespace {

#if defined(__x86_64__)
constexpr int kIp = REG_RIP, kAx = REG_RAX, kDx = REG_RDX;
#else
constexpr int kIp = REG_EIP, kAx = REG_EAX, kDx = REG_EDX;
#endif

BusBackend* g_backend = nullptr;
struct sigaction g_previous {};

void Serve(const PortInstruction& p, greg_t* regs) {
    // DX is the low 16 bits of the saved register; the cast drops whatever the program left above
    // them.
    auto port = static_cast<std::uint16_t>(p.immediate_port >= 0 ? p.immediate_port : regs[kDx]);
    auto ax = static_cast<std::uint32_t>(regs[kAx]);
    std::uint32_t in = 0;
    switch (p.width) {
    case 8:
        if (p.out)
            g_backend->Out8(port, std::uint8_t(ax));
        else
            in = g_backend->In8(port);
        break;
    case 16:
        if (p.out)
            g_backend->Out16(port, std::uint16_t(ax));
        else
            in = g_backend->In16(port);
        break;
    default: // the bus splits a 32-bit access into two 16-bit cycles
        if (p.out) {
            g_backend->Out16(port, std::uint16_t(ax));
            g_backend->Out16(std::uint16_t(port + 2), std::uint16_t(ax >> 16));
        } else {
            in = g_backend->In16(port);
            in |= std::uint32_t(g_backend->In16(std::uint16_t(port + 2))) << 16;
        }
        break;
    }
    if (!p.out) {
        // IN writes AL or AX and leaves the rest; a 32-bit IN on x86-64
        // clears the upper half of RAX.
        greg_t keep = p.width == 8 ? ~greg_t(0xFF) : p.width == 16 ? ~greg_t(0xFFFF) : 0;
        // An 8-bit IN of 0x56 with 0x1234 in the register leaves 0x1256.
        regs[kAx] = (regs[kAx] & keep) | greg_t(in);
    }
    // Without this step the return from the handler would run the same instruction again and fault
    // forever.
    regs[kIp] += p.length;
}

// The fault is synchronous: it comes from the instruction in IoportBus, on
// the main flow, at a point where anything may be called.
void OnFault(int, siginfo_t* info, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* regs = uc->uc_mcontext.gregs;
    PortInstruction p;
    // Linux reports a missing port right as SI_KERNEL, while an access to unmapped memory has
    // another code. Testing it first keeps the handler from reading code bytes at an address that
    // a wild jump made unreadable.
    if (info->si_code == SI_KERNEL &&
        DecodePortInstruction(reinterpret_cast<const std::uint8_t*>(regs[kIp]), &p)) {
        Serve(p, regs);
        return;
    }
    // Not a port instruction: the instruction faults again, for the
    // handler there was before (the default one ends the process).
    sigaction(SIGSEGV, &g_previous, nullptr);
}

} // namespace

bool TrapPortInstructions(BusBackend& backend, std::string* error) {
    // ENOSYS is let through: a kernel without the call gave no rights by it, and the level is
    // still checked below.
    if (int e = DropEveryPort(); e != 0 && e != ENOSYS) {
        *error = std::string("cannot turn off this process's port permissions (ioperm: ") +
                 std::strerror(e) + ")";
        return false;
    }
    if (int e = LowerIoPrivilegeLevel(); e != 0 && e != ENOSYS) {
        *error = std::string("cannot lower this process's I/O privilege level to 0 (iopl: ") +
                 std::strerror(e) + "), which a parent may have raised for every port";
        return false;
    }
    if (int level = IoPrivilegeLevel(); level != 0) {
        *error = "this process runs at I/O privilege level " + std::to_string(level) +
                 ", so its port instructions would reach the hardware";
        return false;
    }
    // Set before the handler goes in, since the handler uses it at once. Only the address is kept,
    // so the backend must outlive the last port instruction.
    g_backend = &backend;
    static bool installed = false;
    // A later call just changes the backend. Installing again would store OnFault itself as the
    // previous handler, and a foreign fault would then never leave it.
    if (installed) return true;
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSEGV, &sa, &g_previous) != 0) {
        *error = std::string("cannot take the port instructions' faults (sigaction: ") +
                 std::strerror(errno) + ")";
        return false;
    }
    installed = true;
    return true;
}

#else

bool TrapPortInstructions(BusBackend&, std::string* error) {
    *error = "this build has no x86 port instructions to check";
    return false;
}

#endif

} // namespace qm70::ioport
