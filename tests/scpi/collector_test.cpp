// The acquisitions the collector hands over, found by the board library
// driving the simulated machine (stepped clock) through the bus tap, beside
// a capture: their words are the capture's, one for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "platform/bus/backend.h"
#include "platform/bus/bus.h"
#include "platform/capture/capture.h"
#include "platform/tap/bus_tap.h"
#include "platform/clock/clock.h"
#include "platform/sim/machine.h"
#include "platform/waveform/collector.h"

namespace qm70::waveform {
namespace {

class CollectorTest : public testing::Test {
  protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("qm70-collector-" + std::to_string(::getpid()) + ".csv");
        std::string error;
        machine = sim::CreateMachine("clock=stepped noise=0.01 seed=3", &error);
        ASSERT_TRUE(machine) << error;
        ASSERT_TRUE(capture.Open(path.string(), "test", true, &error)) << error;
        tap = std::make_unique<tap::BusTap>(*machine, machine->clock());
        tap->Show(tap::Listener::kCapture, tap::Sink::Of(capture));
        tap->Show(tap::Listener::kAcquisitions, tap::Sink::Of(collector));
        SetMachineClock(&machine->clock());
        SetBusBackend(tap.get());
        SetBaseAddress(0x220);
        SetSingleChannel(0, 0);
        ReadRange();
    }
    void TearDown() override {
        SetBusBackend(nullptr);
        SetMachineClock(nullptr);
        std::filesystem::remove(path);
    }
    void Wait(SimNs ns) { machine->clock().WaitUntil(machine->clock().Now() + ns); }
    // The capture's codes, from row `from` on (rows of conversions only).
    std::vector<std::uint16_t> CapturedCodes(std::size_t from) {
        capture.Flush();
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        std::vector<std::uint16_t> codes;
        while (std::getline(in, line)) {
            std::size_t c3 = 0;
            for (int i = 0; i < 3; ++i)
                c3 = line.find(',', c3) + 1;
            codes.push_back(std::uint16_t(std::stoul(line.substr(c3))));
        }
        return {codes.begin() + std::ptrdiff_t(from), codes.end()};
    }
    const Acquisition& Last() {
        const Acquisition* a = latest.Take();
        EXPECT_NE(a, nullptr);
        static const Acquisition none;
        return a ? *a : none;
    }

    std::filesystem::path path;
    std::unique_ptr<sim::Machine> machine;
    capture::Capture capture;
    Latest latest;
    Collector collector{latest};
    std::unique_ptr<tap::BusTap> tap;
};

TEST_F(CollectorTest, AChannelIsAThousandConversionsOfOneEntry) {
    SelectChannel(2, 0);
    for (int i = 0; i < 999; ++i)
        ReadPolledSample();
    SelectChannel(3, 8); // the run of 999 ends unfinished
    for (std::size_t i = 0; i < Collector::kSingleRun; ++i)
        ReadPolledSample();
    EXPECT_EQ(latest.count(), 1u);
    const Acquisition& a = Last();
    EXPECT_EQ(a.kind, Kind::kChannel);
    EXPECT_EQ(a.entries, 1u);
    // The channel is in the low byte and the second argument of SelectChannel in the high byte:
    // (3, 8) gives 0x0803.
    EXPECT_EQ(a.entry[0], 0x0803);
    EXPECT_EQ(a.words, CapturedCodes(999));
    EXPECT_GT(a.interval_ns, 0.0);
}

// A threshold of whole scans, and one that is not: the second block then
// starts in the middle of the scan, and its entries are named from there.
struct BlockCase {
    const char* name;
    std::uint16_t block;
    friend void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }
};

class FreeRunBlock : public CollectorTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(FreeRunBlock, IsTheThresholdsWordsFromAMultipleOfIt) {
    const std::uint16_t block = GetParam().block;
    SetFifoThresholds(block, block - 1);
    SetScanList(0, 7, 0);
    SetConversionRate(100000);
    StartPaced();
    for (int n = 0; n < 2; ++n) {
        Wait(SimNs(block) * 10'000);
        for (int i = 0; i < block; ++i)
            PortIn16(FifoPort);
    }
    EXPECT_EQ(latest.count(), 2u);
    const Acquisition& a = Last();
    EXPECT_EQ(a.kind, Kind::kBlock);
    EXPECT_EQ(a.number, 2u);
    ASSERT_EQ(a.entries, 8u);
    for (unsigned i = 0; i < a.entries; ++i)
        EXPECT_EQ(a.entry[i], (block + i) % 8) << "entry " << i; // channel k is entry k
    EXPECT_EQ(a.interval_ns, 10'000.0);
    EXPECT_EQ(a.words, CapturedCodes(block));
}

INSTANTIATE_TEST_SUITE_P(Blocks, FreeRunBlock,
                         testing::Values(BlockCase{"WholeScans", 800},
                                         BlockCase{"FromTheMiddleOfAScan", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A block that the threshold flag announced before the program came for it
// (the check a block program ends on) may follow lost words: none of that
// run's blocks is handed out.
TEST_F(CollectorTest, NoBlockOfARunThatReportedAnOverrunIsHandedOut) {
    constexpr std::uint16_t kBlock = 800;
    SetFifoThresholds(kBlock, kBlock - 1);
    SetScanList(0, 7, 0);
    SetConversionRate(100000);
    StartPaced();
    // Two blocks' worth, 1600 conversions over 16 ms, pile up unread, so the flag is already up at
    // the first check.
    Wait(SimNs(kBlock) * 2 * 10'000);
    ASSERT_TRUE(FifoThresholdReached());
    for (int block = 0; block < 2; ++block)
        for (int i = 0; i < kBlock; ++i)
            PortIn16(FifoPort);
    EXPECT_EQ(latest.count(), 0u);
}

TEST_F(CollectorTest, ARecordIsEveryWordItsCounterAskedFor) {
    SetConversionInterval(12.5e-6);
    WriteReg(0x424, 0x181);
    SetSampleCount(400);
    // The clock is moved on in steps of 100 us; 400 conversions at 12.5 us take 5 ms, about 50
    // rounds.
    while (!SampleCountDone())
        Wait(100'000);
    for (int i = 0; i < 399; ++i)
        PortIn16(FifoPort);
    EXPECT_EQ(latest.count(), 0u); // one word short
    PortIn16(FifoPort);
    EXPECT_EQ(latest.count(), 1u);
    const Acquisition& a = Last();
    EXPECT_EQ(a.kind, Kind::kRecord);
    EXPECT_EQ(a.words.size(), 400u);
    // Comparing from row 0 also shows that no conversion was captured before the record.
    EXPECT_EQ(a.words, CapturedCodes(0));
}

} // namespace
} // namespace qm70::waveform
