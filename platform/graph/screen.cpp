#include "platform/graph/screen.h"

#include <cstdio>
#include <sys/stat.h>

#include "platform/cpu/async.h"
#include "platform/graph/png_file.h"
#include "platform/graph/state.h"
#include "platform/runtime/runtime.h"

namespace qm70::graph {

Framebuffer Screen() {
    return State().fb;
}
int ScreenWidth() {
    return State().fb.width;
}
int ScreenHeight() {
    return State().fb.height;
}

std::uint8_t PixelAt(int x, int y) {
    const Framebuffer& fb = State().fb;
    if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return kOutsideScreen;
    return fb.At(x, y);
}

std::span<const Rgb> Palette() {
    const GraphState& g = State();
    return g.open ? g.card.palette : std::span<const Rgb>{};
}

Rgb PaletteColour(std::uint8_t index) {
    const std::span<const Rgb> palette = Palette();
    return index < palette.size() ? palette[index] : Rgb{0, 0, 0};
}

bool SaveScreenshot(const char* path, std::string* error) {
    // libpng allocates: an asynchronous end must not land inside it.
    cpu::Instruction step;
    if (!State().open) {
        *error = "no graphics screen is open";
        return false;
    }
    return WriteIndexedPng(path, State().fb, Palette(), error);
}

void SaveNumberedScreenshot() {
    const char* program = runtime::ProgramName();
    if (!program || !*program) program = "qm70";
    char name[300];
    struct stat seen;
    for (int n = 1; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "%s-%03d.png", program, n);
        if (stat(name, &seen) != 0) {
            std::string error;
            if (SaveScreenshot(name, &error))
                std::fprintf(stderr, "%s: screenshot saved as %s\n", program, name);
            else
                std::fprintf(stderr, "%s: screenshot %s: %s\n", program, name, error.c_str());
            return;
        }
    }
    std::fprintf(stderr, "%s: no screenshot saved: %s-001.png to -999.png all exist\n", program,
                 program);
}

} // namespace qm70::graph
