/*
 * Checks the scope's settings: the texts of the table values, the bounds of the offsets, how steps
 * are clamped, and what a step does to the board and the display. The plain tests call the
 * formatting, limit and step functions with no screen open; the ScopeScreen tests call Start first
 * and then go through AdjustControl, which acts on SelectedControl, or through the two reset
 * functions. ScopeSettings and SelectedControl are globals that outlive a test, so a test sets the
 * fields it depends on. The offset bounds follow from the scale and the record length, which
 * therefore have to be set before an offset is stepped.
 */
#include "scope_fixture.h"

namespace qm70::test {
namespace {

TEST(ScopeTexts, VoltsAndTimeOfEveryTableValue) {
    // The tables are indexed from 1, and the empty entry 0 keeps the expected texts in line with
    // them. The values meet both changes of unit, from 500 uV to 1 mV and from 500 mV to 1 V.
    const char* volts[13] = {"",      "200 uV", "500 uV", "1 mV",   "2 mV",   "5 mV", "10 mV",
                             "20 mV", "50 mV",  "100 mV", "200 mV", "500 mV", "1 V"};
    for (int i = 1; i <= 12; ++i)
        EXPECT_STREQ(FormatVolts(VoltsPerDivTable[i]).c_str(), volts[i]);
    const char* times[12] = {"",      "500 uS", "1 mS",   "2 mS",   "5 mS",   "10 mS",
                             "20 mS", "50 mS",  "100 mS", "200 mS", "500 mS", "1 S"};
    for (int i = 1; i <= 11; ++i)
        EXPECT_STREQ(FormatTime(TimePerDivTable[i]).c_str(), times[i]);
}

TEST(ScopeBounds, VertOffsetLimitPerScale) {
    // The limits equal 4 V divided by the scale, less 4 divisions: 4 / 0.005 - 4 = 796 at 5 mV,
    // and 4 / 1 - 4 = 0 at 1 V, where no offset is left.
    const std::int16_t limits[13] = {0, 19996, 7996, 3996, 1996, 796, 396, 196, 76, 36, 16, 4, 0};
    for (std::int16_t i = 1; i <= 12; ++i) {
        ScopeSettings.VoltsPerDivIndex = i;
        EXPECT_EQ(VertOffsetLimit(), limits[i]) << i;
    }
    // One offset step is 40 samples and the display takes 400, so the bound is (samples - 400) /
    // 40: 0 for 400 samples, 15 for 1000 and 490 for 20000.
    const std::int16_t bounds[7] = {0, 0, 15, 40, 90, 240, 490};
    // An earlier test may have left a fine offset in the global settings, so it is zeroed before
    // the bounds are read.
    ScopeSettings.HorzFineOffset = 0;
    for (std::int16_t i = 1; i <= 6; ++i) {
        ScopeSettings.RecordLengthIndex = i;
        EXPECT_EQ(HorzOffsetLimit(), bounds[i]) << i;
    }
}

// Stepping each setting at and away from its bounds: the setting's start,
// the scale or record length that sets its bound, the step, the result.
int Read(char which) {
    const auto& s = ScopeSettings;
    switch (which) {
    case 'M':
        return s.Mode;
    case 'V':
        return s.VertOffset;
    case 'H':
        return s.HorzOffset;
    default:
        return s.Channel;
    }
}

// Stores straight into the setting, past the clamping of the step functions, so a case can start
// out of range. The letters are those of Read, and one that is not listed means the channel here
// too.
void Write(char which, int value) {
    auto& s = ScopeSettings;
    switch (which) {
    case 'M':
        s.Mode = std::uint8_t(value);
        break;
    case 'V':
        s.VertOffset = std::int16_t(value);
        break;
    case 'H':
        s.HorzOffset = std::int16_t(value);
        break;
    default:
        s.Channel = std::int16_t(value);
        break;
    }
}

TEST(ScopeSteps, BoundsAndClamps) {
    struct {
        char which; // M mode, V V/OFF, H T/OFF, C CHAN
        void (*step)(StepCode);
        std::int16_t volts_index, record_index;
        int start;
        StepCode code;
        int end;
    } cases[] = {
        {'M', StepMode, 12, 1, 3, SmallIncrease, 3},
        {'M', StepMode, 12, 1, 0, SmallDecrease, 0},
        {'M', StepMode, 12, 1, 0, LargeIncrease, 1},
        {'M', StepMode, 12, 1, 2, LargeDecrease, 1},
        {'M', StepMode, 12, 1, 2, ShowOnly, 2},
        {'M', StepMode, 12, 1, 2, 9, 2},
        {'V', StepVertOffset, 11, 1, 0, LargeIncrease, 4}, // 500 mV: L = 4
        {'V', StepVertOffset, 11, 1, 4, SmallIncrease, 4},
        {'V', StepVertOffset, 11, 1, 0, LargeDecrease, -4},
        {'V', StepVertOffset, 11, 1, 2, SmallDecrease, 1},
        {'V', StepVertOffset, 10, 1, 0, LargeIncrease, 8}, // 200 mV: L = 16
        {'V', StepVertOffset, 12, 1, 0, LargeIncrease, 0}, // 1 V: L = 0
        {'V', StepVertOffset, 12, 1, 9, ShowOnly, 0},      // clamped even when only shown
        {'H', StepHorzOffset, 12, 6, 485, LargeIncrease, 490},
        {'H', StepHorzOffset, 12, 6, 5, LargeDecrease, 0},
        {'H', StepHorzOffset, 12, 1, 0, SmallIncrease, 0}, // 400 samples: M = 0
        {'H', StepHorzOffset, 12, 2, 14, LargeIncrease, 15},
        {'H', StepHorzOffset, 12, 2, 3, SmallDecrease, 2},
        {'C', StepChannel, 12, 1, 7, SmallIncrease, 7},
        {'C', StepChannel, 12, 1, 0, LargeDecrease, 0},
        {'C', StepChannel, 12, 1, 3, LargeIncrease, 4},
        {'C', StepChannel, 12, 1, 3, ShowOnly, 3},
    };
    // The order matters: the defaults would overwrite the case's values, and the bound must be in
    // place before the step. With 1 V and a start of 9, L is 0, so even ShowOnly brings the offset
    // to 0.
    for (const auto& c : cases) {
        SetDefaultSettings();
        ScopeSettings.VoltsPerDivIndex = c.volts_index;
        ScopeSettings.RecordLengthIndex = c.record_index;
        Write(c.which, c.start);
        c.step(c.code);
        EXPECT_EQ(Read(c.which), c.end)
            << c.which << " from " << c.start << " code " << int(c.code);
    }
}

// Indexes step by one whatever the size of the step, and stop at the ends.
TEST(ScopeSteps, IndexesStopAtTheirEnds) {
    struct {
        std::int16_t start, max;
        StepCode code;
        std::int16_t end;
    } cases[] = {
        {12, 12, SmallIncrease, 12}, {12, 12, LargeIncrease, 12},
        {1, 12, SmallDecrease, 1},   {1, 12, LargeDecrease, 1},
        {5, 12, LargeIncrease, 6},   {5, 12, LargeDecrease, 4},
        {11, 11, SmallIncrease, 11}, {6, 6, LargeIncrease, 6},
        {3, 6, ShowOnly, 3},         {3, 6, 200, 3},
    };
    for (const auto& c : cases) {
        std::int16_t index = c.start;
        // The index is changed through the reference. The caller passes the upper end, while the
        // lower end of 1 is built in; a code that is no step, such as 200, leaves the index alone.
        StepIndex(index, c.max, c.code);
        EXPECT_EQ(index, c.end) << c.start << " code " << int(c.code);
    }
}

// T/DIV reprograms the board whenever it is shown: the divider is 1.25 times
// the microseconds per division.
TEST_F(ScopeScreen, TimeBaseProgramsTheDividerEveryTimeItIsShown) {
    Start();
    SelectedControl = 2;
    const std::uint32_t dividers[12] = {0,     625,   1250,   2500,   6250,   12500,
                                        25000, 62500, 125000, 250000, 625000, 1250000};
    for (std::int16_t i = 1; i <= 11; ++i) {
        ScopeSettings.TimePerDivIndex = i;
        // Start and the previous round have programmed the divider too, so their writes are
        // dropped first.
        bus.Clear();
        AdjustControl(ShowOnly);
        std::vector<std::uint16_t> writes; // data words that went to 0x42A and 0x42B
        const auto& log = bus.log();
        // A register write is two bus writes: the data word, then 0x8000 plus the register number
        // to port 0x222. The value is therefore the entry before the match, and the search starts
        // at 1 so that this entry exists.
        for (std::size_t k = 1; k < log.size(); ++k)
            if (log[k].out && log[k].port == 0x222 &&
                (log[k].value == 0x842A || log[k].value == 0x842B))
                writes.push_back(log[k - 1].value);
        ASSERT_EQ(writes.size(), 2u) << i;
        // The low half goes to 0x42A first and the high half to 0x42B: 1250000 is 0x1312D0, sent
        // as 0x12D0 and 0x0013. For 625 the high half is 0 and must still be written, or a larger
        // divider's half would remain.
        EXPECT_EQ(writes[0] | (std::uint32_t(writes[1]) << 16), dividers[i]) << i;
    }
}

// Which steps redraw the data display: a mark inside it survives every step
// but a real V/OFF or T/OFF change.
TEST_F(ScopeScreen, OnlyRealOffsetStepsRedraw) {
    Start();
    const PanelRect& b = DataDisplay.Body;
    // Draws a single dot in colour 4, away from the grid lines and the frame. Redrawing the
    // graticule clears the display and wipes the dot, so its absence afterwards shows that a
    // redraw took place.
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
            // The first step wiped the dot, so it is set again. The offset already stands at L =
            // 4, and a clamped step must not count as a change.
            mark();
            AdjustControl(SmallIncrease);
            EXPECT_TRUE(marked());
            EXPECT_EQ(ScopeSettings.VertOffset, 4);
        }
    }
}

TEST_F(ScopeScreen, VoltsAndRecordLengthStepsZeroTheirOffsetsEvenAtTheBound) {
    Start();
    // Both offsets of 100 lie within their limits here, 19996 and 490, so a result of 0 comes from
    // the reset and not from clamping.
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
    // The settings are filled again because RestoreDefaults has already zeroed the offsets; the
    // checks after ZeroOffsets also need a scale and a channel that differ from the defaults.
    ScopeSettings = {3, 4, 7, 10, 20, 0, 6, 5};
    ZeroOffsets();
    EXPECT_EQ(ScopeSettings.VertOffset, 0);
    EXPECT_EQ(ScopeSettings.HorzOffset, 0);
    EXPECT_EQ(ScopeSettings.VoltsPerDivIndex, 4);
    EXPECT_EQ(ScopeSettings.Channel, 5);
}

} // namespace
} // namespace qm70::test
