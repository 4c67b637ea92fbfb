// One small test picture per card, compared with its reference image.
#include <string>

#include "tests/graph/graph_fixture.h"
#include "tests/support/golden_image.h"

namespace qm70::graph {
namespace {

// A bit of everything, placed by fractions of the screen so that it fits
// every card: a frame, fills, patterned and thick lines, a clipped viewport
// and justified text.
void DrawTestPicture(const char* label) {
    const int mx = GetMaxX(), my = GetMaxY();
    SetColor(63);
    Rectangle(0, 0, mx, my);
    SetFillStyle(SOLID_FILL, 1);
    Bar(mx / 10, my / 10, mx / 2, my / 2);
    SetFillStyle(HATCH_FILL, 2);
    Bar(mx / 2 + 10, my / 10, mx - mx / 10, my / 2);

    SetColor(58);
    SetLineStyle(USERBIT_LINE, 0x8888, NORM_WIDTH);
    for (int k = 0; k <= 10; ++k)
        Line(mx * k / 10, my / 2 + 10, mx * k / 10, my - 10);
    SetLineStyle(DASHED_LINE, 0, THICK_WIDTH);
    Line(mx / 10, my - my / 5, mx - mx / 10, my / 2 + my / 5);
    SetLineStyle(SOLID_LINE, 0xFFFF, NORM_WIDTH);

    SetViewPort(mx / 4, my / 4, mx / 4 + mx / 8, my / 4 + my / 8, true);
    SetColor(62);
    MoveTo(-20, -20);
    LineTo(mx, my / 3);
    LineTo(0, my);
    OutTextXY(2, 2, "clipped text");
    SetViewPort(0, 0, mx, my, true);

    SetColor(15);
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    OutTextXY(mx / 2, my / 2 + my / 8, label);
    SetTextJustify(LEFT_TEXT, TOP_TEXT);
    OutTextXY(2, 2, "!\"#$%&'()*+,-./0123456789:;<=>?@");
    OutTextXY(2, 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");
    OutTextXY(2, 22, "abcdefghijklmnopqrstuvwxyz{|}~");
}

class GoldenPictureTest : public GraphTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoldenPictureTest, MatchesTheReference) {
    const std::string card = GetParam();
    Open(card.c_str());
    DrawTestPicture(("QM70 " + card).c_str());
    EXPECT_TRUE(golden::MatchesGolden(Screen(), Palette(), golden::TestGoldenDirs(), card));
}

INSTANTIATE_TEST_SUITE_P(Cards, GoldenPictureTest,
                         ::testing::Values("vga", "ega", "cga", "herc", "300x200"),
                         [](const auto& info) {
                             return std::string(info.param) == "300x200" ? "sized" : info.param;
                         });

} // namespace
} // namespace qm70::graph
