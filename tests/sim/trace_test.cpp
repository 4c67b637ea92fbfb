// What the machine writes to the trace beyond the port accesses themselves.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/sim/lanes.h"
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
    // A board of its own, whose pacer runs one channel at the fastest rate
    // until the FIFO holds 1000 words, polling the threshold flag as fifomode
    // does; the first batch takes the lanes. The lines from the pacer's
    // start on.
    std::string PacedRun(Board& big) {
        SetMachineClock(&big.m->clock());
        big.SingleChannel(2, kNormal);
        big.Thresholds(1000, 999);
        big.Divider(88);
        big.WriteReg(0x424, 0x21);
        EXPECT_TRUE(big.WaitStatus(0x2000, 0x2000));
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(big.Fifo(), Range1Code(1.5)) << "word " << i;
        std::string all = Text().substr(before_);
        before_ += all.size();
        return all.substr(all.find("out16 0x0224 0x0021"));
    }

    Board b{"fifo=16"};
    std::string path_;
    std::size_t before_ = 0; // of the trace, what earlier paced runs wrote
};

// The text without its lines about the lanes.
std::string WithoutLanes(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find(" qm70 lanes ") == std::string::npos) kept += line + "\n";
    return kept;
}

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

// The line of the lanes comes with the first batch, amid the status reads in
// which it came about; it leaves them as they were: without it, the trace is
// the trace of the same run on the direct evaluation, words and all.
TEST_F(Trace, TheFirstBatchSaysWhichLaneCodeRunsAndWhyAndChangesNothingElse) {
    Board big("ch2=dc:1.5");
    std::string text = PacedRun(big);
    const std::string line = std::string(" qm70 lanes ") + LaneName(BestLaneCode()) +
                             ": the best this processor runs, checked\n";
    std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find(" qm70 lanes ", at + 1), std::string::npos) << "once";
    // The read it came in is written after it, with its own (earlier) time.
    std::size_t begin = text.rfind('\n', at) + 1;
    std::string next = text.substr(at + line.size(), text.find('\n', at + line.size()));
    EXPECT_NE(next.find(" in16 0x0222 "), std::string::npos) << next;
    EXPECT_LT(std::stod(next), std::stod(text.substr(begin))) << next;

    Board direct("ch2=dc:1.5 lanes=direct");
    std::string direct_text = PacedRun(direct);
    EXPECT_NE(direct_text.find(" qm70 lanes direct: as set\n"), std::string::npos);
    EXPECT_EQ(WithoutLanes(text), WithoutLanes(direct_text));
}

void FirstWordOff(LaneFunction own, const ColumnRun& run) {
    own(run);
    ++run.out[0];
}

// A fault planted in the best code: the check finds it, the next code down
// converts, every word is right, and the trace says which code and why.
TEST_F(Trace, APlantedFaultFallsBackAndTheTraceSaysSo) {
    const LaneCode best = BestLaneCode();
    const LaneCode next = LaneCode(int(best) - 1);
    PlantLaneFault(best, FirstWordOff);
    Board big("ch2=dc:1.5");
    std::string text = PacedRun(big);
    PlantLaneFault(best, nullptr);
    EXPECT_NE(text.find(std::string(" qm70 lanes ") + LaneName(next) + ": " + LaneName(best) +
                        " gave other words than the direct evaluation; " + LaneName(next) +
                        " checked\n"),
              std::string::npos)
        << text.substr(0, 2000);
}

// A trace opened at the first port access: nothing of the file before it,
// the lines before it first once it comes; a run with no access leaves the
// file as it was; early lines that outgrow their room make the file then.
class EarlyTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/qm70-early-trace-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        path_ = dir_ + "/t.trace";
    }
    void TearDown() override {
        std::string error;
        trace::Open("/dev/null", &error);
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // The file's lines without their time stamps, or "(none)".
    std::string Text() {
        trace::Flush();
        if (::access(path_.c_str(), F_OK) != 0) return "(none)";
        std::ifstream in(path_);
        std::string text;
        for (std::string line; std::getline(in, line);)
            text += line.substr(line.find(' ') + 1) + "\n";
        return text;
    }
    std::string dir_, path_;
};

TEST_F(EarlyTrace, IsMadeAtTheFirstPortAccessWithTheEarlierLinesFirst) {
    std::string error;
    ASSERT_TRUE(trace::OpenAtFirstAccess(path_.c_str(), &error)) << error;
    trace::Event("bell");
    EXPECT_EQ(Text(), "(none)");
    trace::Port(true, 16, 0x224, 0x10);
    trace::Event("exit 1");
    EXPECT_EQ(Text(), "bell\nout16 0x0224 0x0010\nexit 1\n");
}

TEST_F(EarlyTrace, LeavesAnEarlierFileAsItWasWhenNoPortIsTouched) {
    std::ofstream(path_) << "1.000 exit 1\n";
    std::string error;
    ASSERT_TRUE(trace::OpenAtFirstAccess(path_.c_str(), &error)) << error;
    trace::Event("bell");
    trace::Event("exit 2");
    ASSERT_TRUE(trace::Open("/dev/null", &error)) << error;
    EXPECT_EQ(Text(), "exit 1\n");
}

TEST_F(EarlyTrace, EarlyLinesBeyondTheirRoomMakeTheFile) {
    std::string error;
    ASSERT_TRUE(trace::OpenAtFirstAccess(path_.c_str(), &error)) << error;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = "cli " + std::to_string(i);
        trace::Event(text.c_str());
        expected += text + "\n";
    }
    EXPECT_EQ(Text(), expected) << "every line, in order, none lost";
}

} // namespace
} // namespace qm70::sim::test
