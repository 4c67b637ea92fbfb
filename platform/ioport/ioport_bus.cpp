/*
 * Executes 16-bit accesses to the board's ports on the processor and answers all other accesses
 * itself. In16 and Out16 hold the port instruction and its trace inside one core::Instruction
 * step, and call MaybeIdle only after that step has closed. In8 and Out8 touch no hardware and
 * never count towards idling.
 */
#include "platform/ioport/ioport_bus.h"

#include <chrono>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/ioport/permission.h"
#include "platform/ioport/port_instructions.h"
#include "platform/trace/trace.h"

namespace qm70::ioport {
namespace {

constexpr std::int64_t kIdleEveryNs = 2'000'000;
constexpr std::uint32_t kAccessesPerIdleLook = 64;

bool IsBoardPort(std::uint16_t port) {
    return port >= kBoardFirstPort && port < kBoardFirstPort + kBoardPorts;
}

std::int64_t RealNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::uint16_t IoportBus::In16(std::uint16_t port) {
    std::uint16_t value = 0xFFFF;
    {
        core::Instruction instruction;
        bool board = IsBoardPort(port);
        if (board) value = InWord(port);
        // An access off the board is traced even when trace_executed_ is false, since no port
        // instruction ran that a simulated board could trace.
        if (!board || trace_executed_) trace::Port(false, 16, port, value);
    }
    MaybeIdle();
    return value;
}

void IoportBus::Out16(std::uint16_t port, std::uint16_t value) {
    {
        core::Instruction instruction;
        bool board = IsBoardPort(port);
        if (board) OutWord(port, value);
        if (!board || trace_executed_) trace::Port(true, 16, port, value);
    }
    MaybeIdle();
}

std::uint8_t IoportBus::In8(std::uint16_t port) {
    core::Instruction instruction;
    trace::Port(false, 8, port, 0xFF);
    return 0xFF;
}

void IoportBus::Out8(std::uint16_t port, std::uint8_t value) {
    core::Instruction instruction;
    trace::Port(true, 8, port, value);
}

void IoportBus::MaybeIdle() {
    // Only every 64th 16-bit access reads the clock, so a tight poll mostly costs a counter
    // increment.
    if (++accesses_ % kAccessesPerIdleLook != 0) return;
    std::int64_t now = RealNs();
    if (now - last_idle_ns_ < kIdleEveryNs) return;
    last_idle_ns_ = now;
    core::Idle();
}

} // namespace qm70::ioport
