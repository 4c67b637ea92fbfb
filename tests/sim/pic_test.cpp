// The 8259 pair, driven as the CPU, the devices and intmode drive it. Each case
// is a script of steps (numbers in hex):
//   out P V   byte to port P        in P V     byte from port P must be V
//   raise N   device line N high    lower N    device line N low
//   ack V     the CPU takes an interrupt, vector V
//   spurious V  the CPU's acknowledge finds nothing: vector V, nothing in service
//   none      no interrupt is requested
#include <sstream>

#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

struct PicCase {
    const char* name;
    const char* script;
};

class PicScript : public ::testing::TestWithParam<PicCase> {};

TEST_P(PicScript, Runs) {
    Board b;
    Machine& m = *b.m;
    std::stringstream steps(GetParam().script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream in(step);
        std::string op;
        unsigned a = 0, v = 0;
        in >> op >> std::hex >> a >> v;
        SCOPED_TRACE(step + " | " + m.Dump());
        if (op == "out") {
            m.Out8(std::uint16_t(a), std::uint8_t(v));
        } else if (op == "in") {
            EXPECT_EQ(m.In8(std::uint16_t(a)), v);
        } else if (op == "raise" || op == "lower") {
            m.pics().SetLine(int(a), op == "raise");
        } else if (op == "ack" || op == "spurious") {
            ASSERT_EQ(m.pics().InterruptRequested(), op == "ack");
            InterruptAck ack = m.pics().Acknowledge();
            EXPECT_EQ(ack.vector, a);
            EXPECT_EQ(ack.spurious, op == "spurious");
        } else if (op == "none") {
            EXPECT_FALSE(m.pics().InterruptRequested());
        } else {
            FAIL() << "bad step";
        }
    }
    EXPECT_EQ(m.Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicScript,
    ::testing::Values(
        PicCase{"UnmaskedEdgeRequests", "out 21 00; raise 5; ack 0d; none"},
        PicCase{"MaskedLineWaitsForItsUnmasking", "raise 5; none; in 20 20; out 21 98; ack 0d"},
        PicCase{"EdgesWhileInServiceAreOneHeldRequest",
                "out 21 00; raise 3; ack 0b; lower 3; raise 3; lower 3; raise 3; none;"
                "out 20 20; ack 0b; none"},
        PicCase{"LowerPriorityWaitsForTheEoi",
                "out 21 00; raise 3; ack 0b; raise 5; none; out 20 20; ack 0d"},
        PicCase{"HigherPriorityInterruptsService",
                "out 21 00; raise 5; ack 0d; raise 3; ack 0b; out 20 20; out 20 0b; in 20 20"},
        PicCase{"EoiWithNothingInServiceIsIgnored",
                "out 21 00; out 20 20; out 20 0b; in 20 00; raise 4; ack 0c; out 20 20; out 20 20;"
                "in 20 00"},
        PicCase{"SpecificEoi",
                "out 21 00; raise 5; ack 0d; raise 3; ack 0b; out 20 65; out 20 0b; in 20 08"},
        PicCase{"SlaveLinesGoThroughMasterInputTwo",
                "out 21 00; out a1 00; raise a; ack 72; out a0 0b; in a0 04; out 20 0b; in 20 04;"
                "out a0 20; out 20 20; in a0 00; in 20 00"},
        PicCase{"MaskingMasterLineTwoSilencesTheSlave",
                "out 21 04; out a1 00; raise a; none; out 21 00; ack 72"},
        PicCase{"SlaveLinesRankBetweenOneAndThree",
                "out 21 00; out a1 00; raise 3; raise 9; ack 71; raise 1; ack 09"},
        PicCase{"BusLineTwoUsesTheMastersVector", "out 21 00; raise 2; ack 0a"},
        PicCase{"HighestSlaveLineLast",
                "out 21 00; out a1 00; raise f; raise b; ack 73; out a0 20; out 20 20; ack 77"},
        PicCase{"MaskRegistersReadBack",
                "in 21 b8; in a1 8d; out 21 5a; in 21 5a; out a1 01; in a1 01"},
        PicCase{
            "InitialisationSetsTheVectorBase",
            "raise 1; out 20 11; out 21 50; out 21 04; out 21 01; in 21 00; none; lower 1; raise 1;"
            "ack 51"},
        PicCase{"AcknowledgeWithNothingRequestedIsSpurious",
                "spurious 0f; in 20 00; out 20 0b; in 20 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pic, WordAccessSplitsIntoTheTwoBytePorts) {
    Board b;
    EXPECT_EQ(b.m->In16(0x20), 0xB800) << "IRR at 0x20, IMR at 0x21";
    b.m->Out16(0xA0, 0x0000); // OCW2 0 (ignored), then IMR 0
    EXPECT_EQ(b.m->In8(0xA1), 0x00);
}

TEST(Pic, StartMasksComeFromTheSettings) {
    Board b("mask1=0x12 mask2=0xFE");
    EXPECT_EQ(b.m->In8(0x21), 0x12);
    EXPECT_EQ(b.m->In8(0xA1), 0xFE);
}

} // namespace
} // namespace qm70::sim::test
