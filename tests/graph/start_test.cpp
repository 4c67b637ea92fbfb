// Autodetection, drivers, result codes, colours and the machine settings.
#include <cstdio>

#include "tests/graph/graph_fixture.h"
#include "tests/support/case_name.h"

namespace qm70::graph {
namespace {

using Rows = std::vector<std::string>;

// The environment's card text and what it should lead to. `max_x` and `max_y` are the last valid
// coordinates, one less than the size, and `colours` is the length of the palette.
struct DriverCase {
    const char* card;
    std::int16_t driver, mode;
    int max_x, max_y;
    std::size_t colours;
};

class DriverTest : public GraphTest, public ::testing::WithParamInterface<DriverCase> {};

// Does the steps of Open by hand, because it has to call DetectGraph first and look at the driver
// and mode that InitGraph writes back.
TEST_P(DriverTest, DetectionReportsTheCardAndItsScreen) {
    const DriverCase c = GetParam();
    setenv("QM70_GRAPHICS", c.card, 1);
    setenv("QM70_DISPLAY", "headless", 1);
    ReadSettings();
    // Starting from -1, the checks below pass only if DetectGraph really wrote both values.
    std::int16_t detected = -1, detected_mode = -1;
    DetectGraph(detected, detected_mode);
    EXPECT_EQ(detected, c.driver) << "detectgraph finds what initgraph opens";
    EXPECT_EQ(detected_mode, c.mode);
    // DETECT asks InitGraph to choose; the card and mode it settled on replace these variables.
    std::int16_t driver = DETECT, mode = -1;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(GetMaxColor(), c.colours - 1);
    EXPECT_EQ(GetColor(), c.colours - 1);
    EXPECT_EQ(GetMaxX(), c.max_x);
    EXPECT_EQ(GetMaxY(), c.max_y);
    EXPECT_EQ(ScreenWidth(), c.max_x + 1);
    EXPECT_EQ(Palette().size(), c.colours);
    // The defaults draw in the card's brightest colour, and the screen starts black.
    EXPECT_EQ(CountLit(), 0);
    Line(0, 0, 0, 0);
    EXPECT_EQ(PixelAt(0, 0), c.colours - 1);
    EXPECT_EQ(PaletteColour(PixelAt(0, 0)), (Rgb{0xFF, 0xFF, 0xFF}));
    // A one-pixel bar at the far corner proves that the maximum coordinates are on the screen. On
    // the 1x1 card this is the same pixel as the line's.
    Bar(c.max_x, c.max_y, c.max_x, c.max_y);
    EXPECT_EQ(PixelAt(c.max_x, c.max_y), c.colours - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DriverTest,
    ::testing::Values(DriverCase{"vga", VGA, VGAHI, 639, 479, 16},
                      DriverCase{"", VGA, VGAHI, 639, 479, 16},
                      DriverCase{"ega", EGA, EGAHI, 639, 349, 16},
                      DriverCase{"cga", CGA, CGAC0, 319, 199, 16},
                      DriverCase{"herc", HERCMONO, HERCMONOHI, 719, 347, 2},
                      DriverCase{"Herc", HERCMONO, HERCMONOHI, 719, 347, 2}, // any case
                      DriverCase{"VGA", VGA, VGAHI, 639, 479, 16},
                      DriverCase{"800x600", CUSTOMSIZE, CUSTOMSIZEMODE, 799, 599, 16},
                      DriverCase{"1280X1024", CUSTOMSIZE, CUSTOMSIZEMODE, 1279, 1023, 16},
                      DriverCase{"1x1", CUSTOMSIZE, CUSTOMSIZEMODE, 0, 0, 16}),
    [](const auto& info) {
        // Test names cannot be empty, so a row without card text is called "default".
        return qm70::test::CaseName(*info.param.card ? info.param.card : "default");
    });

TEST_F(GraphTest, NoScreenReadsNoInitGraphAndDrawsNothing) {
    CloseGraph();
    // Drops any result still waiting, so the two reads that follow show the state without a
    // screen.
    GraphResult();
    EXPECT_EQ(GraphResult(), grNoInitGraph);
    // Reading resets an ordinary error to grOk, but with no screen open the answer stays
    // grNoInitGraph however often it is read.
    EXPECT_EQ(GraphResult(), grNoInitGraph);
    Line(0, 0, 10, 10);
    OutTextXY(0, 0, "x");
    Bar(0, 0, 5, 5);
    EXPECT_EQ(GraphResult(), grNoInitGraph);
    EXPECT_EQ(Screen().pixels, nullptr);
    // Outside any screen PixelAt gives a marker instead of a colour, so tests can tell "no pixel"
    // from black.
    EXPECT_EQ(PixelAt(0, 0), kOutsideScreen);
}

TEST_F(GraphTest, ReadingTheResultResetsIt) {
    Open();
    EXPECT_EQ(GraphResult(), grOk);
    SetFillStyle(USER_FILL, WHITE); // this library has no user patterns
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(GraphResult(), grOk);
    SetFillStyle(CLOSE_DOT_FILL + 2, WHITE);
    EXPECT_EQ(GraphResult(), grError);
    // Closing brings the result back to grNoInitGraph even though the last read had reset it to
    // grOk.
    CloseGraph();
    EXPECT_EQ(GraphResult(), grNoInitGraph);
}

TEST_F(GraphTest, FailingCardOpensNothing) {
    // The setting "fail" makes detection report that there is no card, which lets the failure path
    // be tested on any machine.
    setenv("QM70_GRAPHICS", "fail", 1);
    unsetenv("QM70_DISPLAY"); // a window would be tried if the card were there
    std::int16_t driver = DETECT, mode = 0;
    ReadSettings();
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(GraphResult(), grNotDetected);
    // DetectGraph has overwritten the variable with an error code, so DETECT has to be put back or
    // InitGraph would take that code as a driver request.
    driver = DETECT;
    InitGraph(driver, mode, "");
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(GraphResult(), grNotDetected);
    // The failure is reported once; after that the missing screen is what the result shows, not
    // grOk.
    EXPECT_EQ(GraphResult(), grNoInitGraph);
    EXPECT_EQ(Screen().pixels, nullptr);
}

TEST(GraphErrorMsgTest, ATextForEveryCodeAndOneForTheRest) {
    EXPECT_STREQ(GraphErrorMsg(grOk), "No error");
    EXPECT_STREQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
    EXPECT_STREQ(GraphErrorMsg(grInvalidMode), "Invalid graphics mode for selected driver");
    EXPECT_STREQ(GraphErrorMsg(grInvalidFontNum), "Invalid font number");
    // Codes outside the known set share one text: a positive number, a negative one past the list,
    // and both ends of the 16-bit range.
    for (std::int16_t code : {1, -15, -32768, 32767})
        EXPECT_STREQ(GraphErrorMsg(code), "Unknown graphics error") << code;
}

// The driver and mode asked for on a VGA machine, and the result code expected.
struct RequestCase {
    std::int16_t driver, mode, result;
};

class RequestTest : public GraphTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, ARequestedDriverMustBeTheCardFound) {
    const RequestCase c = GetParam();
    setenv("QM70_GRAPHICS", "vga", 1);
    setenv("QM70_DISPLAY", "headless", 1);
    std::int16_t driver = c.driver, mode = c.mode;
    ReadSettings();
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), c.result);
    // On failure InitGraph writes the error code into the driver variable, so the caller can see
    // it there as well as through GraphResult.
    EXPECT_EQ(driver, c.result == grOk ? VGA : c.result);
}

