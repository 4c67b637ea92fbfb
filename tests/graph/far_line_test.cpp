// Lines from far outside the clip rectangle: what shows is exactly what the
// whole line gives when walked pixel by pixel from its first end point, the
// line style's phase included, however far off that point lies.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>

#include "tests/graph/graph_fixture.h"

namespace qm70::graph {
namespace {

constexpr std::uint16_t kStylePatterns[] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

struct Scene {
    int vx1, vy1, vx2, vy2; // the viewport, absolute corners
    bool clip;
    int x1, y1, x2, y2; // the line, relative to the viewport
    std::uint16_t style, pattern, thickness;
};

std::string Describe(const Scene& s) {
    std::ostringstream out;
    out << "viewport (" << s.vx1 << "," << s.vy1 << ")-(" << s.vx2 << "," << s.vy2 << ")"
        << (s.clip ? " clipped" : " unclipped") << ", line (" << s.x1 << "," << s.y1 << ")-("
        << s.x2 << "," << s.y2 << "), style " << s.style << " pattern 0x" << std::hex << s.pattern
        << std::dec << " thickness " << s.thickness;
    return out.str();
}

// The reference: every step of the line from its first end point, each
// pixel kept only if it lands in the clip. Slow for far-off lines on purpose.
std::vector<std::uint8_t> Walked(const Scene& s, int width, int height, std::uint8_t colour) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height, 0);
    const int cx1 = s.clip ? s.vx1 : 0, cy1 = s.clip ? s.vy1 : 0;
    const int cx2 = s.clip ? s.vx2 : width - 1, cy2 = s.clip ? s.vy2 : height - 1;
    const auto put = [&](std::int64_t x, std::int64_t y) {
        x += s.vx1;
        y += s.vy1;
        if (x >= cx1 && x <= cx2 && y >= cy1 && y <= cy2)
            pixels[std::size_t(y) * width + std::size_t(x)] = colour;
    };
    const std::uint16_t pattern = s.style == USERBIT_LINE ? s.pattern : kStylePatterns[s.style];
    const std::int64_t dx = std::abs(std::int64_t(s.x2) - s.x1), sx = s.x1 < s.x2 ? 1 : -1;
    const std::int64_t dy = -std::abs(std::int64_t(s.y2) - s.y1), sy = s.y1 < s.y2 ? 1 : -1;
    std::int64_t err = dx + dy, x = s.x1, y = s.y1;
    for (std::int64_t n = 0;; ++n) {
        if (pattern & (0x8000u >> (n % 16))) {
            put(x, y);
            if (s.thickness == THICK_WIDTH) {
                if (dx >= -dy) {
                    put(x, y - 1);
                    put(x, y + 1);
                } else {
                    put(x - 1, y);
                    put(x + 1, y);
                }
            }
        }
        if (x == s.x2 && y == s.y2) break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return pixels;
}

class FarLineTest : public GraphTest {
  protected:
    static void Clear() {
        const Framebuffer fb = Screen();
        for (int y = 0; y < fb.height; ++y)
            std::fill(fb.Row(y), fb.Row(y) + fb.width, 0);
    }

    // Draws `s` as the scope does (MoveTo, LineTo) and compares the whole
    // screen with `expected`; the first stray or missing pixel is named.
    static void ExpectDrawn(const Scene& s, const std::vector<std::uint8_t>& expected,
                            const std::string& what) {
        Clear();
        SetViewPort(std::int16_t(s.vx1), std::int16_t(s.vy1), std::int16_t(s.vx2),
                    std::int16_t(s.vy2), s.clip);
        SetLineStyle(s.style, s.pattern, s.thickness);
        ASSERT_EQ(GraphResult(), grOk) << what;
        SetColor(WHITE);
        MoveTo(s.x1, s.y1);
        LineTo(s.x2, s.y2);
        const std::vector<std::uint8_t> drawn = Copy();
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != expected[i]) {
                const int x = int(i % std::size_t(ScreenWidth())), y = int(i / ScreenWidth());
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(drawn[i])
                              << ", the walked line has " << int(expected[i]);
                return;
            }
    }

    static void ExpectAsWalked(const Scene& s) {
        ExpectDrawn(s, Walked(s, ScreenWidth(), ScreenHeight(), WHITE), Describe(s));
    }
};

constexpr Scene kDisplay{166, 52, 595, 402, true, 0, 0, 0, 0, USERBIT_LINE, 0xFFFF, NORM_WIDTH};

Scene With(Scene s, int x1, int y1, int x2, int y2) {
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    return s;
}

// Seeded draws: every run tries the same lines.
struct Draws {
    std::mt19937 random;
    int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    void AnyStyle(Scene& s) {
        s.style = std::uint16_t(In(SOLID_LINE, USERBIT_LINE));
        s.pattern = std::uint16_t(In(0, 0xFFFF));
        s.thickness = In(0, 1) ? THICK_WIDTH : NORM_WIDTH;
    }
};

// Lines chosen for what they cross; each is drawn in every line style and
// both widths.
struct NamedLine {
    const char* what;
    Scene scene;
};

