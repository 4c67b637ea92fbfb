// Lines, patterns, thickness, bars and rectangles, viewports and the CP.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/graph/graph_fixture.h"
#include "tests/support/case_name.h"

namespace qm70::graph {
namespace {

using Rows = std::vector<std::string>;

// Plain Bresenham: both end points, one pixel per step of the main
// direction, never more than half a pixel off the ideal line.
struct LineCase {
    // Both ends are included, and their order matters: the table holds some lines in both
    // directions, because the rounding must stay within bounds either way.
    int x1, y1, x2, y2;
};

// GraphTest is a plain fixture, so the parameter interface is mixed in beside it; the screen is
// still closed by GraphTest's TearDown.
class LineShapeTest : public GraphTest, public ::testing::WithParamInterface<LineCase> {};

// Three checks together pin the shape: the total number of pixels, both end points, and a walk
// along the main direction that finds one pixel per step close to the ideal line.
TEST_P(LineShapeTest, BothEndsAndOnePixelPerStep) {
    const LineCase c = GetParam();
    Open();
    Line(c.x1, c.y1, c.x2, c.y2);
    const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    // For (2, 3) to (30, 11), dx is 28 and dy is 8, so 29 pixels are expected. A single point
    // gives 0 + 1 = 1.
    EXPECT_EQ(CountLit(), std::max(dx, dy) + 1);
    EXPECT_TRUE(PixelAt(c.x1, c.y1));
    EXPECT_TRUE(PixelAt(c.x2, c.y2));
    // A tie counts as x-major. On an exact diagonal both directions advance together, so the
    // choice does not alter the result.
    const bool x_major = dx >= dy;
    for (int step = 0; step <= std::max(dx, dy); ++step) {
        int lit = 0;
        // The whole screen is scanned for every step, so a stray pixel far from the line is caught
        // too. For the full-screen diagonal that makes 640 passes over 640 x 480 pixels.
        for (int y = 0; y < ScreenHeight(); ++y)
            for (int x = 0; x < ScreenWidth(); ++x) {
                if (!PixelAt(x, y)) continue;
                const int along = x_major ? std::abs(x - c.x1) : std::abs(y - c.y1);
                if (along != step) continue;
                ++lit;
                // Distance from the ideal line across the main direction.
                const double t = double(step) / std::max(1, std::max(dx, dy));
                // `t` is the fraction of the way along; its divisor is at least 1, so a single
                // point does not divide by zero. For (2, 3) to (30, 11) at step 7, t is 7 / 28 =
                // 0.25 and the ideal y is 3 + 0.25 * 8 = 5.
                const double ideal = x_major ? c.y1 + t * (c.y2 - c.y1) : c.x1 + t * (c.x2 - c.x1);
                // A tie of exactly half a pixel may round either way: (4, 1) to (9, 29) has its
                // ideal x at 6.5 on step 14, so 6 and 7 both pass. The small extra term absorbs
                // floating-point error.
                EXPECT_LE(std::abs((x_major ? y : x) - ideal), 0.5 + 1e-9)
                    << "pixel " << x << "," << y;
            }
        EXPECT_EQ(lit, 1) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LineShapeTest,
                         ::testing::Values(LineCase{5, 5, 5, 5}, LineCase{3, 7, 40, 7},
                                           LineCase{40, 7, 3, 7}, LineCase{9, 2, 9, 30},
                                           LineCase{0, 0, 20, 20}, LineCase{20, 0, 0, 20},
                                           LineCase{2, 3, 30, 11}, LineCase{30, 11, 2, 3},
                                           LineCase{4, 1, 9, 29}, LineCase{639, 479, 0, 0}),
                         [](const auto& info) {
                             const LineCase& c = info.param;
                             // Test names may hold only letters, digits and underscores, so this
                             // form works for coordinates that are not negative.
                             return "from_" + std::to_string(c.x1) + "_" + std::to_string(c.y1) +
                                    "_to_" + std::to_string(c.x2) + "_" + std::to_string(c.y2);
                         });

struct PatternCase {
    const char* what;
    // `pattern` counts for USERBIT_LINE alone; the named styles bring their own, which is why
    // their rows can pass 0.
    std::uint16_t style, pattern;
    int x1, x2;           // a line along row 0
    const char* expected; // columns 0..
};

class LinePatternTest : public GraphTest, public ::testing::WithParamInterface<PatternCase> {};

// The first pixel drawn takes bit 15 and each following pixel the next lower bit, counted from the
// first end point rather than from the left.
TEST_P(LinePatternTest, BitFifteenFirstFromTheFirstEndPoint) {
    const PatternCase c = GetParam();
    Open();
    SetLineStyle(c.style, c.pattern, NORM_WIDTH);
    // Stops here if the style was refused, since the line would then be drawn in the previous
    // style and the picture would mislead.
    ASSERT_EQ(GraphResult(), grOk);
    Line(c.x1, 0, c.x2, 0);
    // The picture is as wide as the expected string, so that string has to span all the columns of
    // interest.
    const int width = int(std::string(c.expected).size());
    EXPECT_EQ(Art(0, 0, width, 1), Rows{c.expected}) << c.what;
}

// 0x8888 has bits 15, 11, 7 and 3 set, which lights every fourth pixel. Drawn from 11 down to 0 it
// lights columns 11, 7 and 3, the mirror image of the forward line. 0x8000 lights step 0 and then
// step 16, where the pattern comes round again.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LinePatternTest,
    ::testing::Values(
        PatternCase{"grid", USERBIT_LINE, 0x8888, 0, 11, "#...#...#..."},
        PatternCase{"grid, drawn backwards", USERBIT_LINE, 0x8888, 11, 0, "...#...#...#"},
        PatternCase{"solid", USERBIT_LINE, 0xFFFF, 0, 9, "##########"},
        PatternCase{"wraps after 16", USERBIT_LINE, 0x8000, 0, 19, "#...............#..."},
        PatternCase{"solid style ignores the pattern", SOLID_LINE, 0x0000, 0, 5, "######"},
        PatternCase{"dotted", DOTTED_LINE, 0, 0, 9, "##..##..##"},
        PatternCase{"centre", CENTER_LINE, 0, 0, 15, "######...####..."},
        PatternCase{"dashed", DASHED_LINE, 0, 0, 11, "#####...####"}),
    [](const auto& info) { return qm70::test::CaseName(info.param.what); });

// With 0x8000 just the first pixel of a line is lit, so every lit pixel marks a restart. Had the
// pattern carried on into the second line, column 3 would be dark.
TEST_F(GraphTest, PatternRestartsAtEveryLineAndLineTo) {
    Open();
    SetLineStyle(USERBIT_LINE, 0x8000, NORM_WIDTH);
    Line(0, 0, 2, 0);
    Line(3, 0, 5, 0);
    EXPECT_EQ(Art(0, 0, 6, 1), Rows{"#..#.."});

    MoveTo(0, 2);
    LineTo(2, 2);
    LineTo(5, 2); // starts again at (2, 2)
    EXPECT_EQ(Art(0, 2, 6, 1), Rows{"#.#..."});
}

// The pattern advances along the main direction, here y: starting at row 1, rows 1, 5 and 9 are
// lit.
TEST_F(GraphTest, GridPatternOnAVerticalLine) {
    Open();
    SetLineStyle(USERBIT_LINE, 0x8888, NORM_WIDTH);
    Line(0, 1, 0, 9);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas,
    // which it would take for further macro arguments.
    EXPECT_EQ(Art(0, 0, 1, 11), (Rows{".", "#", ".", ".", ".", "#", ".", ".", ".", "#", "."}));
}

// `pattern` is passed with USERBIT_LINE, so 0xFFFF gives an unbroken thick line.
struct ThickCase {
    const char* what;
    int x1, y1, x2, y2;
    std::uint16_t pattern;
    Rows expected; // the region (0, 0, 7, 5)
};

class ThickLineTest : public GraphTest, public ::testing::WithParamInterface<ThickCase> {};

// The line gains one pixel on either side, above and below when it is flat, left and right when it
// is steep. The ends are not lengthened.
TEST_P(ThickLineTest, ThreePixelsAcrossTheMainDirection) {
    const ThickCase& c = GetParam();
    Open();
    SetLineStyle(USERBIT_LINE, c.pattern, THICK_WIDTH);
    Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Art(0, 0, 7, 5), c.expected) << c.what;
}

// The diagonal shows how a tie is settled: (1, 1), (2, 2) and (3, 3) each widen vertically, so
// column 1 covers rows 0 to 2, column 2 rows 1 to 3 and column 3 rows 2 to 4.
INSTANTIATE_TEST_SUITE_P(
    Thickness, ThickLineTest,
    ::testing::Values(
        ThickCase{
            "flat", 1, 2, 5, 2, 0xFFFF, {".......", ".#####.", ".#####.", ".#####.", "......."}},
        ThickCase{
            "steep", 3, 1, 3, 3, 0xFFFF, {".......", "..###..", "..###..", "..###..", "......."}},
        ThickCase{"diagonal counts as flat",
                  1,
                  1,
                  3,
                  3,
                  0xFFFF,
                  {".#.....", ".##....", ".###...", "..##...", "...#..."}},
        ThickCase{"pattern rules the whole cross-section",
                  0,
                  2,
                  6,
                  2,
                  0x8888,
                  {".......", "#...#..", "#...#..", "#...#..", "......."}}),
    [](const auto& info) { return qm70::test::CaseName(info.param.what); });

TEST_F(GraphTest, BarFillsBothCornersWithoutBorderRectangleOutlines) {
    Open();
    SetColor(WHITE);
    SetFillStyle(SOLID_FILL, BLUE);
    Bar(5, 4, 1, 1); // corners in either order
    EXPECT_EQ(Art(0, 0, 7, 6),
              (Rows{".......", ".#####.", ".#####.", ".#####.", ".#####.", "......."}));
    EXPECT_EQ(PixelAt(1, 1), BLUE); // the fill colour, not the line colour
    EXPECT_EQ(PixelAt(5, 4), BLUE);

    // Opening again gives a black screen with default settings, so the count below sees the
    // rectangle alone.
    Open();
    SetColor(YELLOW);
    Rectangle(1, 1, 5, 4);
    EXPECT_EQ(Art(0, 0, 7, 6),
              (Rows{".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}));
    EXPECT_EQ(PixelAt(5, 4), YELLOW);
    // Top and bottom rows of 5 pixels, plus two sides of 2 pixels between them: 14, with no corner
    // counted twice.
    EXPECT_EQ(CountLit(), 2 * 5 + 2 * 2);
}

// Equal corners still cover one pixel, because both are inclusive. The flat rectangle spans
// columns 2 to 8, which is 7 pixels, its top and bottom edges falling on the same row.
TEST_F(GraphTest, DegenerateBarsAndRectangles) {
    Open();
    Bar(3, 3, 3, 3);
    EXPECT_EQ(CountLit(), 1);
    Open();
    Rectangle(2, 2, 2, 2);
    EXPECT_EQ(CountLit(), 1);
    Open();
    Rectangle(2, 2, 8, 2);
    EXPECT_EQ(CountLit(), 7);
}

TEST_F(GraphTest, EmptyFillClearsToBlackAndPatternedFillsShowTheBackground) {
    Open();
    SetFillStyle(SOLID_FILL, WHITE);
    Bar(0, 0, 15, 15);
    // The colour given with EMPTY_FILL is ignored: the square turns black although WHITE is
    // passed.
    SetFillStyle(EMPTY_FILL, WHITE);
    Bar(2, 2, 5, 5);
    EXPECT_EQ(PixelAt(2, 2), BLACK);
    EXPECT_EQ(PixelAt(6, 6), WHITE);

    Open();
    SetFillStyle(LINE_FILL, GREEN);
    Bar(0, 0, 7, 3);
    EXPECT_EQ(Art(0, 0, 8, 4), (Rows{"########", "########", "........", "........"}));
    EXPECT_EQ(PixelAt(0, 0), GREEN);
}

TEST_F(GraphTest, BarDoesNotMoveTheCp) {
    Open();
    MoveTo(20, 20);
    Bar(0, 0, 3, 3);
    // A line from the CP to itself is one pixel. If Bar had moved the CP, this would draw a longer
    // line and the count would exceed the bar's 4 x 4 pixels plus one.
    LineTo(20, 20);
    EXPECT_EQ(CountLit(), 16 + 1);
    EXPECT_TRUE(PixelAt(20, 20));
}

// A viewport (10, 10)-(19, 14) with clipping: everything lands inside, the
// right and bottom edges included.
TEST_F(GraphTest, ClipsAtTheViewportIncludingItsFarEdges) {
    Open();
    SetViewPort(10, 10, 19, 14, true);
    // Coordinates are relative to the viewport, so row 2 is screen row 12, and the line is cut to
    // columns 10 to 19.
    Line(-100, 2, 100, 2);
    EXPECT_EQ(CountLit(), 10);
    EXPECT_TRUE(PixelAt(10, 12));
    EXPECT_TRUE(PixelAt(19, 12));
    EXPECT_FALSE(PixelAt(20, 12));

    Line(5, -100, 5, 100);
    EXPECT_TRUE(PixelAt(15, 10));
    EXPECT_TRUE(PixelAt(15, 14));
    EXPECT_FALSE(PixelAt(15, 15));
    EXPECT_FALSE(PixelAt(15, 9));

    Open();
    SetViewPort(10, 10, 19, 14, true);
    Bar(-5, -5, 500, 500);
    EXPECT_EQ(CountLit(), 10 * 5);
    EXPECT_EQ(Art(9, 9, 12, 7),
              (Rows{"............", ".##########.", ".##########.", ".##########.", ".##########.",
                    ".##########.", "............"}));

    Open();
    SetViewPort(10, 10, 19, 14, true);
    // SOLID_LINE ignores the pattern argument, so 0 still draws a full line.
    SetLineStyle(SOLID_LINE, 0, THICK_WIDTH);
    Rectangle(0, 0, 9, 4); // the thick outline spills one pixel outside: clipped
    EXPECT_FALSE(PixelAt(9, 10));
    EXPECT_FALSE(PixelAt(20, 14));
    EXPECT_TRUE(PixelAt(19, 14));
}

TEST_F(GraphTest, FarAwayCoordinatesAreClippedNotWrapped) {
    Open();
    SetViewPort(100, 100, 199, 199, true);
    // The slope is exactly 1, so the line crosses the viewport from corner to corner and lights
    // 100 pixels. Adding the origin of 100 to 32767 goes past 16 bits, so the arithmetic needs a
    // wider type or the line would wrap round.
    Line(-32768, -32768, 32767, 32767);
    EXPECT_EQ(CountLit(), 100);
    Line(-32768, 50, -20000, 60000); // wholly outside
    EXPECT_EQ(CountLit(), 100);
}

TEST_F(GraphTest, WithoutClippingDrawingLeavesTheViewportButNotTheScreen) {
    Open();
    SetViewPort(10, 10, 19, 14, false);
    // Relative columns -5 to -1 become screen columns 5 to 9, left of the viewport, and are still
    // drawn.
    Line(-5, 0, -1, 0);
    EXPECT_EQ(Art(5, 10, 5, 1), Rows{"#####"});
    Line(-100, 0, 1000, 0);
    // The long line covers the five pixels already lit and stops at the screen's edges, leaving
    // one full row of 640.
    EXPECT_EQ(CountLit(), 640);
}

TEST_F(GraphTest, ViewportMovesTheOriginAndTheCp) {
    Open();
    MoveTo(7, 7);
    SetViewPort(100, 50, 199, 99, true);
    // SetViewPort homes the CP, so this draws one pixel. A CP kept at (7, 7) would give a diagonal
    // of 8.
    LineTo(0, 0); // from the CP, which is now the viewport's corner
    EXPECT_EQ(CountLit(), 1);
    EXPECT_TRUE(PixelAt(100, 50));

    MoveTo(3, 4);
    LineTo(3, 4);
    EXPECT_TRUE(PixelAt(103, 54));
    LineTo(5, 4);
    LineTo(5, 4); // the CP followed LineTo to (5, 4)
    // The corner pixel, plus columns 3 to 5 of the second row drawn; lines that cover lit pixels
    // again add nothing.
    EXPECT_EQ(CountLit(), 1 + 3);
    // The maximum coordinates describe the screen, not the viewport.
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
}

TEST_F(GraphTest, ClearDeviceBlanksTheWholeScreenAndHomesTheCp) {
    Open();
    Bar(0, 0, 639, 479);
    SetViewPort(100, 100, 200, 200, true);
    MoveTo(7, 9);
    EXPECT_EQ(GetX(), 7);
    EXPECT_EQ(GetY(), 9);
    ClearDevice();
    EXPECT_EQ(CountLit(), 0) << "outside the viewport too";
    EXPECT_EQ(GetX(), 0);
    EXPECT_EQ(GetY(), 0);
    // Draws at the viewport's origin, which shows up at screen (100, 100) if ClearDevice left the
    // viewport in place.
    Line(0, 0, 0, 0);
    EXPECT_NE(PixelAt(100, 100), 0) << "the viewport stays";
    CloseGraph();
    ClearDevice();
    EXPECT_EQ(GraphResult(), grNoInitGraph);
}

TEST_F(GraphTest, BadViewportIsRefusedAndChangesNothing) {
    Open();
    SetViewPort(10, 10, 20, 20, true);
    // Each entry breaks one rule, mostly by a single pixel: a corner off the screen at -1, 640 or
    // 480, or a far corner before the near one.
    struct {
        int x1, y1, x2, y2;
    } bad[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 640, 10},
               {0, 0, 10, 480}, {30, 0, 29, 10}, {0, 30, 10, 29}};
    for (const auto& b : bad) {
        MoveTo(5, 5);
        // Clipping is turned off in the refused calls, so a call that took effect in part would
        // show below as an unclipped line.
        SetViewPort(b.x1, b.y1, b.x2, b.y2, false);
        EXPECT_EQ(GraphResult(), grError) << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2;
    }
    LineTo(5, 5); // CP and origin as before
    Line(-5, 0, 50, 0);
    EXPECT_TRUE(PixelAt(15, 15));
    // The clipped line covers columns 10 to 20, which is 11 pixels, and the single LineTo pixel
    // makes 12.
    EXPECT_EQ(CountLit(), 1 + 11);

    SetViewPort(0, 0, 639, 479, true);
    EXPECT_EQ(GraphResult(), grOk);
}

TEST_F(GraphTest, BadLineStyleIsRefusedAndChangesNothing) {
    Open();
    SetLineStyle(USERBIT_LINE, 0x8888, NORM_WIDTH);
    // An unknown style and then an unknown thickness; the grid set before them must survive both,
    // as the last line drawn shows.
    SetLineStyle(5, 0xFFFF, NORM_WIDTH);
    EXPECT_EQ(GraphResult(), grError);
    SetLineStyle(SOLID_LINE, 0xFFFF, 2);
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(GraphResult(), grOk); // reading reset it
    Line(0, 0, 7, 0);
    EXPECT_EQ(Art(0, 0, 8, 1), Rows{"#...#..."});
}

} // namespace
} // namespace qm70::graph
