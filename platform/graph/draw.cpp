// The drawing operations and their settings, over the one framebuffer.
#include <algorithm>
#include <cstring>

#include "platform/graph/graph.h"
#include "platform/graph/raster.h"
#include "platform/graph/state.h"
#include "platform/picture/font8x8.h"

namespace qm70::graph {

using picture::Glyph;
using picture::kGlyphSize;

// Built afresh for each drawing call, so a new viewport counts from the next call on. The origin
// follows the viewport even when clipping is off; then the far limits are the screen's last
// pixels, 639 and 479 at 640x480, because clip bounds are inclusive.
Canvas CurrentCanvas() {
    const GraphState& g = State();
    Canvas c;
    c.fb = g.fb;
    c.origin_x = g.view.x1;
    c.origin_y = g.view.y1;
    if (g.view.clip) {
        c.clip_x1 = g.view.x1;
        c.clip_y1 = g.view.y1;
        c.clip_x2 = g.view.x2;
        c.clip_y2 = g.view.y2;
    } else {
        c.clip_x2 = g.fb.width - 1;
        c.clip_y2 = g.fb.height - 1;
    }
    return c;
}

namespace {

// Indexed directly by linestyle, so the order must follow the style constants; USERBIT_LINE has no
// entry here.
constexpr std::uint16_t kLinePatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// Fill patterns LINE_FILL .. CLOSE_DOT_FILL, eight rows, bit 7 leftmost.
constexpr std::uint8_t kFillPatterns[10][8] = {
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81}, // slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81}, // backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33}, // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, // close dots
};

// Drawing needs an open screen; without one the call only records why
// nothing happened.
bool Ready() {
    GraphState& g = State();
    if (!g.open) g.result = grNoInitGraph;
    return g.open;
}

// The window shows what was drawn at its next present, the remote panels
// at their next hand-over.
void Drawn() {
    State().changed = true;
    if (Window* w = State().window.get()) w->Touch();
}

// The user style has to be tested first, as it would index past the table. SetLineStyle turns away
// anything higher.
std::uint16_t LinePattern(const LineSettingsType& line) {
    return line.linestyle == USERBIT_LINE ? line.upattern : kLinePatterns[line.linestyle];
}

// Leaves Drawn to the caller, so a figure of several lines is reported once.
void StrokeLine(int x1, int y1, int x2, int y2) {
    const GraphState& g = State();
    DrawLine(CurrentCanvas(), x1, y1, x2, y2, std::uint8_t(g.color), LinePattern(g.line),
             g.line.thickness);
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
std::int16_t Saturate(long value) {
    return std::int16_t(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

} // namespace

} // namespace qm70::graph

using namespace qm70::graph;

void GetTextSettings(TextSettingsType& settings) {
    settings = State().text;
}

void SetTextJustify(std::int16_t horiz, std::int16_t vert) {
    if (!Ready()) return;
    // Both values are checked before either is stored, so a bad call leaves the old justification
    // whole. The range tests rely on the constants being consecutive.
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        State().result = grError;
        return;
    }
    State().text.horiz = horiz;
    State().text.vert = vert;
}

// Null counts as empty text, width 0. Needs no open screen, and works from the current charsize.
std::int16_t TextWidth(const char* text) {
    const long length = text ? long(std::strlen(text)) : 0;
    return Saturate(length * kGlyphSize * State().text.charsize);
}

std::int16_t TextHeight(const char* /*text*/) {
    return std::int16_t(kGlyphSize * State().text.charsize);
}

void OutTextXY(std::int16_t x, std::int16_t y, const char* text) {
    if (!Ready() || !text) return;
    const GraphState& g = State();
    const int width = TextWidth(text), height = TextHeight(text);
    // Plain int, so that moving the text left or up cannot wrap at 16 bits. With x = 100 and a
    // width of 80, left is 100, 60 or 20 for left, centred or right text.
    int left = x, top = y;
    if (g.text.horiz == CENTER_TEXT) left -= width / 2;
    if (g.text.horiz == RIGHT_TEXT) left -= width;
    if (g.text.vert == CENTER_TEXT) top -= height / 2;
    if (g.text.vert == BOTTOM_TEXT) top -= height;
    DrawText(CurrentCanvas(), left, top, text, std::uint8_t(g.color));
    Drawn();
}

void SetColor(std::uint16_t color) {
    if (!Ready()) return;
    // Keeps only the bits the card has: with mask 15, colour 17 becomes 1; with mask 1, any even
    // number becomes 0.
    State().color = color & State().card.colour_mask;
}

std::uint16_t GetColor() {
    return State().color;
}

std::uint16_t GetMaxColor() {
    return State().open ? State().card.colour_mask : 15;
}

void SetFillStyle(std::uint16_t pattern, std::uint16_t color) {
    if (!Ready()) return;
    // This bound also protects Bar, which uses the stored pattern as a table index without
    // checking it again.
    if (pattern >= USER_FILL) {
        State().result = grError;
        return;
    }
    State().fill = {pattern, std::uint16_t(color & State().card.colour_mask)};
}

void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!Ready()) return;
    const FillSettingsType& fill = State().fill;
    const std::uint8_t colour = fill.pattern == EMPTY_FILL ? BLACK : std::uint8_t(fill.color);
    // The table starts at pattern 2, hence the offset: CLOSE_DOT_FILL, 11, reads row 9, the last.
    // Empty and solid fills pass no pattern and differ just in colour.
    const std::uint8_t* pattern =
        fill.pattern > SOLID_FILL ? kFillPatterns[fill.pattern - 2] : nullptr;
    FillBar(CurrentCanvas(), x1, y1, x2, y2, colour, pattern, BLACK);
    Drawn();
}

