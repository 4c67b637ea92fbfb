// Real IN and OUT instructions executed by a process that holds no port
// permission: each faults, is served by another backend and stepped past.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/boot/boot.h"
#include "platform/bus/bus.h"
#include "platform/ioport/trap.h"
#include "recording_bus.h"

#if defined(__x86_64__)

namespace qm70::ioport {
namespace {

// Installs the trap for `bus`, or says why the process cannot be made sure
// to hold no port permission; no instruction may run then.
bool Trapped(BusBackend& bus) {
    std::string error;
    if (TrapPortInstructions(bus, &error)) return true;
    ADD_FAILURE() << error;
    return false;
}

// RAX before each instruction: the bits an IN must leave alone are set.
constexpr std::uint64_t kBefore = 0x1122334455667788;

struct Executed {
    const char* name;
    std::function<std::uint64_t()> run; // RAX after the instruction
    std::vector<std::string> accesses;
    std::uint64_t rax;
};

TEST(TrappedInstructions, EachFormReachesTheBackendAndGetsItsAnswer) {
    RecordingBus bus;
    ASSERT_TRUE(Trapped(bus));
    const std::uint16_t port = 0x222;
    const Executed cases[] = {
        {"in ax,dx",
         [&] {
             std::uint64_t rax = kBefore;
             asm volatile("inw %%dx, %%ax" : "+a"(rax) : "d"(port));
             return rax;
         },
         {"in16 0x0222 0xcafe"},
         0x112233445566CAFE},
        {"out dx,ax",
         [&] {
             std::uint64_t rax = 0xBEEF;
             asm volatile("outw %%ax, %%dx" : : "a"(rax), "d"(port));
             return rax;
         },
         {"out16 0x0222 0xbeef"},
         0xBEEF},
        {"in al,dx",
         [&] {
             std::uint64_t rax = kBefore;
             asm volatile("inb %%dx, %%al" : "+a"(rax) : "d"(port));
             return rax;
         },
         {"in8 0x222 0xfe"},
         0x11223344556677FE},
        {"out dx,al",
         [&] {
             std::uint64_t rax = 0x5A;
             asm volatile("outb %%al, %%dx" : : "a"(rax), "d"(port));
             return rax;
         },
         {"out8 0x222 0x5a"},
         0x5A},
        {"in eax,dx: two bus cycles, upper half of rax cleared",
         [&] {
             std::uint64_t rax = kBefore;
             asm volatile("inl %%dx, %%eax" : "+a"(rax) : "d"(port));
             return rax;
         },
         {"in16 0x0222 0xcafe", "in16 0x0224 0x1234"},
         0x1234CAFE},
        {"out dx,eax",
         [&] {
             std::uint64_t rax = 0xAAAA5555;
             asm volatile("outl %%eax, %%dx" : : "a"(rax), "d"(port));
             return rax;
         },
         {"out16 0x0222 0x5555", "out16 0x0224 0xaaaa"},
         0xAAAA5555},
        {"in ax,imm8",
         [&] {
             std::uint64_t rax = kBefore;
             asm volatile("inw $0x7a, %%ax" : "+a"(rax));
             return rax;
         },
         {"in16 0x007a 0x0102"},
         0x1122334455660102},
        {"out imm8,al",
         [&] {
             std::uint64_t rax = 0x33;
             asm volatile("outb %%al, $0x7a" : : "a"(rax));
             return rax;
         },
         {"out8 0x7a 0x33"},
         0x33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.Clear();
        bus.Script(0x222, {0xCAFE});
        bus.Script(0x224, {0x1234});
        bus.Script(0x7A, {0x0102});
        std::uint64_t rax = c.run();
        std::vector<std::string> seen;
        for (const auto& a : bus.log())
            seen.push_back(ToString(a));
        EXPECT_EQ(seen, c.accesses);
        EXPECT_EQ(rax, c.rax);
    }
}

// The ioport backend itself, trapped, against the simulated board.
TEST(TrappedInstructions, TheIoportBackendReadsTheSimulatedBoard) {
    std::string error;
    ASSERT_TRUE(boot::BootChecked("clock=stepped id=0x1234", &error)) << error;
    EXPECT_EQ(PortIn16(0x226), 0x1234) << "the identification port";
    // Outside the board's ports nothing is executed: the bus floats.
    EXPECT_EQ(PortIn16(0x300), 0xFFFF);
    EXPECT_EQ(PortIn8(0x21), 0xFF) << "the interrupt controller is never read";
    boot::Shutdown();
}

TEST(TrappedInstructionsDeathTest, AnyOtherFaultStillEndsTheProcess) {
    RecordingBus bus;
    ASSERT_TRUE(Trapped(bus));
    EXPECT_DEATH(
        {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        },
        "");
}

} // namespace
} // namespace qm70::ioport

#endif
