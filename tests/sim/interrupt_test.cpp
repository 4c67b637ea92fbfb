// The board's interrupt line: register 0x414, the edge on the 8259 pair, and
// the interface the CPU's interrupt timer uses.
#include "tests/sim/board_ports.h"

#include "platform/core/events.h"

namespace qm70::sim::test {
namespace {

// The flag sets when the FIFO reaches 8 words and clears when reads bring it down to 7.
constexpr std::uint16_t kBlock = 8;

// A board with both controllers unmasked, thresholds at kBlock / kBlock - 1,
// and its interrupt on `line` as the board library selects it.
class Interrupts : public ::testing::Test {
  protected:
    // Replaces the board, so a test that loops over cases starts each with an empty FIFO and fresh
    // controllers. The line number is written first without the enable bits 0x50, then with them.
    void Make(int line, const std::string& settings = "") {
        board = std::make_unique<Board>("mask1=0 mask2=0 " + settings);
        board->ScanList(0, 0, kNormal, true);
        board->Thresholds(kBlock, kBlock - 1);
        board->WriteReg(0x414, std::uint16_t(line));
        board->WriteReg(0x414, std::uint16_t(line | 0x50));
    }
    // Starts conversions one at a time, with 2 us after each so that its word is in the FIFO
    // before the next start.
    void Convert(int n) {
        for (int i = 0; i < n; ++i) {
            board->Start();
            board->Step(2 * kUs);
        }
    }
    // What the CPU's timer does: bring the lazy board up to now, then ask the controllers.
    bool Requested() {
        board->m->AdvanceTo(board->Now());
        return board->m->pics().InterruptRequested();
    }
    std::unique_ptr<Board> board;
};

TEST_F(Interrupts, ThresholdRaisesAnEdgeOnTheSelectedLine) {
    struct {
        int line;
        std::uint8_t vector;
    } cases[] = {{2, 0x0A}, {3, 0x0B}, {5, 0x0D}, {7, 0x0F}, {9, 0x71}, {10, 0x72}, {15, 0x77}};
    for (auto c : cases) {
        Make(c.line);
        Convert(kBlock - 1);
        EXPECT_FALSE(Requested()) << "line " << c.line;
        Convert(1);
        ASSERT_TRUE(Requested()) << "line " << c.line << ": " << board->m->Dump();
        InterruptAck ack = board->m->pics().Acknowledge();
        EXPECT_EQ(ack.vector, c.vector);
        EXPECT_EQ(ack.line, c.line);
    }
}

TEST_F(Interrupts, OneEdgeUntilTheFlagClearsAgain) {
    Make(5);
    Convert(kBlock);
    ASSERT_TRUE(Requested());
    EXPECT_EQ(board->m->pics().Acknowledge().vector, 0x0D);
    board->m->Out8(0x20, 0x20);
    Convert(3);
    EXPECT_FALSE(Requested()) << "the line stays high: no new edge";
    // 8 + 3 words less 4 reads leaves 7, the lower threshold; one more conversion makes 8 again
    // and a new edge.
    for (int i = 0; i < 4; ++i)
        board->Fifo(); // 7 words: the flag clears, the line drops
    EXPECT_FALSE(Requested());
    Convert(1);
    EXPECT_TRUE(Requested()) << board->m->Dump();
}

TEST_F(Interrupts, LineNeedsBothEnableBits) {
    for (std::uint16_t value : {0x05, 0x15, 0x45}) {
        Make(5);
        board->WriteReg(0x414, value);
        Convert(kBlock);
        EXPECT_FALSE(Requested()) << std::hex << value;
        board->WriteReg(0x414, 0x55);
        EXPECT_TRUE(Requested()) << "enabling with the flag set gives the edge";
    }
}

TEST_F(Interrupts, MovingTheLineDropsTheOldOne) {
    Make(5);
    Convert(kBlock);
    board->WriteReg(0x414, 0x53);
    Pic8259 master = board->m->pics().master();
    EXPECT_EQ(master.input, 0x08) << "line 3 high, line 5 low";
    EXPECT_EQ(master.irr, 0x28) << "both edges were seen";
}

TEST_F(Interrupts, FaultsKeepTheLineLow) {
    for (const char* fault : {"irq=never", "threshold=never"}) {
        Make(5, fault);
        EXPECT_EQ(board->m->NextInterruptTime(), kNever) << fault;
        Convert(kBlock + 2);
        EXPECT_FALSE(Requested()) << fault;
    }
}

TEST_F(Interrupts, TimerLearnsWhenTheEdgeComesAndBringsItThere) {
    Make(5);
    board->WriteReg(0x424, 0);
    board->WriteReg(0x422, 0);
    board->Divider(10000);
    board->WriteReg(0x424, 0x21);
    // The first conversion begins at the start, so the 8th begins 7 x 200 us = 1.4 ms later.
    SimNs edge = board->m->NextInterruptTime();
    ASSERT_NE(edge, kNever);
    EXPECT_GT(edge, board->Now() + 1 * kMs);
    EXPECT_LT(edge, board->Now() + 2 * kMs) << "the 8th word at 200 us each";
    board->m->clock().WaitUntil(edge - 1);
    board->m->AdvanceTo(edge - 1);
    EXPECT_FALSE(board->m->pics().InterruptRequested());
    board->m->clock().WaitUntil(edge);
    board->m->AdvanceTo(edge);
    EXPECT_TRUE(board->m->pics().InterruptRequested());
    EXPECT_EQ(board->m->NextInterruptTime(), kNever) << "the line is high until read down";
}

int g_notified = 0;
void Notify() {
    ++g_notified;
}

TEST_F(Interrupts, RequestListenerHearsTheRise) {
    Make(5);
    g_notified = 0;
    board->m->pics().SetRequestListener(Notify);
    Convert(kBlock);
    // Called for its effect: it brings the board up to now, which passes the edge to the
    // controllers.
    Requested();
    EXPECT_EQ(g_notified, 1);
    Convert(1);
    Requested();
    EXPECT_EQ(g_notified, 1);
}


void PostInterrupt() {
    core::Post(core::Event::kInterrupt);
}

// A halt on the stepped clock lasts until the board's interrupt or the asked
// time, whichever comes first, however far beyond a held read's 10 ms either
// is: the 8th word comes at 8 x 40 ms.
TEST_F(Interrupts, SteppedHaltWaitsForTheEdgeOrTheAskedTime) {
    core::InitMainFlow();
    struct {
        const char* settings;
        SimNs wait; // from the start of the halt
        bool edge;  // the edge comes before the asked time
    } cases[] = {{"", 2000 * kMs, true}, {"", 100 * kMs, false}, {"irq=never", 2000 * kMs, false}};
    for (auto c : cases) {
        Make(5, c.settings);
        board->m->ConnectInterruptOutput(PostInterrupt);
        board->WriteReg(0x424, 0);
        board->WriteReg(0x422, 0);
        board->Divider(2000000);
        board->WriteReg(0x424, 0x21);
        const SimNs start = board->Now();
        const SimNs edge = board->m->NextInterruptTime();
        {
            core::Instruction halt; // what it posts is taken as the step ends
            board->m->Halt(start + c.wait);
            EXPECT_EQ(core::EventPending(), c.edge) << c.settings;
        }
        if (c.edge)
            EXPECT_EQ(board->Now(), edge) << board->m->Dump();
        else
            EXPECT_EQ(board->Now(), start + c.wait) << c.settings << ": " << board->m->Dump();
        EXPECT_EQ(board->m->pics().InterruptRequested(), c.edge);
    }
}

} // namespace
} // namespace qm70::sim::test
