// Panels: rectangles placed inside a parent by fractions of its size, and
// the drawing primitives every part of the scope's screen is made with.
#pragma once

#include <cstdint>

struct PanelRect {
    std::int16_t X, Y, Width, Height;
};

struct Panel {
    PanelRect TitleBar; // all zero until AddTitle
    PanelRect Body;
};

struct Point {
    std::int16_t X, Y;
};

// Nearest integer, an exact half going to the even neighbour.
std::int16_t RoundPixel(double value);

void SubPanel(Panel parent, Panel& child, double left, double top, double right, double bottom);
void FillInside(PanelRect rect, std::uint16_t pattern, std::uint16_t colour);
Point CentrePoint(PanelRect rect);
void OutlineRect(PanelRect rect);
void CentredText(PanelRect rect, const char* text);
void ClearPanel(Panel panel, std::uint16_t colour);
void ShowMessage(Panel panel, const char* text);
void ShowNumber(Panel panel, std::int32_t value);
void DrawTitleBar(Panel panel, const char* title);
void AddTitle(Panel& panel, const char* title);
