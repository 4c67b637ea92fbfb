// Turbo C's <graphics.h> (the BGI's C names) as far as the platform's
// graphics library has them, each a thin call to it, so that a Turbo C
// program compiles (as C++) with its `#include <graphics.h>` replaced by
// `#include "turboc/graphics.h"`. The drivers, modes, result codes, colours,
// line, fill and text styles are the library's own constants (DETECT, VGA,
// VGAHI, grOk, WHITE, SOLID_LINE, SOLID_FILL, CENTER_TEXT, ...).
//
//   initgraph, detectgraph, graphresult, grapherrormsg, closegraph
//   getmaxx, getmaxy, getmaxcolor, getcolor, getx, gety
//   setviewport, setcolor, setfillstyle, setlinestyle, cleardevice
//   line, bar, rectangle, moveto, lineto
//   outtextxy, settextjustify, gettextsettings, textwidth, textheight
//
// None of them is a bus access.
//
// Left out, having no honest counterpart in the library (it draws what the
// scope draws: lines, bars, rectangles and the 8x8 font).
// qm70-sdk(7) has the same list:
//   clearviewport putpixel getpixel circle arc ellipse fillellipse pieslice
//   sector bar3d drawpoly fillpoly floodfill setfillpattern getfillpattern
//   getfillsettings getlinesettings getviewsettings settextstyle
//   setusercharsize installuserfont registerbgidriver registerbgifont getimage
//   putimage imagesize setpalette setallpalette getpalette setbkcolor
//   getbkcolor setactivepage setvisualpage setgraphmode restorecrtmode
//   getgraphmode getmodename getdrivername setwritemode linerel moverel
//   outtext
#pragma once

#include <cstdint>

#include "platform/graph/graph.h"
#include "turboc/start.h"

#ifndef far
#define far
#endif

struct textsettingstype {
    int font, direction, charsize, horiz, vert;
};

inline void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver) {
    qm70_turboc::Start();
    std::int16_t driver = static_cast<std::int16_t>(*graphdriver);
    std::int16_t mode = static_cast<std::int16_t>(*graphmode);
    InitGraph(driver, mode, pathtodriver ? pathtodriver : "");
    *graphdriver = driver;
    *graphmode = mode;
}
inline void detectgraph(int* graphdriver, int* graphmode) {
    qm70_turboc::Start();
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    *graphdriver = driver;
    *graphmode = mode;
}
inline int graphresult() {
    return GraphResult();
}
// Turbo C's declaration gives a char*; the text must not be written to, as
// there.
inline char* grapherrormsg(int errorcode) {
    return const_cast<char*>(GraphErrorMsg(std::int16_t(errorcode)));
}
inline void closegraph() {
    CloseGraph();
}
inline int getmaxx() {
    return GetMaxX();
}
inline int getmaxy() {
    return GetMaxY();
}
inline int getmaxcolor() {
    return GetMaxColor();
}
inline int getcolor() {
    return GetColor();
}
inline int getx() {
    return GetX();
}
inline int gety() {
    return GetY();
}
inline void cleardevice() {
    ClearDevice();
}

inline void setviewport(int left, int top, int right, int bottom, int clip) {
    SetViewPort(std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom),
                clip != 0);
}
inline void setcolor(int color) {
    SetColor(std::uint16_t(color));
}
inline void setfillstyle(int pattern, int color) {
    SetFillStyle(std::uint16_t(pattern), std::uint16_t(color));
}
inline void setlinestyle(int linestyle, unsigned upattern, int thickness) {
    SetLineStyle(std::uint16_t(linestyle), std::uint16_t(upattern), std::uint16_t(thickness));
}

inline void line(int x1, int y1, int x2, int y2) {
    Line(std::int16_t(x1), std::int16_t(y1), std::int16_t(x2), std::int16_t(y2));
}
inline void bar(int left, int top, int right, int bottom) {
    Bar(std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom));
}
inline void rectangle(int left, int top, int right, int bottom) {
    Rectangle(std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom));
}
inline void moveto(int x, int y) {
    MoveTo(x, y);
}
inline void lineto(int x, int y) {
    LineTo(x, y);
}

inline void outtextxy(int x, int y, const char* text) {
    OutTextXY(std::int16_t(x), std::int16_t(y), text);
}
inline void settextjustify(int horiz, int vert) {
    SetTextJustify(std::int16_t(horiz), std::int16_t(vert));
}
inline void gettextsettings(textsettingstype* settings) {
    TextSettingsType s{};
    GetTextSettings(s);
    *settings = {s.font, s.direction, s.charsize, s.horiz, s.vert};
}
inline int textwidth(const char* text) {
    return TextWidth(text);
}
inline int textheight(const char* text) {
    return TextHeight(text);
}