void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!Ready()) return;
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Top and bottom own the corners; the sides fill in between.
    StrokeLine(left, top, right, top);
    if (bottom > top) StrokeLine(left, bottom, right, bottom);
    // Sides need at least one row between top and bottom: rows 10 and 11 give two horizontal lines
    // and no sides. A rectangle one column wide gets a single side.
    if (bottom - top > 1) {
        StrokeLine(left, top + 1, left, bottom - 1);
        if (right > left) StrokeLine(right, top + 1, right, bottom - 1);
    }
    Drawn();
}

// Leaves the current position alone, unlike LineTo.
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!Ready()) return;
    StrokeLine(x1, y1, x2, y2);
    Drawn();
}

// Clears the whole screen whatever the viewport, and moves the current position home; viewport,
// colours and styles stay.
void ClearDevice() {
    if (!Ready()) return;
    GraphState& g = State();
    std::fill(g.pixels.begin(), g.pixels.end(), std::uint8_t(BLACK));
    g.cp = {0, 0};
    Drawn();
}

void SetViewPort(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool clip) {
    if (!Ready()) return;
    GraphState& g = State();
    // Corners must be in order and on the screen even when clip is false. A refused call changes
    // neither the viewport nor the position.
    if (x1 < 0 || y1 < 0 || x2 >= g.fb.width || y2 >= g.fb.height || x1 > x2 || y1 > y2) {
        g.result = grError;
        return;
    }
    g.view = {x1, y1, x2, y2, clip};
    // The position is relative to the viewport, so the old one would mean another place on the
    // screen.
    g.cp = {0, 0};
}

void SetLineStyle(std::uint16_t style, std::uint16_t pattern, std::uint16_t thickness) {
    if (!Ready()) return;
    // The pattern is stored for any style but read only for USERBIT_LINE.
    if (style > USERBIT_LINE || (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
        State().result = grError;
        return;
    }
    State().line = {style, pattern, thickness};
}

void MoveTo(int x, int y) {
    if (!Ready()) return;
    State().cp = {x, y};
}

void LineTo(int x, int y) {
    if (!Ready()) return;
    GraphState& g = State();
    StrokeLine(g.cp.x, g.cp.y, x, y);
    // The position moves to the requested end even if clipping hid part of the line, so chained
    // calls stay joined.
    g.cp = {x, y};
    Drawn();
}

int GetX() {
    return State().cp.x;
}

int GetY() {
    return State().cp.y;
}
