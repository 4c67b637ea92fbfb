/*
 * Turns fractions of a parent rectangle into absolute pixel rectangles and draws frames, fills and
 * centred text in them. SubPanel sets a child's body without drawing; AddTitle then cuts a title
 * strip off its top and outlines both parts. The message functions repaint the inside of the body
 * and leave the frame standing, so a value can be replaced again and again.
 */
#include "scope/panels.h"

#include <cmath>

#include "board/text.h"
#include "platform/graph/graph.h"
#include "scope/colours.h"

std::int16_t RoundPixel(double value) {
    // The default rounding mode rounds halves to even.
    return static_cast<std::int16_t>(std::nearbyint(value));
}

void SubPanel(Panel parent, Panel& child, double left, double top, double right, double bottom) {
    const PanelRect& p = parent.Body;
    // Each margin is rounded on its own.
    std::int16_t l = RoundPixel(p.Width * left);
    std::int16_t t = RoundPixel(p.Height * top);
    // Right and bottom are measured as margins from the far edge: width 639 with 0.02 and 0.98
    // gives 13 on both sides and a child 613 wide.
    std::int16_t r = RoundPixel(p.Width * (1 - right));
    std::int16_t b = RoundPixel(p.Height * (1 - bottom));
    child.Body = {static_cast<std::int16_t>(p.X + l), static_cast<std::int16_t>(p.Y + t),
                  static_cast<std::int16_t>(p.Width - (l + r)),
                  static_cast<std::int16_t>(p.Height - (t + b))};
}

void FillInside(PanelRect rect, std::uint16_t pattern, std::uint16_t colour) {
    SetFillStyle(pattern, colour);
    // One pixel in from each edge, since Bar paints its corners too and would cover the outline.
    Bar(rect.X + 1, rect.Y + 1, rect.X + rect.Width - 1, rect.Y + rect.Height - 1);
}

Point CentrePoint(PanelRect rect) {
    return {static_cast<std::int16_t>(rect.X + rect.Width / 2),
            static_cast<std::int16_t>(rect.Y + rect.Height / 2)};
}

void OutlineRect(PanelRect rect) {
    Rectangle(rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height);
}

void CentredText(PanelRect rect, const char* text) {
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    Point centre = CentrePoint(rect);
    OutTextXY(centre.X, centre.Y + 1, text);
}

void ClearPanel(Panel panel, std::uint16_t colour) {
    FillInside(panel.Body, SOLID_FILL, colour);
}

void ShowMessage(Panel panel, const char* text) {
    FillInside(panel.Body, SOLID_FILL, MessageBackColour);
    SetColor(MessageTextColour);
    CentredText(panel.Body, text);
}

void ShowNumber(Panel panel, std::int32_t value) {
    Text text = MakeText("");
    AppendInt(text, value);
    ShowMessage(panel, text.c_str());
}

void DrawTitleBar(Panel panel, const char* title) {
    FillInside(panel.TitleBar, SOLID_FILL, TitleBarColour);
    SetColor(TitleTextColour);
    CentredText(panel.TitleBar, title);
}

void AddTitle(Panel& panel, const char* title) {
    TextSettingsType settings;
    GetTextSettings(settings);
    // Text size 1 gives a strip 10 pixels high.
    std::int16_t th = static_cast<std::int16_t>(settings.charsize * 8 + 2);
    // The old body is copied first, because both new rectangles derive from it; a second call
    // would cut off another strip.
    PanelRect body = panel.Body;
    panel.TitleBar = {body.X, body.Y, body.Width, th};
    panel.Body = {body.X, static_cast<std::int16_t>(body.Y + th), body.Width,
                  static_cast<std::int16_t>(body.Height - th)};
    DrawTitleBar(panel, title);
    SetColor(FrameColour);
    OutlineRect(panel.TitleBar);
    OutlineRect(panel.Body);
}
