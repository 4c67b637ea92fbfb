#include "platform/graph/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/picture/font8x8.h"

namespace qm70::graph {

using picture::Glyph;
using picture::kGlyphSize;
namespace {

// Whether anything of the box x1..x2, y1..y2 (viewport coordinates, ordered)
// can land inside the clip rectangle.
bool MayShow(const Canvas& c, int x1, int y1, int x2, int y2) {
    return x2 + c.origin_x >= c.clip_x1 && x1 + c.origin_x <= c.clip_x2 &&
           y2 + c.origin_y >= c.clip_y1 && y1 + c.origin_y <= c.clip_y2;
}

// A line's walk, counted in steps from its first end point: step n lies n
// pixels along the main direction and Across(n) pixels across it. Across is
// what the Bresenham walk below arrives at, in closed form, so that a line
// from far off the screen can start its walk where it enters the clip.
// Coordinate differences take 33 bits and the walk multiplies two of them.
__extension__ using Wide = __int128;

struct LineWalk {
    std::int64_t along;  // pixels along the main direction, end to end
    std::int64_t across; // pixels across it, never more than `along`

    std::int64_t Across(std::int64_t n) const {
        if (n == 0 || across == 0) return 0; // most lines start inside
        return std::int64_t((2 * Wide(across) * n + along) / (2 * Wide(along)));
    }
    // The first step whose Across reaches t; along + 1 if none does.
    std::int64_t FirstAcross(std::int64_t t) const {
        if (t <= 0) return 0;
        if (t > across) return along + 1;
        const Wide need = Wide(along) * (2 * Wide(t) - 1), per = 2 * Wide(across);
        return std::int64_t((need + per - 1) / per);
    }
};

// The steps n (an interval, empty when first > last) at which a coordinate
// that starts at `from` and moves by `sign` * count(n) lies within lo..hi.
struct Steps {
    std::int64_t first, last;
};
template <typename FirstReaching>
Steps StepsWithin(std::int64_t from, int sign, std::int64_t lo, std::int64_t hi,
                  FirstReaching first_reaching) {
    const std::int64_t near = sign > 0 ? lo - from : from - hi;
    const std::int64_t far = sign > 0 ? hi - from : from - lo;
    return {first_reaching(near), first_reaching(far + 1) - 1};
}

} // namespace

void DrawLine(const Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t colour,
              std::uint16_t pattern, int thickness) {
    const int half = thickness > 1 ? 1 : 0;
    const std::int64_t dx = std::abs(std::int64_t(x2) - x1), sx = x1 < x2 ? 1 : -1;
    const std::int64_t dy = -std::abs(std::int64_t(y2) - y1), sy = y1 < y2 ? 1 : -1;
    const bool x_major = dx >= -dy;

    // Only the steps whose pixels can land in the clip rectangle are walked;
    // the widened cross-section reaches one pixel further across the line.
    const LineWalk walk{std::max(dx, -dy), std::min(dx, -dy)};
    const std::int64_t left = std::int64_t(c.clip_x1) - c.origin_x - (x_major ? 0 : half);
    const std::int64_t right = std::int64_t(c.clip_x2) - c.origin_x + (x_major ? 0 : half);
    const std::int64_t top = std::int64_t(c.clip_y1) - c.origin_y - (x_major ? half : 0);
    const std::int64_t bottom = std::int64_t(c.clip_y2) - c.origin_y + (x_major ? half : 0);
    std::int64_t first = 0, last = walk.along;
    if (std::min(x1, x2) < left || std::max(x1, x2) > right || std::min(y1, y2) < top ||
        std::max(y1, y2) > bottom) {
        const auto along = [&](std::int64_t t) {
            return std::clamp<std::int64_t>(t, 0, walk.along + 1);
        };
        const auto across = [&](std::int64_t t) { return walk.FirstAcross(t); };
        const Steps in_x = x_major ? StepsWithin(x1, int(sx), left, right, along)
                                   : StepsWithin(x1, int(sx), left, right, across);
        const Steps in_y = x_major ? StepsWithin(y1, int(sy), top, bottom, across)
                                   : StepsWithin(y1, int(sy), top, bottom, along);
        first = std::max(in_x.first, in_y.first);
        last = std::min(in_x.last, in_y.last);
        if (first > last) return;
    }

    // The walk's state at step `first`, as if walked there from (x1, y1): the
    // error term after nx steps in x and ny in y, and the pattern's bit.
    const std::int64_t nx = x_major ? first : walk.Across(first);
    const std::int64_t ny = x_major ? walk.Across(first) : first;
    std::int64_t err = std::int64_t(Wide(dx) + dy + Wide(dy) * nx + Wide(dx) * ny);
    std::int64_t x = x1 + sx * nx, y = y1 + sy * ny;
    unsigned bit = 15 - unsigned(first % 16);
    for (std::int64_t n = first;; ++n) {
        if (pattern & (1u << bit)) {
            PutPixel(c, int(x), int(y), colour);
            if (half) {
                // Across the main direction: above and below a flat line,
                // left and right of a steep one.
                if (x_major) {
                    PutPixel(c, int(x), int(y - 1), colour);
                    PutPixel(c, int(x), int(y + 1), colour);
                } else {
                    PutPixel(c, int(x - 1), int(y), colour);
                    PutPixel(c, int(x + 1), int(y), colour);
                }
            }
        }
        bit = (bit + 15) % 16;
        if (n == last) break;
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
}

void FillBar(const Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t colour,
             const std::uint8_t* pattern, std::uint8_t back) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the part inside the clip rectangle is visited.
    const int left = std::max(x1, c.clip_x1 - c.origin_x);
    const int right = std::min(x2, c.clip_x2 - c.origin_x);
    const int top = std::max(y1, c.clip_y1 - c.origin_y);
    const int bottom = std::min(y2, c.clip_y2 - c.origin_y);
    if (!pattern) {
        // A solid bar: whole runs of a row at once, the same pixels PutPixel
        // would write (the clip is already applied above).
        for (int y = top; y <= bottom && left <= right; ++y) {
            std::uint8_t* row = c.fb.Row(y + c.origin_y) + c.origin_x;
            std::fill(row + left, row + right + 1, colour);
        }
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        const unsigned row = pattern[unsigned(y + c.origin_y) % 8];
        for (int x = left; x <= right; ++x) {
            const bool lit = row & (0x80u >> unsigned(x + c.origin_x) % 8);
            PutPixel(c, x, y, lit ? colour : back);
        }
    }
}

void DrawText(const Canvas& c, int x, int y, const char* text, std::uint8_t colour) {
    for (; *text; ++text, x += kGlyphSize) {
        if (x + c.origin_x > c.clip_x2) break; // the rest lies further right still
        if (!MayShow(c, x, y, x + kGlyphSize - 1, y + kGlyphSize - 1)) continue;
        const std::uint8_t* glyph = Glyph(static_cast<unsigned char>(*text));
        for (int row = 0; row < kGlyphSize; ++row)
            for (int col = 0; col < kGlyphSize; ++col)
                if (glyph[row] & (0x80u >> col)) PutPixel(c, x + col, y + row, colour);
    }
}

} // namespace qm70::graph
