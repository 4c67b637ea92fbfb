#include <cmath>

#include "scope_fixture.h"

namespace qm70::test {
namespace {

class DisplayTest : public ScopeScreen {
  protected:
    void SetUp() override {
        Start("vga");
        RangeCode = 1;
        VoltsPerCode = 5.0 / 32767;
        SignedData = true;
    }
    static void Fill(std::uint16_t code) {
        for (auto& s : SampleBuffer)
            s = code;
    }
    // Rows of the data display in which column `x` of the viewport is trace-coloured.
    static std::vector<int> TraceRows(int x) { return RowsWith(kLightGreen, x); }
};

TEST_F(DisplayTest, GraticuleRowsAndColumnsOnTheReferenceLayout) {
    ASSERT_EQ(DataDisplay.Body, (PanelRect{166, 52, 429, 350}));
    // Horizontal lines: at column 1 (the first pixel of each line) the grid colour
    // shows on these rows; the frame covers rows 0 and 350.
    std::vector<int> rows = RowsWith(kGreen, 1);
    EXPECT_EQ(rows, (std::vector<int>{44, 88, 131, 175, 219, 262, 306}));
    // Vertical lines at round(k x 42.9); the pattern 0x8888 lights rows 1, 5, 9...
    std::vector<int> columns;
    for (int x = 0; x <= 429; ++x)
        if (Px(166 + x, 52 + 1) == kGreen) columns.push_back(x);
    EXPECT_EQ(columns, (std::vector<int>{43, 86, 129, 172, 214, 257, 300, 343, 386}));
    EXPECT_EQ(Px(166 + 43, 52 + 2), kBlue);
    EXPECT_EQ(Px(166 + 43, 52 + 5), kGreen);
    // The frame in solid white on the viewport's edges.
    for (int y = 0; y <= 350; ++y) {
        EXPECT_EQ(Px(166, 52 + y), kWhite) << y;
        EXPECT_EQ(Px(166 + 429, 52 + y), kWhite) << y;
    }
    EXPECT_EQ(Px(300, 52 + 100), kBlue) << "cleared to the message background";
}

TEST_F(DisplayTest, CentreRowForEachVerticalOffset) {
    Fill(0);
    ScopeSettings.VoltsPerDivIndex = 11; // 500 mV: offsets up to 4
    struct {
        std::int16_t offset;
        int row;
    } cases[] = {{0, 175}, {1, 131}, {2, 88}, {-1, 219}, {4, 0}, {-4, 350}, {3, 44}};
    for (const auto& c : cases) {
        ScopeSettings.VertOffset = c.offset;
        DrawGraticule();
        PlotTrace();
        EXPECT_EQ(TraceRows(200), (std::vector<int>{c.row})) << c.offset;
    }
}

TEST_F(DisplayTest, ScaleAtOneVoltPerDivision) {
    EXPECT_NEAR(PixelsPerCode(350), 0.0066757, 1e-6);
    Fill(6553); // about +1 V: one division above the centre
    PlotTrace();
    EXPECT_EQ(TraceRows(200), (std::vector<int>{131}));
    DrawGraticule();
    Fill(32767); // full scale: 219 pixels above the centre, off the display
    PlotTrace();
    for (int x = 1; x < 429; ++x)
        EXPECT_TRUE(TraceRows(x).empty()) << x;
    EXPECT_EQ(Px(300, 45), kWhite) << "nothing drawn outside the display";
}

// At 200 uV per division code 1963 lies 65523 pixels above the centre,
// beyond the reach of 16-bit coordinates: the line to it is clipped, never
// folded back onto the screen (a 16-bit row would land on row 188).
TEST_F(DisplayTest, PointsFarOffTheDisplayStayThere) {
    ScopeSettings.VoltsPerDivIndex = 1;
    Fill(0);
    for (int i = 201; i <= 400; ++i)
        SampleBuffer[i] = 1963;
    PlotTrace();
    EXPECT_EQ(TraceRows(100), (std::vector<int>{175}));
    for (int x = 216; x < 429; ++x)
        EXPECT_TRUE(TraceRows(x).empty()) << x;
    std::vector<int> rising = TraceRows(214);
    ASSERT_FALSE(rising.empty());
    EXPECT_EQ(rising.front(), 0);
    EXPECT_EQ(rising.back(), 175);
}

// The offset term reaches as far: at 5 mV per division V/OFF -796 puts code 0
// on row 35000, and +796 on row -34650, beyond 16-bit rows. A signal as far
// the other way brings the trace back onto the display (3.97 V is code 26017,
// 34739 pixels up), where it belongs; a 16-bit centre would lose it.
TEST_F(DisplayTest, OffsetsFarOffTheDisplayKeepTheirRow) {
    struct {
        std::int16_t offset;
        std::int16_t code;
        std::vector<int> rows;
    } cases[] = {
        {-796, 26017, {262}}, // row 314 of the screen
        {796, -26017, {88}},
        {-796, 0, {}}, // below the display
        {796, 0, {}},  // above it
    };
    ScopeSettings.VoltsPerDivIndex = 5; // 5 mV
    ASSERT_EQ(VertOffsetLimit(), 796);
    for (const auto& c : cases) {
        ScopeSettings.VertOffset = c.offset;
        DrawGraticule();
        Fill(static_cast<std::uint16_t>(c.code));
        PlotTrace();
        for (int x : {1, 200, 428})
            EXPECT_EQ(TraceRows(x), c.rows) << c.offset << " " << c.code << " at " << x;
    }
}

TEST_F(DisplayTest, UnsignedRangeUsesTheUpperHalf) {
    VoltsPerCode = 5.0 / 65535;
    SignedData = false;
    Fill(0);
    PlotTrace();
    EXPECT_EQ(TraceRows(200), (std::vector<int>{175}));
    DrawGraticule();
    Fill(13107); // +1 V
    PlotTrace();
    EXPECT_EQ(TraceRows(200), (std::vector<int>{131}));
    DrawGraticule();
    Fill(65535); // +5 V: above the display, never below the centre
    PlotTrace();
    for (int x = 1; x < 429; ++x)
        EXPECT_TRUE(TraceRows(x).empty()) << x;
}

TEST_F(DisplayTest, UndefinedRangeDrawsFlatOnTheCentre) {
    VoltsPerCode = 0;
    for (std::size_t i = 0; i < std::size(SampleBuffer); ++i)
        SampleBuffer[i] = std::uint16_t(i * 977);
    PlotTrace();
    for (int x = 1; x < 429; x += 37)
        EXPECT_EQ(TraceRows(x), (std::vector<int>{175})) << x;
}

TEST_F(DisplayTest, TracesStayUntilTheGraticuleIsRedrawn) {
    Fill(6553);
    PlotTrace();
    Fill(0);
    PlotTrace();
    EXPECT_EQ(TraceRows(200), (std::vector<int>{131, 175}));
    DrawGraticule();
    EXPECT_TRUE(TraceRows(200).empty());
}

// At start 0 the first point shows the record's first sample, so the trace
// does not begin with a stroke from code 0.
TEST_F(DisplayTest, FirstPointAtStartZeroIsTheFirstSample) {
    SampleBuffer[0] = 0;
    for (int i = 1; i <= 400; ++i)
        SampleBuffer[i] = 6553;
    PlotTrace();
    EXPECT_EQ(TraceRows(0).size(), 1u);
    EXPECT_EQ(TraceRows(0), (std::vector<int>{131}));
}

TEST_F(DisplayTest, HorizontalOffsetSelectsThePlottedSamples) {
    ScopeSettings.RecordLengthIndex = 2; // 1000 samples
    Fill(0);
    for (int i = 240; i <= 1000; ++i)
        SampleBuffer[i] = 6553;
    // From sample 40 on the step lies at point 200, x = 214; from sample 0 on
    // it would lie at x = 257.
    ScopeSettings.HorzOffset = 1;
    PlotTrace();
    EXPECT_EQ(TraceRows(150), (std::vector<int>{175}));
    EXPECT_EQ(TraceRows(230), (std::vector<int>{131}));
    DrawGraticule();
    ScopeSettings.HorzOffset = 0;
    PlotTrace();
    EXPECT_EQ(TraceRows(230), (std::vector<int>{175}));
}

} // namespace
} // namespace qm70::test
