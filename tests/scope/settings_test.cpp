#include "scope_fixture.h"

namespace qm70::test {
namespace {

TEST(ScopeTexts, VoltsAndTimeOfEveryTableValue) {
    const char* volts[13] = {"", "200 uV", "500 uV", "1 mV",   "2 mV",   "5 mV",  "10 mV",
                             "20 mV", "50 mV", "100 mV", "200 mV", "500 mV", "1 V"};
    for (int i = 1; i <= 12; ++i) EXPECT_STREQ(FormatVolts(VoltsPerDivTable[i]).c_str(), volts[i]);
    const char* times[12] = {"",      "500 uS", "1 mS",   "2 mS",   "5 mS",   "10 mS",
                             "20 mS", "50 mS",  "100 mS", "200 mS", "500 mS", "1 S"};
    for (int i = 1; i <= 11; ++i) EXPECT_STREQ(FormatTime(TimePerDivTable[i]).c_str(), times[i]);
}

TEST(ScopeBounds, VertOffsetLimitPerScale) {
    const std::int16_t limits[13] = {0,   19996, 7996, 3996, 1996, 796, 396,
                                     196, 76,    36,   16,   4,    0};
    for (std::int16_t i = 1; i <= 12; ++i) {
        ScopeSettings.VoltsPerDivIndex = i;
        EXPECT_EQ(VertOffsetLimit(), limits[i]) << i;
    }
    const std::int16_t bounds[7] = {0, 0, 15, 40, 90, 240, 490};
    ScopeSettings.HorzFineOffset = 0;
    for (std::int16_t i = 1; i <= 6; ++i) {
        ScopeSettings.RecordLengthIndex = i;
        EXPECT_EQ(HorzOffsetLimit(), bounds[i]) << i;
    }
}

// Stepping each setting at and away from its bounds.
TEST(ScopeSteps, BoundsAndClamps) {
    SetDefaultSettings();
    auto& s = ScopeSettings;
    // Mode
    s.Mode = 3; StepMode(SmallIncrease); EXPECT_EQ(s.Mode, 3);
    s.Mode = 0; StepMode(SmallDecrease); EXPECT_EQ(s.Mode, 0);
    s.Mode = 0; StepMode(LargeIncrease); EXPECT_EQ(s.Mode, 1);
    s.Mode = 2; StepMode(LargeDecrease); EXPECT_EQ(s.Mode, 1);
    s.Mode = 2; StepMode(ShowOnly); EXPECT_EQ(s.Mode, 2);
    s.Mode = 2; StepMode(9); EXPECT_EQ(s.Mode, 2);
    // Indexes step by one whatever the size of the step, and stop at the ends.
    struct {
        std::int16_t start, max;
        StepCode code;
        std::int16_t end;
    } index_cases[] = {
        {12, 12, SmallIncrease, 12}, {12, 12, LargeIncrease, 12}, {1, 12, SmallDecrease, 1},
        {1, 12, LargeDecrease, 1},   {5, 12, LargeIncrease, 6},   {5, 12, LargeDecrease, 4},
        {11, 11, SmallIncrease, 11}, {6, 6, LargeIncrease, 6},    {3, 6, ShowOnly, 3},
    };
    for (const auto& c : index_cases) {
        std::int16_t index = c.start;
        StepIndex(index, c.max, c.code);
        EXPECT_EQ(index, c.end) << c.start << " code " << int(c.code);
    }
    // V/OFF at 500 mV: L = 4.
    s.VoltsPerDivIndex = 11;
    s.VertOffset = 0; StepVertOffset(LargeIncrease); EXPECT_EQ(s.VertOffset, 4);
    StepVertOffset(SmallIncrease); EXPECT_EQ(s.VertOffset, 4);
    s.VertOffset = 0; StepVertOffset(LargeDecrease); EXPECT_EQ(s.VertOffset, -4);
    s.VertOffset = 2; StepVertOffset(SmallDecrease); EXPECT_EQ(s.VertOffset, 1);
    // At 1 V the offset stays 0.
    s.VoltsPerDivIndex = 12; s.VertOffset = 0;
    StepVertOffset(LargeIncrease); EXPECT_EQ(s.VertOffset, 0);
    // Clamping also runs for ShowOnly.
    s.VertOffset = 9; StepVertOffset(ShowOnly); EXPECT_EQ(s.VertOffset, 0);
    // T/OFF: 20000 samples allow 0..490.
    s.RecordLengthIndex = 6;
    s.HorzOffset = 485; StepHorzOffset(LargeIncrease); EXPECT_EQ(s.HorzOffset, 490);
    s.HorzOffset = 5; StepHorzOffset(LargeDecrease); EXPECT_EQ(s.HorzOffset, 0);
    s.RecordLengthIndex = 1;
    s.HorzOffset = 0; StepHorzOffset(SmallIncrease); EXPECT_EQ(s.HorzOffset, 0);
    s.RecordLengthIndex = 2;
    s.HorzOffset = 14; StepHorzOffset(LargeIncrease); EXPECT_EQ(s.HorzOffset, 15);
    // CHAN 0..7
    s.Channel = 7; StepChannel(SmallIncrease); EXPECT_EQ(s.Channel, 7);
    s.Channel = 0; StepChannel(LargeDecrease); EXPECT_EQ(s.Channel, 0);
    s.Channel = 3; StepChannel(LargeIncrease); EXPECT_EQ(s.Channel, 4);
}

// T/DIV reprograms the board whenever it is shown: the divider is 1.25 times
// the microseconds per division.
TEST_F(ScopeScreen, TimeBaseProgramsTheDividerEveryTimeItIsShown) {
    Start();
    SelectedControl = 2;
    const std::uint32_t dividers[12] = {0,     625,    1250,   2500,   6250,  12500,
                                        25000, 62500, 125000, 250000, 625000, 1250000};
    for (std::int16_t i = 1; i <= 11; ++i) {
        ScopeSettings.TimePerDivIndex = i;
        bus.Clear();
        AdjustControl(ShowOnly);
        std::vector<std::uint16_t> writes; // data words that went to 0x42A and 0x42B
        const auto& log = bus.log();
        for (std::size_t k = 1; k < log.size(); ++k)
            if (log[k].out && log[k].port == 0x222 &&
                (log[k].value == 0x842A || log[k].value == 0x842B))
                writes.push_back(log[k - 1].value);
        ASSERT_EQ(writes.size(), 2u) << i;
        EXPECT_EQ(writes[0] | (std::uint32_t(writes[1]) << 16), dividers[i]) << i;
    }
}

// Which steps redraw the data display: a mark inside it survives every step
// but a real V/OFF or T/OFF change.
TEST_F(ScopeScreen, OnlyRealOffsetStepsRedraw) {
    Start();
    const PanelRect& b = DataDisplay.Body;
    auto mark = [&] {
        SetColor(4);
        Line(b.X + 5, b.Y + 5, b.X + 5, b.Y + 5);
    };
    auto marked = [&] { return Px(b.X + 5, b.Y + 5) == 4; };
    struct {
        int control;
        std::int16_t volts_index, record_index;
        StepCode code;
        bool redraws;
    } cases[] = {
        {0, 12, 1, SmallIncrease, false}, // MODE
        {1, 12, 1, SmallDecrease, false}, // V/DIV
        {2, 12, 1, SmallIncrease, false}, // T/DIV
        {3, 12, 1, LargeIncrease, false}, // TRIG
        {4, 12, 1, LargeIncrease, false}, // V/OFF at 1 V: L = 0
        {4, 11, 1, LargeIncrease, true},  // V/OFF at 500 mV: 0 -> 4
        {5, 12, 1, SmallIncrease, false}, // T/OFF with 400 samples: M = 0
        {5, 12, 2, SmallIncrease, true},  // T/OFF with 1000 samples
        {6, 12, 1, SmallIncrease, false}, // REC LEN
        {7, 12, 1, SmallIncrease, false}, // CHAN
    };
    for (const auto& c : cases) {
        SetDefaultSettings();
        ScopeSettings.VoltsPerDivIndex = c.volts_index;
        ScopeSettings.RecordLengthIndex = c.record_index;
        SelectedControl = static_cast<std::int8_t>(c.control);
        mark();
        AdjustControl(c.code);
        EXPECT_EQ(!marked(), c.redraws) << "control " << c.control;
        // A second step at the bound changes nothing and redraws nothing.
        if (c.control == 4 && c.redraws) {
            mark();
            AdjustControl(SmallIncrease);
            EXPECT_TRUE(marked());
            EXPECT_EQ(ScopeSettings.VertOffset, 4);
        }
    }
}

TEST_F(ScopeScreen, VoltsAndRecordLengthStepsZeroTheirOffsetsEvenAtTheBound) {
    Start();
    ScopeSettings.VoltsPerDivIndex = 1;
    ScopeSettings.VertOffset = 100;
    SelectedControl = 1;
    AdjustControl(SmallDecrease);
    EXPECT_EQ(ScopeSettings.VoltsPerDivIndex, 1);
    EXPECT_EQ(ScopeSettings.VertOffset, 0);
    ScopeSettings.RecordLengthIndex = 6;
    ScopeSettings.HorzOffset = 100;
    SelectedControl = 6;
    AdjustControl(SmallIncrease);
    EXPECT_EQ(ScopeSettings.RecordLengthIndex, 6);
    EXPECT_EQ(ScopeSettings.HorzOffset, 0);
}

TEST_F(ScopeScreen, RestoreDefaultsAndZeroOffsets) {
    Start();
    ScopeSettings = {3, 4, 7, 10, 20, 0, 6, 5};
    RestoreDefaults();
    EXPECT_EQ(ScopeSettings.Mode, 0);
    EXPECT_EQ(ScopeSettings.VoltsPerDivIndex, 12);
    EXPECT_EQ(ScopeSettings.TimePerDivIndex, 1);
    EXPECT_EQ(ScopeSettings.RecordLengthIndex, 1);
    EXPECT_EQ(ScopeSettings.Channel, 0);
    EXPECT_EQ(ScopeSettings.VertOffset, 0);
    EXPECT_EQ(ScopeSettings.HorzOffset, 0);
    ScopeSettings = {3, 4, 7, 10, 20, 0, 6, 5};
    ZeroOffsets();
    EXPECT_EQ(ScopeSettings.VertOffset, 0);
    EXPECT_EQ(ScopeSettings.HorzOffset, 0);
    EXPECT_EQ(ScopeSettings.VoltsPerDivIndex, 4);
    EXPECT_EQ(ScopeSettings.Channel, 5);
}

} // namespace
} // namespace qm70::test
