// The board's ports and register protocol, as the board library drives them.
#include "recording_bus.h"
#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

TEST(Protocol, IdentificationWord) {
    EXPECT_EQ(Board().m->In16(kId), 0xCAFE);
    // The id setting replaces the word the board answers.
    EXPECT_EQ(Board("id=0xCAFF").m->In16(kId), 0xCAFF);
}

TEST(Protocol, AbsentBoardLeavesTheBusFloating) {
    Board b("board=absent");
    EXPECT_EQ(b.m->In16(kId), 0xFFFF);
    EXPECT_EQ(b.Status(), 0xFFFF);
    // With no board this command starts nothing, and the byte read after it is no fault either,
    // unlike on a board that is present.
    b.m->Out16(kCommand, 0x8424);
    EXPECT_EQ(b.m->In8(kCommand), 0xFF);
    EXPECT_EQ(b.m->Faults(), 0u) << "nothing there to misuse";
}

// The top bit of the command asks for a write, so 0x8424 writes register 0x424. The log must match
// exactly: one poll sees the busy bit and the next sees it gone.
TEST(Protocol, RegisterWriteIsBusyForAboutAMicrosecond) {
    Board b;
    RecordingBus bus(b.m.get());
    bus.Out16(kData, 0x0010);
    bus.Out16(kCommand, 0x8424);
    while (bus.In16(kCommand) & 0x8000) {
    }
    EXPECT_EQ(bus.Dump(), "out16 0x0224 0x0010\n"
                          "out16 0x0222 0x8424\n"
                          "in16 0x0222 0x8000\n"
                          "in16 0x0222 0x0000\n");
    EXPECT_EQ(b.ReadReg(0x424), 0x0010);
    EXPECT_EQ(b.m->Faults(), 0u);
}

TEST(Protocol, RegisterReadAnswersOnTheDataPortAfterBusy) {
    Board b;
    b.WriteReg(0x27, 1234);
    RecordingBus bus(b.m.get());
    // Without the top bit the command is a read; the answer, 1234 or 0x04d2, is fetched only once
    // the busy bit has cleared.
    bus.Out16(kCommand, 0x0027);
    while (bus.In16(kCommand) & 0x8000) {
    }
    EXPECT_EQ(bus.In16(kData), 1234);
    EXPECT_EQ(bus.Dump(), "out16 0x0222 0x0027\n"
                          "in16 0x0222 0x8000\n"
                          "in16 0x0222 0x0000\n"
                          "in16 0x0224 0x04d2\n");
}

TEST(Protocol, WritableRegistersReadBack) {
    Board b;
    for (std::uint16_t reg : {0x27, 0x28, 0x412, 0x414, 0x420, 0x422, 0x425, 0x426, 0x42A, 0x42B}) {
        b.WriteReg(reg, 0x00A5);
        EXPECT_EQ(b.ReadReg(reg), 0x00A5) << std::hex << reg;
    }
    b.WriteReg(0x420, 7);
    b.WriteReg(0x421, 0x8805);
    EXPECT_EQ(b.ReadReg(0x421), 0x8805);
    EXPECT_EQ(b.m->Faults(), 0u);
}

TEST(Protocol, CommandWhileBusyIsRefused) {
    Board b;
    b.m->Out16(kData, 5);
    b.m->Out16(kCommand, 0x8027);
    // Sent straight to the port with no wait between, so that it arrives while the first write is
    // still running.
    b.m->Out16(kCommand, 0x8028); // still busy with the first
    EXPECT_EQ(b.m->Faults(), 1u);
    EXPECT_TRUE(b.WaitStatus(0x8000, 0));
    EXPECT_EQ(b.ReadReg(0x27), 5);
    // 0x7FFF is the register's value after a reset.
    EXPECT_EQ(b.ReadReg(0x28), 0x7FFF) << "the refused write changed nothing";
}

TEST(Protocol, DataWordIsTakenWhenTheCommandArrives) {
    Board b;
    b.m->Out16(kData, 7);
    b.m->Out16(kCommand, 0x8027);
    // Counts as the one fault, and the 9 does not reach the register: the write under way keeps
    // the 7.
    b.m->Out16(kData, 9); // too late, and refused while busy
    EXPECT_TRUE(b.WaitStatus(0x8000, 0));
    EXPECT_EQ(b.ReadReg(0x27), 7);
    EXPECT_EQ(b.m->Faults(), 1u);
}

TEST(Protocol, DataReadWhileBusyAnswersTheOldLatch) {
    Board b;
    b.WriteReg(0x27, 11);
    b.WriteReg(0x28, 22);
    EXPECT_EQ(b.ReadReg(0x27), 11);
    b.m->Out16(kCommand, 0x0028);
    // The latch still holds the 11 of the read before, not the 22 on its way. The early read is
    // answered but counted as a fault.
    EXPECT_EQ(b.m->In16(kData), 11);
    EXPECT_EQ(b.m->Faults(), 1u);
}

