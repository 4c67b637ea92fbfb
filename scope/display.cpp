#include "scope/display.h"

#include <cmath>

#include "board/board.h"
#include "platform/graph/graph.h"
#include "scope/colours.h"
#include "scope/layout.h"
#include "scope/panels.h"
#include "scope/record.h"
#include "scope/settings.h"

static constexpr std::uint16_t DottedGrid = 0x8888; // one pixel on, three off
static constexpr std::uint16_t Solid = 0xFFFF;

static void WholeScreenViewPort() {
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
}

static void DisplayViewPort() {
    const PanelRect& b = DataDisplay.Body;
    SetViewPort(b.X, b.Y, b.X + b.Width, b.Y + b.Height, true);
}

void DrawGraticule() {
    const PanelRect& body = DataDisplay.Body;
    std::int16_t w = body.Width;
    std::int16_t h = body.Height;
    ClearPanel(DataDisplay, MessageBackColour);
    ShowMessage(MessagesPanel, " ");
    DisplayViewPort();
    double dx = w / 10.0;
    double dy = h / 8.0;
    SetColor(GridColour);
    SetLineStyle(USERBIT_LINE, DottedGrid, NORM_WIDTH);
    // Positions accumulate by repeated addition; the last line drawn is the
    // first one at or beyond the edge.
    double x = 0.0;
    std::int16_t xi = RoundPixel(x);
    while (xi < w) {
        xi = RoundPixel(x);
        Line(xi, 1, xi, h - 1);
        x = x + dx;
    }
    double y = 0.0;
    std::int16_t yi = RoundPixel(y);
    while (yi < h) {
        yi = RoundPixel(y);
        Line(1, yi, w - 1, yi);
        y = y + dy;
    }
    SetLineStyle(USERBIT_LINE, Solid, NORM_WIDTH);
    WholeScreenViewPort();
    SetColor(FrameColour);
    OutlineRect(body);
    ShowMessage(MessagesPanel, "ready");
}

double PixelsPerCode(std::int16_t height) {
    double a = height / 8.0;             // pixels per division
    double b = VoltsPerCode * 1000000.0; // microvolts per code
    return (a * b) / VoltsPerDivTable[ScopeSettings.VoltsPerDivIndex];
}

// Sample number n of the last record. No record fills number 0, which the
// first point asks for at start 0: it shows the record's first sample, so the
// trace begins where the record does.
static std::int32_t SampleCode(std::int32_t n) {
    std::int32_t code = SampleBuffer[n < 1 ? 1 : n];
    return SignedData ? ToSigned(code) : code;
}

// A row of the trace, in 32 bits: at small volts per division the offset and
// the code each put a point tens of thousands of pixels away, beyond a 16-bit
// coordinate; the viewport clips the point wherever it lies.
static std::int32_t RoundRow(double value) {
    // The default rounding mode rounds halves to even.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

void PlotTrace() {
    const PanelRect& body = DataDisplay.Body;
    std::int16_t w = body.Width;
    std::int16_t h = body.Height;
    SetColor(TraceColour);
    SetLineStyle(USERBIT_LINE, Solid, NORM_WIDTH);
    DisplayViewPort();
    std::int16_t start = static_cast<std::int16_t>(ScopeSettings.HorzOffset * SamplesPerDivision +
                                                   ScopeSettings.HorzFineOffset);
    std::int32_t centre = RoundRow(h / 2.0 - ScopeSettings.VertOffset * (h / 8.0));
    double xstep = w / 400.0;
    double k = PixelsPerCode(h);
    for (std::int32_t i = 0; i <= 400; ++i) {
        std::int32_t code = SampleCode(start + i);
        std::int32_t y = centre - RoundRow(code * k);
        std::int32_t x = RoundPixel(i * xstep);
        if (i == 0)
            MoveTo(x, y);
        else
            LineTo(x, y);
    }
    WholeScreenViewPort();
}
