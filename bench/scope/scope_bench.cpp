// What the scope's drawing costs on the headless framebuffer: the whole
// screen at start, and the redraw of the data display (graticule and trace)
// that follows every record and every offset step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "platform/bus/backend.h"
#include "platform/settings/variables.h"
#include "recording_bus.h"
#include "scope/colours.h"
#include "scope/display.h"
#include "scope/layout.h"
#include "scope/record.h"
#include "scope/settings.h"

namespace {

// The board as far as the drawing needs it: never busy, range code 1 (±5 V).
qm70::RecordingBus& Board() {
    static qm70::RecordingBus bus = [] {
        qm70::RecordingBus b;
        b.Fallback(QM70Base + 2, 0);
        b.Fallback(QM70Base + 4, 1);
        return b;
    }();
    return bus;
}

// A record of the default signal: 3 V, 1 kHz, at 12.5 us per sample (500 uS/div).
void FillRecord() {
    for (std::int32_t n = 1; n <= SampleBufferSize; ++n) {
        double volts = 3.0 * std::sin(2.0 * M_PI * 1000.0 * n * 12.5e-6);
        auto code = static_cast<std::int32_t>(std::lround(volts / VoltsPerCode));
        SampleBuffer[n] = static_cast<std::uint16_t>(code & 0xFFFF);
    }
}

// The scope as it stands after start-up, on a screen of `graphics`; the
// screen is reopened only when the size changes.
void OpenScope(const char* graphics) {
    static std::string open;
    if (open == graphics) return;
    if (!open.empty()) StopGraphics();
    setenv("QM70_DISPLAY", "headless", 1);
    setenv("QM70_GRAPHICS", graphics, 1);
    qm70::SetBusBackend(&Board());
    SetBaseAddress(QM70Base);
    ReadRange();
    std::string error;
    qm70::settings::LoadEnvironment(&error);
    StartGraphics();
    ChooseColours();
    BuildScreen();
    SetDefaultSettings();
    ShowAllSettings();
    FillRecord();
    DrawGraticule();
    open = graphics;
}

void GraticuleAndTrace() {
    DrawGraticule();
    PlotTrace();
}

// `draw` over and over on the scope as it stands after start-up.
void TimeDrawing(benchmark::State& state, const char* graphics, void (*draw)()) {
    OpenScope(graphics);
    for (auto _ : state)
        draw();
}

void BM_BuildScreen(benchmark::State& state, const char* graphics) {
    TimeDrawing(state, graphics, BuildScreen);
}
BENCHMARK_CAPTURE(BM_BuildScreen, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildScreen, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

void BM_DrawGraticule(benchmark::State& state, const char* graphics) {
    TimeDrawing(state, graphics, DrawGraticule);
}
BENCHMARK_CAPTURE(BM_DrawGraticule, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawGraticule, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

void BM_PlotTrace(benchmark::State& state, const char* graphics) {
    TimeDrawing(state, graphics, PlotTrace);
}
BENCHMARK_CAPTURE(BM_PlotTrace, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlotTrace, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

// What an offset step redraws.
void BM_GraticuleAndTrace(benchmark::State& state, const char* graphics) {
    TimeDrawing(state, graphics, GraticuleAndTrace);
}
BENCHMARK_CAPTURE(BM_GraticuleAndTrace, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GraticuleAndTrace, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

// The trace at 200 uV/div of a full-scale signal that swings every sample:
// each point lies about a million rows above or below the display.
void BM_PlotTraceFarOff(benchmark::State& state, const char* graphics) {
    OpenScope(graphics);
    const std::int16_t index = ScopeSettings.VoltsPerDivIndex;
    ScopeSettings.VoltsPerDivIndex = 1;
    for (std::int32_t n = 1; n <= SampleBufferSize; ++n)
        SampleBuffer[n] = n % 2 ? 0x7FFF : 0x8001;
    for (auto _ : state)
        PlotTrace();
    ScopeSettings.VoltsPerDivIndex = index;
    FillRecord();
}
BENCHMARK_CAPTURE(BM_PlotTraceFarOff, 640x480, "vga")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
