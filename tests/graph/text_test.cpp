// The 8x8 default font, justification and the text settings record.
#include <bit>
#include <set>

#include "platform/picture/font8x8.h"
#include "tests/graph/graph_fixture.h"
#include "tests/support/case_name.h"

namespace qm70::graph {

using picture::Glyph;
using picture::kGlyphSize;
namespace {

TEST_F(GraphTest, TextSettingsStartAtTheDefaultsAndAreACopy) {
    Open();
    // The nines match none of the expected defaults, so a field that GetTextSettings failed to
    // fill in would show up below.
    TextSettingsType settings{9, 9, 9, 9, 9};
    GetTextSettings(settings);
    EXPECT_EQ(settings.font, DEFAULT_FONT);
    EXPECT_EQ(settings.direction, HORIZ_DIR);
    EXPECT_EQ(settings.charsize, 1);
    EXPECT_EQ(settings.horiz, LEFT_TEXT);
    EXPECT_EQ(settings.vert, TOP_TEXT);

    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    settings.horiz = RIGHT_TEXT; // the caller's copy only
    TextSettingsType again{};
    GetTextSettings(again);
    EXPECT_EQ(again.horiz, CENTER_TEXT);
    EXPECT_EQ(again.vert, CENTER_TEXT);
}

TEST_F(GraphTest, TextSizes) {
    Open();
    EXPECT_EQ(TextWidth(""), 0);
    // Eleven characters, the space included, at 8 pixels each make 88.
    EXPECT_EQ(TextWidth("Hello world"), 88);
    EXPECT_EQ(TextHeight("Hello world"), 8);
}

TEST_F(GraphTest, BadJustificationIsRefused) {
    Open();
    // Each call pairs one value just past its range with a valid one, so the horizontal and the
    // vertical check are exercised separately.
    SetTextJustify(RIGHT_TEXT + 1, TOP_TEXT);
    EXPECT_EQ(GraphResult(), grError);
    SetTextJustify(LEFT_TEXT, TOP_TEXT + 1);
    EXPECT_EQ(GraphResult(), grError);
    TextSettingsType settings{};
    GetTextSettings(settings);
    EXPECT_EQ(settings.horiz, LEFT_TEXT);
    EXPECT_EQ(settings.vert, TOP_TEXT);
}

struct JustifyCase {
    std::int16_t horiz, vert;
    // "Hi" is 16 pixels wide and 8 high: centring takes off half of that (100 - 8 = 92, 50 - 4 =
    // 46), right and bottom all of it (100 - 16 = 84, 50 - 8 = 42).
    int left, top; // where "Hi" written at (100, 50) starts
};

class JustifyTest : public GraphTest, public ::testing::WithParamInterface<JustifyCase> {};

TEST_P(JustifyTest, TextStartsWhereTheJustificationPutsIt) {
    const JustifyCase c = GetParam();
    Open();
    // The reference picture uses the default left and top justification, so the text starts
    // exactly at the given point.
    OutTextXY(c.left, c.top, "Hi");
    const auto expected = Copy();
    // Without this, two blank screens would compare equal and the test would pass with nothing
    // drawn.
    ASSERT_GT(CountLit(), 0);

    Open();
    SetTextJustify(c.horiz, c.vert);
    OutTextXY(100, 50, "Hi");
    EXPECT_TRUE(Copy() == expected);
}

INSTANTIATE_TEST_SUITE_P(Justification, JustifyTest,
                         ::testing::Values(JustifyCase{LEFT_TEXT, TOP_TEXT, 100, 50},
                                           JustifyCase{CENTER_TEXT, CENTER_TEXT, 92, 46},
                                           JustifyCase{RIGHT_TEXT, BOTTOM_TEXT, 84, 42},
                                           JustifyCase{CENTER_TEXT, TOP_TEXT, 92, 50},
                                           JustifyCase{LEFT_TEXT, BOTTOM_TEXT, 100, 42},
                                           JustifyCase{RIGHT_TEXT, CENTER_TEXT, 84, 46}),
                         [](const auto& info) {
                             // The number pair differs in each case, which keeps the generated
                             // test names unique as GoogleTest requires.
                             return "horiz_" + std::to_string(info.param.horiz) + "_vert_" +
                                    std::to_string(info.param.vert);
                         });

// Unlit glyph pixels leave the background; lit ones take the current colour.
TEST_F(GraphTest, TextDrawsOnlyTheLitPixelsOfEachGlyph) {
    Open();
    SetFillStyle(SOLID_FILL, BLUE);
    // The bar fills the same 64x16 area that the loops scan. The text covers x 4 to 35 and y 4 to
    // 11, well inside it, so a pixel neither blue nor yellow is an error.
    Bar(0, 0, 63, 15);
    SetColor(YELLOW);
    OutTextXY(4, 4, "QM70");
    int yellow = 0, other = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t p = PixelAt(x, y);
            yellow += p == YELLOW;
            other += p != YELLOW && p != BLUE;
        }
    // The expected count comes from the font's own bits; adding up the glyphs works because they
    // sit 8 pixels apart and never overlap.
    int expected = 0;
    for (char c : std::string("QM70"))
        for (int row = 0; row < kGlyphSize; ++row)
            expected += std::popcount(Glyph(c)[row]);
    EXPECT_EQ(yellow, expected);
    EXPECT_EQ(other, 0);
    // Row bytes top first, bit 7 the leftmost pixel.
    for (int row = 0; row < kGlyphSize; ++row)
        for (int col = 0; col < kGlyphSize; ++col)
            EXPECT_EQ(PixelAt(4 + col, 4 + row) == YELLOW, bool(Glyph('Q')[row] & (0x80 >> col)))
                << col << "," << row;
}

TEST_F(GraphTest, OutTextXYLeavesTheCpAndClipsAtTheViewport) {
    Open();
    MoveTo(5, 5);
    OutTextXY(100, 100, "A");
    const int text = CountLit();
    // From an unmoved position of (5, 5) this line is a single pixel, hence text + 1; had
    // OutTextXY moved the position, a longer line would appear.
    LineTo(5, 5);
    EXPECT_EQ(CountLit(), text + 1);
    EXPECT_TRUE(PixelAt(5, 5));

    Open();
    // The viewport is 4x4 pixels with both corners included, and text coordinates count from its
    // corner. Unclipped, "WW" would reach x 25 and y 17, which the 30x30 scan covers.
    SetViewPort(10, 10, 13, 13, true);
    OutTextXY(0, 0, "WW");
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (PixelAt(x, y)) {
                EXPECT_TRUE(x >= 10 && x <= 13 && y >= 10 && y <= 13) << x << "," << y;
            }
    // Clipping everything away would satisfy the loop too, so some pixel has to remain.
    EXPECT_GT(CountLit(), 0);
}

TEST(FontTest, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::vector<std::uint8_t>> seen;
    for (int c = 32; c <= 126; ++c) {
        const std::uint8_t* g = Glyph(static_cast<unsigned char>(c));
        // Copying the rows makes the set compare glyph contents rather than addresses.
        std::vector<std::uint8_t> rows(g, g + kGlyphSize);
        int lit = 0;
        for (std::uint8_t r : rows)
            lit += std::popcount(r);
        if (c == ' ')
            EXPECT_EQ(lit, 0);
        else
            EXPECT_GT(lit, 0) << "'" << char(c) << "'";
        EXPECT_TRUE(seen.insert(rows).second) << "'" << char(c) << "' looks like another glyph";
    }
}

TEST_F(GraphTest, CharactersWithoutAGlyphTakeTheirPlaceBlank) {
    Open();
    // The literal is split because "\x01A" would be read as one hexadecimal escape, swallowing the
    // A.
    OutTextXY(0, 0,
              "\x01"
              "A\x7f");
    const auto with_blanks = Copy();
    Open();
    // The blank first character occupies x 0 to 7, so the A alone must start at 8 to match.
    OutTextXY(8, 0, "A");
    EXPECT_TRUE(Copy() == with_blanks);
    EXPECT_EQ(TextWidth("\x01"
                        "A\x7f"),
              24);
}

} // namespace
} // namespace qm70::graph
