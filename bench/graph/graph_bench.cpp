// What a frame costs to show, and how fast lines, bars and text draw.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/graph/convert.h"
#include "platform/graph/drivers.h"
#include "platform/graph/graph.h"
#include "platform/graph/window.h"
#include "platform/settings/variables.h"

namespace qm70::graph {
namespace {

Card CardFor(const char* setting) {
    Detection found;
    std::string error;
    DetectCard(setting, &found, &error);
    return found.card;
}

// A busy picture: every pixel a different neighbour of the last.
std::vector<std::uint8_t> Picture(const Card& card) {
    std::vector<std::uint8_t> pixels(std::size_t(card.width) * card.height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t((i * 7 + i / 13) & 15);
    return pixels;
}

// Palette indices to the window's 32-bit pixels: the work of every present
// that needs no display.
void BM_ConvertFrame(benchmark::State& state, const char* setting) {
    const Card card = CardFor(setting);
    std::vector<std::uint8_t> pixels = Picture(card);
    const Framebuffer fb{pixels.data(), card.width, card.height, card.width};
    const ArgbTable table = MakeArgbTable(card.palette);
    std::vector<std::uint32_t> out(pixels.size());
    for (auto _ : state) {
        ConvertToArgb(fb, table, out.data(), card.width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels.size()));
}
BENCHMARK_CAPTURE(BM_ConvertFrame, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertFrame, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

// Conversion, upload and present in a real window (skipped without a display).
void BM_PresentWindow(benchmark::State& state, const char* setting) {
    const Card card = CardFor(setting);
    std::vector<std::uint8_t> pixels = Picture(card);
    const Framebuffer fb{pixels.data(), card.width, card.height, card.width};
    std::string error;
    std::unique_ptr<Window> window = Window::Open(card, fb, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    for (auto _ : state)
        window->PresentNow();
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels.size()));
}
BENCHMARK_CAPTURE(BM_PresentWindow, 640x480, "vga")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentWindow, 1280x1024, "1280x1024")->Unit(benchmark::kMicrosecond);

void OpenHeadless() {
    setenv("QM70_GRAPHICS", "vga", 1);
    setenv("QM70_DISPLAY", "headless", 1);
    std::int16_t driver = DETECT, mode = 0;
    std::string error;
    qm70::settings::LoadEnvironment(&error);
    InitGraph(driver, mode, "");
}

// Lines in every direction, some partly off a clipping viewport, as a trace
// that runs off the display.
void BM_Lines(benchmark::State& state) {
    OpenHeadless();
    SetViewPort(166, 52, 595, 402, true);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(-100, 529), y(-100, 450);
    struct Segment {
        std::int16_t x1, y1, x2, y2;
    };
    std::vector<Segment> segments(1024);
    for (Segment& s : segments)
        s = {std::int16_t(x(random)), std::int16_t(y(random)), std::int16_t(x(random)),
             std::int16_t(y(random))};
    std::size_t i = 0;
    for (auto _ : state) {
        const Segment& s = segments[i++ % segments.size()];
        Line(s.x1, s.y1, s.x2, s.y2);
    }
    state.SetItemsProcessed(state.iterations());
    CloseGraph();
}
BENCHMARK(BM_Lines);

// The scope's trace: 400 short LineTo steps.
void BM_Trace(benchmark::State& state) {
    OpenHeadless();
    SetViewPort(166, 52, 595, 402, true);
    for (auto _ : state) {
        MoveTo(0, 175);
        for (int i = 1; i <= 400; ++i)
            LineTo(std::int16_t(i * 429 / 400), std::int16_t(175 + (i % 40) - 20));
    }
    state.SetItemsProcessed(state.iterations() * 400);
    CloseGraph();
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMicrosecond);

// The scope's trace at its most sensitive setting: a full-scale signal
// that swings every sample puts each point millions of rows above or below
// the display, so every segment crosses it from far off.
void BM_FarOffTrace(benchmark::State& state) {
    OpenHeadless();
    SetViewPort(166, 52, 595, 402, true);
    constexpr int kSwing = 1'094'000; // rows from the centre of a full-scale code
    for (auto _ : state) {
        MoveTo(0, 175 - kSwing);
        for (int i = 1; i <= 400; ++i)
            LineTo(i * 429 / 400, i % 2 ? 175 + kSwing : 175 - kSwing);
    }
    state.SetItemsProcessed(state.iterations() * 400);
    CloseGraph();
}
BENCHMARK(BM_FarOffTrace)->Unit(benchmark::kMillisecond);

// One line across the display, each end the given number of pixels to the
// left or right of it.
void BM_FarOffLine(benchmark::State& state) {
    OpenHeadless();
    SetViewPort(166, 52, 595, 402, true);
    const auto far = int(state.range(0));
    for (auto _ : state) {
        MoveTo(-far, 175 - far / 3);
        LineTo(429 + far, 175 + far / 3);
    }
    state.SetItemsProcessed(state.iterations());
    CloseGraph();
}
BENCHMARK(BM_FarOffLine)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A solid bar of the given size, as panels are cleared.
void BM_Bar(benchmark::State& state) {
    OpenHeadless();
    const auto side = std::int16_t(state.range(0));
    for (auto _ : state)
        Bar(10, 10, std::int16_t(10 + side - 1), std::int16_t(10 + side - 1));
    state.SetItemsProcessed(state.iterations() * side * side);
    CloseGraph();
}
BENCHMARK(BM_Bar)->Arg(16)->Arg(350);

void BM_Text(benchmark::State& state) {
    OpenHeadless();
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    for (auto _ : state)
        OutTextXY(320, 240, "Hello world");
    state.SetItemsProcessed(state.iterations() * 11);
    CloseGraph();
}
BENCHMARK(BM_Text);

} // namespace
} // namespace qm70::graph

BENCHMARK_MAIN();
