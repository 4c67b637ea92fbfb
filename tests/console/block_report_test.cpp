// The block report's statistics against the samples taken one by one, for
// both block shapes and both data kinds, with the codes at the edges of the
// signed and unsigned ranges where they are most easily mistaken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "board/board.h"
#include "console/block.h"
#include "platform/keys/key_script.h"
#include "platform/keys/terminal_keys.h"
#include "platform/textcon/console.h"
#include "platform/textcon/virtual_screen.h"

namespace {

struct Case {
    const char* name;
    bool single_ended; // 16 channels, else 8
    bool signed_data;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class BlockReport : public ::testing::TestWithParam<Case> {};

TEST_P(BlockReport, HasTheFiguresOfTheSamplesTakenOneByOne) {
    const Case& c = GetParam();
    SingleEnded = c.single_ended;
    SetBlockShape();
    SignedData = c.signed_data;
    VoltsPerCode = 5.0 / 32767.0;

    // Random words with the edge codes planted: each channel gets some of
    // 0, 1, 32767, 32768, 65534 and 65535, in the first scan, the last one
    // or in between.
    std::mt19937 random(7);
    for (int i = 0; i < BlockWords; ++i)
        BlockBuffer[i] = std::uint16_t(random());
    const std::uint16_t edges[] = {0, 1, 32767, 32768, 65534, 65535};
    for (int channel = 0; channel < ChannelCount; ++channel) {
        for (int k = 0; k < 3; ++k) {
            int scan = k == 0 ? 0 : k == 1 ? ScansPerBlock - 1 : int(random() % ScansPerBlock);
            BlockBuffer[scan * ChannelCount + channel] = edges[(channel + 2 * k) % 6];
        }
    }
    // Channel 0 holds one code only: its extremes are equal.
    for (int scan = 0; scan < ScansPerBlock; ++scan)
        BlockBuffer[scan * ChannelCount] = 40000;

    auto owned = std::make_unique<qm70::textcon::VirtualScreen>();
    qm70::textcon::VirtualScreen* screen = owned.get();
    qm70::textcon::Install(std::move(owned), nullptr, nullptr);
    ReportBlock();

    for (int channel = 0; channel < ChannelCount; ++channel) {
        std::int32_t minimum = StartMinimum, maximum = StartMaximum, sum = 0;
        for (int scan = 0; scan < ScansPerBlock; ++scan) {
            std::int32_t sample = BlockBuffer[scan * ChannelCount + channel];
            if (SignedData) sample = ToSigned(sample);
            minimum = std::min(minimum, sample);
            maximum = std::max(maximum, sample);
            sum += sample;
        }
        const ChannelStatistics& s = BlockStatistics[channel];
        EXPECT_EQ(s.Minimum, minimum) << "channel " << channel;
        EXPECT_EQ(s.Maximum, maximum) << "channel " << channel;
        EXPECT_EQ(s.Sum, sum / ScansPerBlock) << "channel " << channel; // the mean
    }
    std::int32_t code = SignedData ? ToSigned(40000) : 40000;
    EXPECT_EQ(screen->Row(3).rfind("(Normal)  Channel 0 Data " + std::to_string(code) + "  ", 0),
              0u)
        << screen->Row(3);
    EXPECT_NE(screen->Row(2 + ChannelCount).find("Channel " + std::to_string(LastChannel)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlockReport,
                         ::testing::Values(Case{"SixteenSigned", true, true},
                                           Case{"SixteenUnsigned", true, false},
                                           Case{"EightSigned", false, true},
                                           Case{"EightUnsigned", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