const NamedLine kNamedLines[] = {
    {"a trace step at 200 uV/div: full scale up to full scale down",
     With(kDisplay, 214, 175 - 1'094'000, 215, 175 + 1'094'000)},
    {"the same step upwards", With(kDisplay, 215, 175 + 1'094'000, 216, 175 - 1'094'000)},
    {"steep, from far above into the display", With(kDisplay, -3'000, -2'000'003, 200, 100)},
    {"flat, from far left, an odd number of steps before the edge",
     With(kDisplay, -987'653, 40'000, 100, 200)},
    {"flat, from inside to far right", With(kDisplay, 10, 300, 777'777, -123'456)},
    {"both ends far off, across a corner", With(kDisplay, -500'001, -20, 40, 500'000)},
    {"diagonal from far off", With(kDisplay, -300'000, -300'017, 400, 383)},
    {"along the row above the display: only a thick line shows",
     With(kDisplay, -100'000, -1, 100'000, -1)},
    {"along the column right of the display", With(kDisplay, 430, 90'000, 430, -90'000)},
    {"missing the display by a pixel", With(kDisplay, -200'000, -1, 0, -1)},
    {"the whole screen, no clipping",
     {166, 52, 595, 402, false, -400'000, -170'000, 900'000, 400'000, USERBIT_LINE, 0xFFFF,
      NORM_WIDTH}},
    {"a one-pixel viewport",
     {320, 240, 320, 240, true, -60'000, -59'999, 70'000, 70'001, USERBIT_LINE, 0xFFFF,
      NORM_WIDTH}},
};

TEST_F(FarLineTest, NamedLinesInEveryStyleAndWidth) {
    Open();
    for (const NamedLine& line : kNamedLines)
        for (std::uint16_t style = SOLID_LINE; style <= USERBIT_LINE; ++style)
            for (std::uint16_t thickness : {NORM_WIDTH, THICK_WIDTH}) {
                Scene s = line.scene;
                s.style = style;
                s.pattern = style == USERBIT_LINE ? 0x9C3A : 0;
                s.thickness = thickness;
                SCOPED_TRACE(line.what);
                ExpectAsWalked(s);
            }
}

// Random lines that cross a random viewport somewhere, from near and far.
TEST_F(FarLineTest, RandomLinesShowAsWalked) {
    Open();
    Draws draw{std::mt19937(20261223)};
    const auto in = [&](int lo, int hi) { return draw.In(lo, hi); };
    for (int round = 0; round < 1500; ++round) {
        Scene s{};
        s.vx1 = in(0, 600);
        s.vy1 = in(0, 440);
        s.vx2 = std::min(639, s.vx1 + in(0, 300));
        s.vy2 = std::min(479, s.vy1 + in(0, 300));
        s.clip = in(0, 9) != 0;
        draw.AnyStyle(s);
        // Through a point near the viewport, each end some way off along a
        // random direction: near, a screen or two, or very far.
        const int px = in(-5, s.vx2 - s.vx1 + 5), py = in(-5, s.vy2 - s.vy1 + 5);
        const int ax = in(-1000, 1000), ay = in(-1000, 1000);
        const auto reach = [&] {
            const int kind = in(0, 99);
            return kind < 30   ? in(0, 3)
                   : kind < 85 ? in(0, 60)
                   : kind < 99 ? in(0, 400)
                               : in(0, 3000);
        };
        const int back = reach(), ahead = reach();
        s.x1 = px - back * ax;
        s.y1 = py - back * ay;
        s.x2 = px + ahead * ax + in(-3, 3);
        s.y2 = py + ahead * ay + in(-3, 3);
        ExpectAsWalked(s);
        if (HasFailure()) return;
    }
}

// From anywhere in 32 bits. The walk repeats every reduced step (a, b) of
// the line: after one, the error term is back where it was and the line has
// moved by exactly (a, b). So a line from a start billions of pixels away
// shows what the walk from a lattice point of it near the screen shows, with
// the pattern turned by the steps in between.
TEST_F(FarLineTest, LinesFromAnywhereInThirtyTwoBits) {
    Open();
    Draws draw{std::mt19937(1223)};
    const auto in = [&](int lo, int hi) { return draw.In(lo, hi); };
    for (int round = 0; round < 300; ++round) {
        Scene s = kDisplay;
        draw.AnyStyle(s);
        int a = in(-60, 60), b = in(-60, 60);
        if (a == 0 && b == 0) a = 1;
        const int g = std::gcd(a, b);
        a /= g;
        b /= g;
        const int period = std::max(std::abs(a), std::abs(b));
        const int vx = in(0, 429), vy = in(0, 350); // a lattice point in the display
        // Lattice points this many periods off lie beyond the screen.
        const int off_screen = 1000 / period + 1;
        const int most = (INT_MAX - 1000) / period; // periods that stay in 32 bits
        const int back = in(0, 3) ? in(off_screen, most) : off_screen;
        const int ahead = in(0, 1) ? in(off_screen, most) : in(0, off_screen);
        s = With(s, vx - back * a, vy - back * b, vx + ahead * a, vy + ahead * b);

        Scene near =
            With(s, vx - off_screen * a, vy - off_screen * b, vx + std::min(ahead, off_screen) * a,
                 vy + std::min(ahead, off_screen) * b);
        const auto turn = unsigned((std::int64_t(back - off_screen) * period) % 16);
        const std::uint16_t pattern = s.style == USERBIT_LINE ? s.pattern : kStylePatterns[s.style];
        near.style = USERBIT_LINE;
        near.pattern = std::uint16_t(pattern << turn | pattern >> (16 - turn) % 16);
        ExpectDrawn(s, Walked(near, ScreenWidth(), ScreenHeight(), WHITE), Describe(s));
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace qm70::graph