// One accepted request, then one for every kind of refusal: a real driver that is not the card
// found, a mode the card does not have, and numbers that belong to no driver. The last kind is
// tried above and below the valid range.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestTest,
    ::testing::Values(RequestCase{VGA, VGAHI, grOk}, RequestCase{EGA, EGAHI, grNotDetected},
                      RequestCase{VGA, 0, grInvalidMode}, RequestCase{42, 0, grInvalidDriver},
                      RequestCase{-3, 0, grInvalidDriver}),
    [](const auto& info) {
        const RequestCase& c = info.param;
        // A minus sign cannot appear in a test name, so it is spelled out.
        const std::string driver =
            c.driver < 0 ? "minus " + std::to_string(-c.driver) : std::to_string(c.driver);
        return qm70::test::CaseName("driver " + driver + " mode " + std::to_string(c.mode));
    });

// The scope's colour numbers on a colour card, and its monochrome numbers on
// the Hercules card.
struct ColourCase {
    // `index` is the value stored in the pixel after the colour number is cut down, and `shown` is
    // the colour the palette gives for it.
    const char* card;
    std::uint16_t colour;
    std::uint8_t index;
    Rgb shown;
};

class ColourTest : public GraphTest, public ::testing::WithParamInterface<ColourCase> {};

// Line and fill colours are checked separately, since each has its own setter and both must cut
// the number down in the same way.
TEST_P(ColourTest, ColourNumbersKeepTheirLowBits) {
    const ColourCase c = GetParam();
    Open(c.card);
    SetColor(c.colour);
    Line(0, 0, 0, 0);
    EXPECT_EQ(PixelAt(0, 0), c.index);
    EXPECT_EQ(PaletteColour(PixelAt(0, 0)), c.shown);
    SetFillStyle(SOLID_FILL, c.colour);
    Bar(1, 0, 1, 0);
    EXPECT_EQ(PixelAt(1, 0), c.index);
}

