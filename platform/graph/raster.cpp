#include "platform/graph/raster.h"

#include <algorithm>
#include <cstdlib>

#include "platform/graph/font8x8.h"

namespace qm70::graph {
namespace {

// Whether anything of the box x1..x2, y1..y2 (viewport coordinates, ordered)
// can land inside the clip rectangle.
bool MayShow(const Canvas& c, int x1, int y1, int x2, int y2) {
    return x2 + c.origin_x >= c.clip_x1 && x1 + c.origin_x <= c.clip_x2 &&
           y2 + c.origin_y >= c.clip_y1 && y1 + c.origin_y <= c.clip_y2;
}

} // namespace

void DrawLine(const Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t colour,
              std::uint16_t pattern, int thickness) {
    const int half = thickness > 1 ? 1 : 0;
    if (!MayShow(c, std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + half,
                 std::max(y1, y2) + half))
        return;
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    const bool x_major = dx >= -dy;
    int err = dx + dy;
    unsigned bit = 15;
    for (int x = x1, y = y1;;) {
        if (pattern & (1u << bit)) {
            PutPixel(c, x, y, colour);
            if (half) {
                // Across the main direction: above and below a flat line,
                // left and right of a steep one.
                if (x_major) {
                    PutPixel(c, x, y - 1, colour);
                    PutPixel(c, x, y + 1, colour);
                } else {
                    PutPixel(c, x - 1, y, colour);
                    PutPixel(c, x + 1, y, colour);
                }
            }
        }
        bit = (bit + 15) % 16;
        if (x == x2 && y == y2) break;
        // Past the clip rectangle along the way the line goes, nothing more
        // can show: a line to a point far off the screen ends here.
        if (x_major
                ? (sx > 0 ? x + c.origin_x > c.clip_x2 + half : x + c.origin_x < c.clip_x1 - half)
                : (sy > 0 ? y + c.origin_y > c.clip_y2 + half : y + c.origin_y < c.clip_y1 - half))
            break;
        const int e2 = 2 * err;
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
