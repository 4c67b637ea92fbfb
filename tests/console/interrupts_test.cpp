// intmode's interrupt handling against the simulated controllers and CPU.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/interrupts.h"
#include "platform/boot/boot.h"
#include "platform/bus/bus.h"
#include "platform/core/events.h"
#include "platform/sim/machine.h"

namespace {

class InterruptHandling : public ::testing::Test {
  protected:
    void Boot(const char* masks) {
        std::string error;
        // Machines are never destroyed, not even at exit: the interrupt timer
        // thread may still look at the last one, as in a program.
        machine =
            qm70::boot::BootSimulated((std::string("clock=stepped ") + masks).c_str(), &error);
        ASSERT_TRUE(machine) << error;
        qm70::core::InitMainFlow();
        BlockReady = 0;
    }
    void TearDown() override { qm70::boot::Shutdown(); }
    // One interrupt from a device on the line: a rising edge, then low again.
    void Pulse(int line) {
        machine->pics().SetLine(line, true);
        machine->pics().SetLine(line, false);
    }
    qm70::sim::Machine* machine = nullptr;
};

TEST_F(InterruptHandling, InstallTakeAndRemoveRestoresTheVectorAndMasks) {
    struct {
        std::uint8_t line;
        std::uint8_t master_after, slave_after;
    } cases[] = {
        {5, 0xB8, 0x8D},  {7, 0xB8, 0x8D},  {3, 0xB8, 0x8D},
        {10, 0xB8, 0x8D}, {15, 0xB8, 0x8D}, {11, 0xB8, 0x8D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.line));
        Boot("mask1=0xb0 mask2=0x05");
        InterruptNumber = c.line;
        InterruptHandler before = GetLineVector(c.line);
        MaskIrq(c.line);
        SavedVector = GetLineVector(c.line);
        SetLineVector(c.line, BoardInterruptHandler);
        UnmaskIrq(c.line);
        // Two interrupts before the main loop looks: one flag, one block.
        Pulse(c.line);
        Pulse(c.line);
        EXPECT_EQ(BlockReady, 1);
        EXPECT_EQ(machine->pics().master().isr, 0) << "the handler ended the interrupt";
        EXPECT_EQ(machine->pics().slave().isr, 0);
        RemoveHandler();
        EXPECT_EQ(GetLineVector(c.line), before);
        std::uint8_t master = PortIn8(0x21), slave = PortIn8(0xA1);
        if (c.line < 8) {
            EXPECT_EQ(master, 0xB0 | (1 << c.line));
            EXPECT_EQ(slave, 0x05);
        } else {
            EXPECT_EQ(master, 0xB0) << "input 2 stays open";
            EXPECT_EQ(slave, 0x05 | (1 << (c.line - 8)));
        }
    }
}

TEST_F(InterruptHandling, LineTwoLeavesTheCascadeInputAsItWasFound) {
    for (std::uint8_t found : {std::uint8_t(0xB8), std::uint8_t(0xBC)}) {
        char masks[32];
        std::snprintf(masks, sizeof masks, "mask1=0x%02x", found);
        Boot(masks);
        InterruptNumber = 2;
        MasterMaskAtStart = PortIn8(0x21);
        MaskIrq(2);
        SavedVector = GetLineVector(2);
        SetLineVector(2, BoardInterruptHandler);
        UnmaskIrq(2);
        RemoveHandler();
        EXPECT_EQ(PortIn8(0x21), found) << "lines 8..15 work as before the run";
    }
}

TEST_F(InterruptHandling, NothingIsTakenWhileInterruptsAreDisabled) {
    Boot("mask1=0x00 mask2=0x00");
    InterruptNumber = 5;
    SavedVector = GetLineVector(5);
    SetLineVector(5, BoardInterruptHandler);
    DisableInterrupts();
    Pulse(5);
    EXPECT_EQ(BlockReady, 0);
    EnableInterrupts(); // the held request is taken right after sti
    EXPECT_EQ(BlockReady, 1);
    RemoveHandler();
}

int g_interrupts = 0;
void CountingHandler() {
    ++g_interrupts;
    BoardInterruptHandler();
}

// At the fastest rate the burst's first reads take the FIFO under the clear
// level while the pacer brings it back: the board interrupts again during the
// read. That must not count as the next block (it would be read from an empty
// FIFO and reported as data).
TEST_F(InterruptHandling, InterruptsDuringTheBurstFlagNoFurtherBlock) {
    Boot("mask1=0xb8 inputs=differential noise=0");
    SetBaseAddress(QM70Base);
    SetSingleChannel(0, Normal);
    ReadBoardConfiguration();
    SetBlockShape();
    InterruptNumber = 5;
    ConversionRate = 570000;
    StopPaced();
    StopBoard();
    FlushFifo();
    ProgramBlockAcquisition();
    SetInterruptLine(5);
    MaskIrq(5);
    SavedVector = GetLineVector(5);
    SetLineVector(5, CountingHandler);
    UnmaskIrq(5);
    g_interrupts = 0;
    StartPaced();
    AcquireBlock();
    EXPECT_GT(g_interrupts, 1) << "the burst raised the line again";
    EXPECT_EQ(BlockReady, 0);
    RemoveHandler();
}

} // namespace
