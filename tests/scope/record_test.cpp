// Records on the simulated board, in process: what lands in SampleBuffer.
#include "scope_fixture.h"

#include "platform/boot/boot.h"
#include "platform/sim/machine.h"

namespace qm70::test {
namespace {

class RecordTest : public ScopeScreen {
  protected:
    void SetUp() override {
        Start("vga");
        std::string error;
        machine = boot::BootSimulated("clock=stepped noise=0 ch0=sine:4:100", &error);
        ASSERT_TRUE(machine) << error;
        SetUpBoard();
        SetDefaultSettings();
        ShowAllSettings();
    }
    void TearDown() override {
        ScopeScreen::TearDown();
        boot::Shutdown();
    }
    sim::Machine* machine = nullptr;
};

TEST_F(RecordTest, ShortRecordAfterALongOneKeepsTheTail) {
    for (auto& s : SampleBuffer)
        s = 0x5555;
    ScopeSettings.RecordLengthIndex = 6;
    ASSERT_TRUE(AcquireRecord());
    std::vector<std::uint16_t> first(std::begin(SampleBuffer), std::end(SampleBuffer));
    EXPECT_EQ(first[0], 0x5555) << "entry 0 is never filled";
    int changed = 0;
    for (int i = 1; i <= 20000; ++i)
        changed += first[i] != 0x5555;
    EXPECT_GT(changed, 19000);
    ScopeSettings.RecordLengthIndex = 1;
    ASSERT_TRUE(AcquireRecord());
    EXPECT_NE(std::vector<std::uint16_t>(SampleBuffer + 1, SampleBuffer + 401),
              std::vector<std::uint16_t>(first.begin() + 1, first.begin() + 401));
    EXPECT_EQ(std::vector<std::uint16_t>(SampleBuffer + 401, SampleBuffer + 20001),
              std::vector<std::uint16_t>(first.begin() + 401, first.end()));
}

// The channel the CHAN control shows never reaches the board.
TEST_F(RecordTest, ChannelSettingDoesNotChangeTheInput) {
    ScopeSettings.Mode = 2; // Auto: the trigger input starts both records on one phase
    ASSERT_TRUE(AcquireRecord());
    std::vector<std::uint16_t> a(SampleBuffer + 1, SampleBuffer + 401);
    ScopeSettings.Channel = 5;
    ASSERT_TRUE(AcquireRecord());
    std::vector<std::uint16_t> b(SampleBuffer + 1, SampleBuffer + 401);
    // Both records show channel 0's sine from the same phase on.
    for (int i = 0; i < 400; i += 50)
        EXPECT_NEAR(int(std::int16_t(a[i])), int(std::int16_t(b[i])), 40) << i;
}

} // namespace
} // namespace qm70::test