TEST(Protocol, UnknownAndReadOnlyRegistersAreFaults) {
    Board b("range=2");
    b.WriteReg(0x0123, 1);
    EXPECT_EQ(b.ReadReg(0x0123), 0);
    b.WriteReg(0x2D, 3);
    EXPECT_EQ(b.ReadReg(0x2D), 2);
    // Three: the write and the read of the unknown register, and the write to the read-only 0x2D.
    // Reading 0x2D is allowed and still gives the 2 from the settings.
    EXPECT_EQ(b.m->Faults(), 3u);
}

TEST(Protocol, UnusedBoardPortsAreFaults) {
    Board b;
    EXPECT_EQ(b.m->In16(0x228), 0xFFFF);
    EXPECT_EQ(b.m->In16(kReset), 0xFFFF);
    b.m->Out16(kId, 1);
    b.m->Out16(0x221, 1);
    // Each of the four accesses counts, reads and writes alike.
    EXPECT_EQ(b.m->Faults(), 4u);
}

TEST(Protocol, EightBitAccessToTheBoardIsAFaultAndDoesNothing) {
    Board b;
    // A channel is set up first, so that a start would really put a word in the FIFO; otherwise
    // the empty FIFO below would prove nothing.
    b.SingleChannel(0, kNormal);
    EXPECT_EQ(b.m->In8(kId), 0xFF);
    b.m->Out8(kFifo, 0); // would start a conversion as a word
    b.Step(10 * kUs);
    EXPECT_EQ(b.Status() & 0x4000, 0);
    EXPECT_EQ(b.m->Faults(), 2u);
}

TEST(Protocol, UnmappedPortsFloatHigh) {
    Board b;
    EXPECT_EQ(b.m->In16(0x300), 0xFFFF);
    EXPECT_EQ(b.m->In8(0x61), 0xFF);
    b.m->Out16(0x300, 0x1234);
    EXPECT_EQ(b.m->In16(0x300), 0xFFFF);
    // Ports outside the board float without a fault, unlike the board's own unused ports.
    EXPECT_EQ(b.m->Faults(), 0u);
}

TEST(Protocol, ResetRestoresThePowerUpState) {
    Board b;
    b.ScanList(0, 3, kNormal, true);
    b.Thresholds(10, 9);
    b.Divider(1000);
    b.Counter(77);
    b.Convert();
    // This conversion has time to finish and its word is not read, so the reset has a FIFO to
    // empty.
    b.Start();
    b.Step(10 * kUs);
    b.ResetBoard();
    EXPECT_EQ(b.Status(), 0) << "FIFO empty, flag clear, not busy";
    EXPECT_EQ(b.ReadReg(0x424), 0);
    EXPECT_EQ(b.ReadReg(0x27), 0x8000);
    EXPECT_EQ(b.ReadReg(0x28), 0x7FFF);
    EXPECT_EQ(b.ReadCounter(), 0u);
    EXPECT_EQ(b.ReadReg(0x42A), 0);
    EXPECT_EQ(b.ReadReg(0x422), 0);
    EXPECT_EQ(b.m->Faults(), 0u);
}

TEST(Protocol, BoardIgnoresCommandsWhileHeldInReset) {
    Board b;
    // 0xFFFF holds the board in reset and 0 lets it go.
    b.m->Out16(kReset, 0xFFFF);
    b.m->Out16(kData, 3);
    b.m->Out16(kCommand, 0x8027);
    EXPECT_EQ(b.Status(), 0);
    b.m->Out16(kReset, 0);
    EXPECT_EQ(b.ReadReg(0x27), 0x8000);
    b.m->Out16(kReset, 0x1234);
    // Three: the data word and the command sent during the reset, and a reset word that is neither
    // 0xFFFF nor 0.
    EXPECT_EQ(b.m->Faults(), 3u);
}

TEST(Protocol, StuckBusyBitNeverClears) {
    Board b("busy=stuck");
    b.m->Out16(kData, 1);
    b.m->Out16(kCommand, 0x8027);
    b.Step(2000 * kMs);
    // Two seconds of the board's time have passed and the bit is still set. The first command was
    // accepted, so only the one below is a fault.
    EXPECT_EQ(b.Status() & 0x8000, 0x8000);
    b.m->Out16(kCommand, 0x0027);
    EXPECT_EQ(b.m->Faults(), 1u) << "a command while busy";
}

TEST(Protocol, DumpShowsRegistersFifoAndControllers) {
    Board b;
    b.WriteReg(0x424, 0x10);
    b.Convert();
    b.Start();
    b.Step(5 * kUs);
    std::string dump = b.m->Dump();
    EXPECT_NE(dump.find("control=0x0010"), std::string::npos) << dump;
    // One word, not two: Convert reads its own back, and the one from Start stays.
    EXPECT_NE(dump.find("fifo=1/65536"), std::string::npos) << dump;
    EXPECT_NE(dump.find("pic0 irr=00 imr=b8 isr=00 pic1 irr=00 imr=8d isr=00"), std::string::npos)
        << dump;
    // The dump has to stay on one line.
    EXPECT_EQ(dump.find('\n'), std::string::npos);
}

} // namespace
} // namespace qm70::sim::test
