// What the machine writes to the trace beyond the port accesses themselves.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/trace/trace.h"
#include "tests/sim/board_ports.h"

namespace qm70::sim::test {
namespace {

class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qm70-sim-trace-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        std::string error;
        ASSERT_TRUE(trace::Open(path_.c_str(), &error)) << error;
        SetMachineClock(&b.m->clock());
    }
    void TearDown() override {
        std::string error;
        trace::Open("/dev/null", &error);
        SetMachineClock(nullptr);
        std::remove(path_.c_str());
    }
    std::string Text() {
        trace::Flush();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Board b{"fifo=16"};
    std::string path_;
};

TEST_F(Trace, EightBitBoardAccessIsTracedAsAFault) {
    b.m->In8(kCommand);
    b.m->Out8(kFifo, 0x12);
    EXPECT_EQ(Text(), "0.000 fault in8 0x0222\n"
                      "0.000 in8 0x222 0xff\n"
                      "1.000 fault out8 0x0220\n"
                      "1.000 out8 0x220 0x12\n");
}

TEST_F(Trace, UnmappedPortIsNamedOnce) {
    b.m->In16(0x300);
    b.m->In16(0x300);
    b.m->Out16(0x300, 1);
    b.m->In8(0x301);
    EXPECT_EQ(Text(), "0.000 unmapped port 0x0300\n"
                      "0.000 in16 0x0300 0xffff x2\n"
                      "2.000 out16 0x0300 0x0001\n"
                      "3.000 unmapped port 0x0301\n"
                      "3.000 in8 0x301 0xff\n");
}

TEST_F(Trace, OverflowShowsWhenItBeginsAndHowManySamplesWereLost) {
    b.SingleChannel(0, kNormal);
    for (int i = 0; i < 19; ++i) {
        b.Start();
        b.Step(2 * kUs);
    }
    b.Fifo();
    std::string text = Text();
    std::size_t begins = text.find("qm70 fifo overflow: full, samples lost\n");
    std::size_t ends = text.find("qm70 fifo overflow ended: 3 samples lost\n");
    EXPECT_NE(begins, std::string::npos) << text;
    EXPECT_NE(ends, std::string::npos) << text;
    EXPECT_LT(begins, ends);
}

TEST_F(Trace, ProtocolFaultsAreNamed) {
    b.m->Out16(kCommand, 0x8123);
    EXPECT_NE(Text().find("fault qm70 unknown register 0x0123\n"), std::string::npos) << Text();
}

} // namespace
} // namespace qm70::sim::test
