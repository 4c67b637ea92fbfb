// Random values to random ports and registers: the machine must neither crash
// nor hang, and stay deterministic on the stepped clock.
#include <atomic>
#include <random>
#include <thread>

#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

// Plays seeded random traffic into a simulated board and checks what must hold whatever was
// written. RandomStep makes one access or time step. RandomRun repeats it on a fresh Board and
// returns the final dump and clock as one string, which two tests then inspect or compare. The
// last test puts a second thread beside the main one and lets both work on the same machine.
const std::uint16_t kRegisters[] = {0x26,  0x27,  0x28,  0x2D,  0x31,  0x412, 0x414, 0x420,
                                    0x421, 0x422, 0x424, 0x425, 0x426, 0x42A, 0x42B, 0x123};

// One random access, step of time or interrupt acknowledge.
void RandomStep(Board& b, std::mt19937& rng) {
    Machine& m = *b.m;
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    std::uint16_t value = std::uint16_t(rng());
    if (pick(4) == 0) value &= 0x3FF; // small numbers are the interesting ones
    switch (pick(12)) {
    case 0:
        m.Out16(kData, value);
        break;
    case 1:
        // The 16 in pick(16) is the length of kRegisters and has to change with the table.
        m.Out16(kCommand, std::uint16_t(kRegisters[pick(16)] | (pick(2) ? 0x8000 : 0)));
        break;
    case 2:
        b.WriteReg(kRegisters[pick(16)], value);
        break;
    case 3:
        b.ReadReg(kRegisters[pick(16)]);
        break;
    case 4:
        m.In16(std::uint16_t(0x220 + pick(16)));
        break;
    case 5:
        m.Out16(std::uint16_t(0x220 + pick(16)), value);
        break;
    case 6:
        m.Out16(kFifo, 0);
        break;
    case 7:
        for (unsigned i = pick(100); i > 0; --i)
            m.In16(kFifo);
        break;
    case 8:
        pick(2) ? m.Out8(std::uint16_t(0x220 + pick(16)), std::uint8_t(value)) : void(m.In8(0x222));
        break;
    case 9: {
        const std::uint16_t pic[] = {0x20, 0x21, 0xA0, 0xA1};
        pick(2) ? m.Out8(pic[pick(4)], std::uint8_t(value)) : void(m.In8(pic[pick(4)]));
        break;
    }
    case 10:
        b.Step(SimNs(pick(5000)) * kUs);
        break;
    case 11: { // what the CPU's interrupt timer does
        if (m.pics().InterruptRequested()) m.pics().Acknowledge();
        SimNs next = m.NextInterruptTime();
        // kNever is ruled out before the subtraction, and the clock moves only for an event less
        // than 100 ms ahead, so one step cannot leap far through simulated time.
        if (next != kNever && next - b.Now() < 100 * kMs) m.clock().WaitUntil(next);
        m.AdvanceTo(next);
        break;
    }
    }
}

std::string RandomRun(unsigned seed, int steps) {
    Board b("fifo=1024 mask1=0 mask2=0");
    std::mt19937 rng(seed);
    for (int i = 0; i < steps; ++i)
        RandomStep(b, rng);
    EXPECT_LE(b.Count(), 1024u);
    EXPECT_EQ(b.Status() & 0x1FFF, 0);
    // The time is part of the result so that two runs ending in the same state at different
    // moments still compare unequal.
    return b.m->Dump() + " t=" + std::to_string(b.Now());
}

TEST(Robustness, RandomAccessesNeitherCrashNorHang) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::string dump = RandomRun(seed, 4000);
        EXPECT_EQ(dump.find('\n'), std::string::npos);
    }
}

TEST(Robustness, TheSameAccessesGiveTheSameMachine) {
    EXPECT_EQ(RandomRun(42, 3000), RandomRun(42, 3000));
}

TEST(Robustness, TimerThreadAndProgramShareTheMachine) {
    Board b("fifo=4096 mask1=0 mask2=0");
    b.ScanList(0, 3, kNormal);
    b.Thresholds(64, 63);
    b.WriteReg(0x414, 5);
    b.WriteReg(0x414, 0x55);
    b.Divider(88);
    b.WriteReg(0x424, 0x21);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    b.m->Share();
    std::thread timer([&] {
        while (!stop) {
            SimNs next = b.m->NextInterruptTime();
            // Capped at the present, so this thread never asks the machine to run ahead of the
            // clock.
            b.m->AdvanceTo(std::min(next, b.Now()));
            if (b.m->pics().InterruptRequested()) {
                b.m->pics().Acknowledge();
                // The end-of-interrupt command to the first controller; until it comes, an 8259
                // holds back requests of the same or lower priority.
                b.m->pics().Write(0x20, 0x20);
                ++taken;
            }
        }
    });
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        if (rng() % 2 == 0)
            b.Step(100 * kUs);
        else
            b.Fifo();
    }
    stop = true;
    timer.join();
    EXPECT_LE(b.Count(), 4096u);
    // The thread may see stop while a request is still pending, so a pending request counts as
    // well as a taken one.
    EXPECT_TRUE(taken.load() > 0 || b.m->pics().InterruptRequested()) << "the edge came";
}

} // namespace
} // namespace qm70::sim::test
