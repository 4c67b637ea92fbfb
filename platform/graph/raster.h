// Drawing into a framebuffer: every pixel goes through PutPixel, which places
// it relative to the viewport's origin, drops it outside the clip rectangle
// and writes the colour. Lines, bars and text are built on it.
#pragma once

#include <cstdint>

#include "platform/graph/framebuffer.h"

namespace qm70::graph {

struct Canvas {
    Framebuffer fb;
    int origin_x = 0, origin_y = 0; // the viewport's top-left corner on the screen
    int clip_x1 = 0, clip_y1 = 0;   // what may be drawn, in screen pixels, inclusive;
    int clip_x2 = -1, clip_y2 = -1; // always within the framebuffer
};

inline void PutPixel(const Canvas& c, int x, int y, std::uint8_t colour) {
    x += c.origin_x;
    y += c.origin_y;
    if (x < c.clip_x1 || x > c.clip_x2 || y < c.clip_y1 || y > c.clip_y2) return;
    c.fb.Row(y)[x] = colour;
}

// Bresenham from (x1, y1) to (x2, y2), both drawn. Bit 15 of `pattern` rules
// the first pixel, bit 14 the next, and so on round. `thickness` 3 widens the
// line by one pixel on each side across its main direction.
// Only the steps that can land in the clip rectangle are walked, so an end
// point far off the screen costs no more than one on its edge.
void DrawLine(const Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t colour,
              std::uint16_t pattern, int thickness);

// Fills x1..x2 by y1..y2 (corners in any order, both included). With a fill
// pattern (eight rows, bit 7 leftmost, anchored at the screen's corner) the
// clear bits get `back`; without one everything gets `colour`.
void FillBar(const Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t colour,
             const std::uint8_t* pattern, std::uint8_t back);

// Text in the 8x8 font with its top-left pixel at (x, y); unlit pixels are
// left as they were.
void DrawText(const Canvas& c, int x, int y, const char* text, std::uint8_t colour);

} // namespace qm70::graph
