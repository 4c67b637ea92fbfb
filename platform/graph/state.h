// The library's state between calls: the card, the framebuffer, the window,
// and the BGI settings records as the library keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graph/drivers.h"
#include "platform/graph/framebuffer.h"
#include "platform/graph/graph.h"
#include "platform/graph/raster.h"
#include "platform/graph/window.h"

namespace qm70::graph {

struct ViewPortType {
    std::int16_t x1, y1, x2, y2;
    bool clip;
};
struct LineSettingsType {
    std::uint16_t linestyle, upattern, thickness;
};
struct FillSettingsType {
    std::uint16_t pattern, color;
};
// The current position: 32-bit, so that a trace point far outside the
// screen keeps its true place and the visible part of its line is exact.
struct PointType {
    int x = 0, y = 0;
};

struct GraphState {
    bool open = false;
    std::int16_t result = grOk; // the last failure, until GraphResult reads it
    Card card;
    std::vector<std::uint8_t> pixels;
    Framebuffer fb;
    std::unique_ptr<Window> window; // none when headless
    bool changed = true;            // drawn since the remote panels last got the screen

    ViewPortType view{};
    LineSettingsType line{};
    FillSettingsType fill{};
    TextSettingsType text{};
    std::uint16_t color = 0; // already reduced to the card's colours
    PointType cp{};          // relative to the viewport
};

GraphState& State();

// Where drawing lands now: the viewport's origin, and its clip or the screen.
Canvas CurrentCanvas();

} // namespace qm70::graph
