/*
 * Checks where the panels of the scope's screen lie, which colours a graphics card gets and how
 * the arrow follows the selected control. Each test opens a card with Start, which chooses the
 * colours and builds the panels, and then compares the layout and colour globals or reads pixels
 * back. Start fills those globals, so they must not be read before it. A rectangle includes both
 * its edges: the outer body, 613 wide from column 13, has its right edge on column 626.
 */
#include "scope_fixture.h"

namespace qm70::test {
namespace {

TEST_F(ScopeScreen, ReferenceLayoutAt640x480) {
    // Leaving the settings out also leaves out the graticule, which would clear the data display
    // to blue.
    Start("vga", false);
    struct {
        const char* name;
        const Panel& panel;
        PanelRect title, body;
    } cases[] = {
        {"outer", OuterPanel, {13, 10, 613, 10}, {13, 20, 613, 449}},
        {"data", DataDisplay, {166, 42, 429, 10}, {166, 52, 429, 350}},
        {"messages", MessagesPanel, {166, 424, 429, 10}, {166, 434, 429, 26}},
        {"MODE", ControlButtons[0], {44, 42, 92, 10}, {44, 52, 92, 23}},
        {"V/DIV", ControlButtons[1], {44, 84, 92, 10}, {44, 94, 92, 24}},
        {"T/DIV", ControlButtons[2], {44, 126, 92, 10}, {44, 136, 92, 24}},
        {"TRIG", ControlButtons[3], {44, 169, 92, 10}, {44, 179, 92, 23}},
        {"V/OFF", ControlButtons[4], {44, 211, 92, 10}, {44, 221, 92, 23}},
        {"T/OFF", ControlButtons[5], {44, 253, 92, 10}, {44, 263, 92, 24}},
        {"REC LEN", ControlButtons[6], {44, 295, 92, 10}, {44, 305, 92, 24}},
        {"CHAN", ControlButtons[7], {44, 338, 92, 10}, {44, 348, 92, 23}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.panel.TitleBar, c.title) << c.name;
        EXPECT_EQ(c.panel.Body, c.body) << c.name;
    }
    EXPECT_EQ(ControlColumn.Body, (PanelRect{44, 42, 92, 418}));
    EXPECT_EQ(ArrowSize, 25);
    // The frames, the ground and a title bar in their colours.
    EXPECT_EQ(Px(13, 10), kWhite);
    EXPECT_EQ(Px(626, 469), kWhite);
    EXPECT_EQ(Px(20, 300), kDarkGrey);
    EXPECT_EQ(Px(200, 200), kDarkGrey) << "the data display shows the ground until cleared";
    EXPECT_EQ(Px(167, 435), kBlue) << "the messages panel was cleared for Hello world";
}

TEST_F(ScopeScreen, EgaLayoutRoundsHalvesToEven) {
    Start("ega", false);
    EXPECT_EQ(OuterPanel.Body, (PanelRect{13, 17, 613, 325}));
    // The title bar keeps the 10 rows it has on the 480-line screen and the body gives way, from
    // 26 rows to 16. Panel and control column still end on the same row: 319 + 16 = 33 + 302 =
    // 335.
    EXPECT_EQ(MessagesPanel.TitleBar, (PanelRect{166, 309, 429, 10}));
    EXPECT_EQ(MessagesPanel.Body, (PanelRect{166, 319, 429, 16}));
    EXPECT_EQ(ControlColumn.Body, (PanelRect{44, 33, 92, 302}));
    for (const Panel& control : ControlButtons)
        EXPECT_EQ(control.Body.Height, 14);
}

TEST_F(ScopeScreen, CgaArrowIsSmaller) {
    Start("cga", false);
    EXPECT_EQ(ArrowSize, 12);
    // The tip lies one pixel left of the control's body, on its top row. With size 12 the shaft
    // ends at tipX - 12 and the barbs end 12 / 4 = 3 pixels back and to either side, so the next
    // pixel along each must still be ground.
    int tipX = ControlButtons[0].Body.X - 1, tipY = ControlButtons[0].Body.Y;
    EXPECT_EQ(Px(tipX, tipY), kWhite);
    EXPECT_EQ(Px(tipX - 12, tipY), kWhite);
    EXPECT_EQ(Px(tipX - 13, tipY), kDarkGrey);
    EXPECT_EQ(Px(tipX - 3, tipY + 3), kWhite);
    EXPECT_EQ(Px(tipX - 3, tipY - 3), kWhite);
    EXPECT_EQ(Px(tipX - 4, tipY + 4), kDarkGrey);
}

TEST_F(ScopeScreen, HerculesTakesTheMonochromeScheme) {
    Start("herc", false);
    EXPECT_EQ(GraphDriver, 7);
    EXPECT_EQ(FrameColour, 15);
    EXPECT_EQ(TitleTextColour, 0);
    EXPECT_EQ(MessageTextColour, 15);
    EXPECT_EQ(MessageBackColour, 0);
    EXPECT_EQ(BackgroundColour, 0);
    EXPECT_EQ(TraceColour, 15);
    EXPECT_EQ(GridColour, 15);
    EXPECT_EQ(ArrowColour, 15);
    EXPECT_EQ(TitleBarColour, 15);
}

TEST_F(ScopeScreen, ColourSchemeOnEveryColourCard) {
    // The low four bits of these values are the palette indices read back from the screen: 62
    // gives 14 (yellow), 56 gives 8 (dark grey) and 58 gives 10 (light green).
    for (const char* card : {"vga", "ega", "cga", "800x600"}) {
        Start(card, false);
        EXPECT_EQ(MessageTextColour, 62) << card;
        EXPECT_EQ(BackgroundColour, 56) << card;
        EXPECT_EQ(TraceColour, 58) << card;
        CloseGraph();
    }
}

// The arrow at control 0: tip (43, 52), shaft from (18, 52), barbs from
// (37, 58) and (37, 46); exactly one arrow after every move.
TEST_F(ScopeScreen, ArrowAtEveryControlAndBothEnds) {
    Start("vga", false);
    // Samples the tip, the middle and end of the shaft and both barb ends. The distances 25 and 6
    // fit the VGA arrow only.
    auto arrow_at = [](int control) {
        int x = ControlButtons[control].Body.X - 1, y = ControlButtons[control].Body.Y;
        return Px(x, y) == kWhite && Px(x - 25, y) == kWhite && Px(x - 6, y + 6) == kWhite &&
               Px(x - 6, y - 6) == kWhite && Px(x - 12, y) == kWhite;
    };
    // Counting over the eight controls catches an arrow left behind at the control just departed
    // from.
    auto arrows = [&] {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            n += arrow_at(c);
        return n;
    };
    EXPECT_EQ(Px(43, 52), kWhite);
    EXPECT_EQ(Px(18, 52), kWhite);
    EXPECT_EQ(Px(37, 58), kWhite);
    EXPECT_EQ(Px(37, 46), kWhite);
    EXPECT_EQ(Px(17, 52), kDarkGrey);
    EXPECT_TRUE(arrow_at(0));
    auto before = Pixels();
    SelectPrevious();
    EXPECT_EQ(SelectedControl, 0);
    EXPECT_EQ(Pixels(), before) << "at the top the arrow stays where it was";
    for (int c = 1; c < 8; ++c) {
        SelectNext();
        EXPECT_EQ(SelectedControl, c);
        EXPECT_TRUE(arrow_at(c)) << c;
        EXPECT_EQ(arrows(), 1) << c;
    }
    before = Pixels();
    SelectNext();
    EXPECT_EQ(SelectedControl, 7);
    EXPECT_EQ(Pixels(), before);
    for (int c = 6; c >= 0; --c) {
        SelectPrevious();
        EXPECT_TRUE(arrow_at(c)) << c;
        EXPECT_EQ(arrows(), 1) << c;
    }
}

TEST_F(ScopeScreen, ValueBoxesAfterStartUp) {
    Start("vga", true);
    // Every value box but TRIG's was cleared in the message colours.
    for (int c = 0; c < 8; ++c) {
        const PanelRect& b = ControlButtons[c].Body;
        EXPECT_EQ(Px(b.X + 1, b.Y + 1), c == 3 ? kDarkGrey : kBlue) << c;
    }
    // The messages panel reads "ready" in yellow on blue.
    int yellow = 0;
    // The loops stay inside the white frame, and a count above ten shows that text is there
    // without depending on the shapes of the letters.
    const PanelRect& m = MessagesPanel.Body;
    for (int y = m.Y + 1; y < m.Y + m.Height; ++y)
        for (int x = m.X + 1; x < m.X + m.Width; ++x)
            yellow += Px(x, y) == kYellow;
    EXPECT_GT(yellow, 10);
}

} // namespace
} // namespace qm70::test