// With 16 colours the low four bits remain: 62 is 48 + 14, so it becomes 14, and 0xFFFF becomes
// 15. With the two colours of the Hercules card one bit remains, so 15 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourTest,
    ::testing::Values(ColourCase{"vga", 63, 15, {0xFF, 0xFF, 0xFF}}, // white
                      ColourCase{"vga", 62, 14, {0xFF, 0xFF, 0x55}}, // yellow
                      ColourCase{"vga", 58, 10, {0x55, 0xFF, 0x55}}, // light green
                      ColourCase{"vga", 56, 8, {0x55, 0x55, 0x55}},  // dark grey
                      ColourCase{"vga", 2, 2, {0x00, 0xAA, 0x00}},   // green
                      ColourCase{"vga", 1, 1, {0x00, 0x00, 0xAA}},   // blue
                      ColourCase{"vga", 0, 0, {0x00, 0x00, 0x00}},   // black
                      ColourCase{"ega", 62, 14, {0xFF, 0xFF, 0x55}},
                      ColourCase{"cga", 58, 10, {0x55, 0xFF, 0x55}},
                      ColourCase{"640x400", 56, 8, {0x55, 0x55, 0x55}},
                      ColourCase{"herc", 15, 1, {0xFF, 0xFF, 0xFF}}, // lit
                      ColourCase{"herc", 0, 0, {0x00, 0x00, 0x00}},  // dark
                      ColourCase{"vga", 0xFFFF, 15, {0xFF, 0xFF, 0xFF}}),
    [](const auto& info) {
        // The card is part of the name because the same colour number occurs with several cards,
        // and test names must be unique.
        return qm70::test::CaseName(std::string(info.param.card) + " colour " +
                                    std::to_string(info.param.colour));
    });

TEST_F(GraphTest, InitGraphAgainStartsOverWithTheDefaults) {
    Open();
    SetColor(BLUE);
    SetViewPort(100, 100, 110, 110, true);
    SetLineStyle(DOTTED_LINE, 0, THICK_WIDTH);
    Line(0, 0, 5, 0);
    // Opens again without closing first, so InitGraph itself has to discard the old screen,
    // colour, viewport and line style.
    Open();
    EXPECT_EQ(CountLit(), 0);
    Line(0, 0, 3, 0);
    // Four unbroken pixels at the screen's own corner, with the row below dark, show that the
    // dotted pattern, the thickness and the viewport are all gone.
    EXPECT_EQ(Art(0, 0, 4, 2), (Rows{"####", "...."}));
    EXPECT_EQ(PixelAt(0, 0), WHITE);
}

// No display to be had: the automatic choice is headless, a window asked for
// by name makes InitGraph fail.
TEST_F(GraphTest, WithoutADisplay) {
    // All three variables are removed, because any one of them could lead to a display on the
    // machine running the tests.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("QM70_GRAPHICS", "vga", 1);
    unsetenv("QM70_DISPLAY");
    std::int16_t driver = DETECT, mode = 0;
    ReadSettings();
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    CloseGraph();

    // One line says why, nothing else (SDL is not asked, and says nothing).
    setenv("QM70_DISPLAY", "window", 1);
    // The successful call above replaced DETECT with the card it found, so it is set again for a
    // fresh automatic choice.
    driver = DETECT;
    ::testing::internal::CaptureStderr();
    // InitGraph works from the settings loaded here, so a changed environment variable has no
    // effect until they are read again.
    ReadSettings();
    InitGraph(driver, mode, "");
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string why = ": QM70_DISPLAY=window: no display to open a window on (neither "
                            "DISPLAY nor WAYLAND_DISPLAY is set)\n";
    // The first newline is also the last character, so exactly one line was printed.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    // Compared from the first colon onwards, which leaves whatever prefix stands before it out of
    // the test.
    EXPECT_EQ(said.substr(said.find(':')), why) << said;
    EXPECT_EQ(GraphResult(), grNotDetected);
    EXPECT_EQ(Screen().pixels, nullptr);
}

// A display that is named but does not answer (a server not there, or one
// that dropped the connection): the message says which display it was, both
// when the window was asked for and when the screen falls back to headless.
TEST_F(GraphTest, ADisplayThatDoesNotAnswerIsNamed) {
    setenv("DISPLAY", ":qm70-none", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("XDG_RUNTIME_DIR"); // no Wayland compositor of the machine's to answer instead
    setenv("QM70_GRAPHICS", "vga", 1);
    // The first pass insists on a window and must fail; the second leaves the choice open and must
    // succeed without one. Both have to name the display that did not answer.
    for (const char* choice : {"window", ""}) {
        setenv("QM70_DISPLAY", choice, 1);
        std::int16_t driver = DETECT, mode = 0;
        ::testing::internal::CaptureStderr();
        ReadSettings();
        InitGraph(driver, mode, "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(GraphResult(), *choice ? grNotDetected : grOk) << choice;
        EXPECT_NE(said.find("DISPLAY=':qm70-none'"), std::string::npos) << choice << ": " << said;
        // Closes the screen the fallback opened, so that a pass starts without one.
        CloseGraph();
    }
    // The environment belongs to the whole process, so the dead display is removed before another
    // test can try it.
    unsetenv("DISPLAY");
}

} // namespace
} // namespace qm70::graph
