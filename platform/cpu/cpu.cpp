#include "platform/cpu/cpu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/bus/bus.h"
#include "platform/core/events.h"
#include "platform/cpu/interrupts.h"
#include "platform/trace/trace.h"

namespace qm70::cpu {
namespace {

std::atomic<bool> g_interrupt_flag{true};
std::atomic<InterruptController*> g_controller{nullptr};
std::atomic<void (*)(long long)> g_halt{nullptr};
constexpr long long kHaltSliceNs = 1'000'000; // without a machine's halt

void TraceVector(const char* what, std::uint8_t vector) {
    char text[24];
    std::snprintf(text, sizeof text, "%s 0x%02x", what, vector);
    trace::Event(text);
}

// What the machine's own handlers do for a hardware interrupt nobody else
// took: acknowledge it, as the BIOS does, so the line is not left in service.
void MachineHandler(std::uint8_t vector) {
    if (vector >= 0x70 && vector <= 0x77) PortOut8(0xA0, 0x20);
    if ((vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77))
        PortOut8(0x20, 0x20);
}

template <std::size_t... V>
constexpr std::array<InterruptHandler, sizeof...(V)> MachineHandlers(std::index_sequence<V...>) {
    return {+[] { MachineHandler(V); }...};
}

// One distinct handler per vector, so a vector put back can be told apart.
const std::array<InterruptHandler, 256> kMachineHandlers =
    MachineHandlers(std::make_index_sequence<256>{});

// The interrupt vector table. Written only by the main flow (set-vector),
// read by it when an interrupt is taken.
std::atomic<InterruptHandler> g_vectors[256];

struct VectorTableAtBoot {
    VectorTableAtBoot() {
        for (std::size_t v = 0; v < 256; ++v)
            g_vectors[v].store(kMachineHandlers[v]);
    }
} g_boot;

int LineOf(int vector) {
    if (vector >= 0x08 && vector <= 0x0F) return vector - 0x08;
    if (vector >= 0x70 && vector <= 0x77) return vector - 0x70 + 8;
    return -1;
}

// Taken on the main flow between instructions.
void TakeInterrupts() {
    while (g_interrupt_flag.load()) {
        InterruptController* controller = g_controller.load();
        if (!controller) return;
        int vector = controller->Acknowledge();
        if (vector < 0) return;
        char text[16];
        std::snprintf(text, sizeof text, "irq %d", LineOf(vector));
        trace::Event(text);
        // The CPU clears the flag on entry; the return from interrupt sets it again.
        g_interrupt_flag.store(false);
        g_vectors[std::size_t(vector)].load()();
        g_interrupt_flag.store(true);
    }
}

} // namespace

void ConnectInterruptController(InterruptController* controller) {
    g_controller.store(controller);
    core::SetEventHandler(core::Event::kInterrupt, TakeInterrupts);
}

void ConnectHalt(void (*halt)(long long until_ns)) {
    g_halt.store(halt);
}

void RaiseIntr() {
    core::Post(core::Event::kInterrupt);
}

} // namespace qm70::cpu

using namespace qm70;

void ClearInterruptFlag() {
    core::Instruction step;
    cpu::g_interrupt_flag.store(false);
    trace::Event("cli");
}

void SetInterruptFlag() {
    {
        core::Instruction step;
        cpu::g_interrupt_flag.store(true);
        trace::Event("sti");
    }
    // A request held while the flag was clear is taken right after sti.
    core::Post(core::Event::kInterrupt);
}

InterruptHandler GetIntVec(std::uint8_t vector) {
    core::Instruction step;
    cpu::TraceVector("getvect", vector);
    return cpu::g_vectors[vector].load();
}

void SetIntVec(std::uint8_t vector, InterruptHandler handler) {
    core::Instruction step;
    cpu::TraceVector("setvect", vector);
    cpu::g_vectors[vector].store(handler);
}

void HaltUntilInterrupt(const volatile std::uint8_t& flag, std::uint64_t untilMicros) {
    // Inside one step: an interrupt arriving now waits for its end, where it
    // is taken, and what it posts ends the sleep.
    qm70::core::Instruction step;
    if (flag != 0 || qm70::core::EventPending()) return;
    // A bound beyond any clock's reach (UINT64_MAX: no bound) must not wrap.
    constexpr std::uint64_t kFarthestMicros = std::uint64_t(INT64_MAX / 1000);
    if (auto* halt = qm70::cpu::g_halt.load())
        halt(static_cast<long long>(std::min(untilMicros, kFarthestMicros)) * 1000);
    else
        qm70::core::AwaitEvent(qm70::cpu::kHaltSliceNs);
}
