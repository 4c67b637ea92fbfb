/*
 * Gives the rest of the platform a view of the shared GraphState as pixels, colours and PNG files,
 * without changing that state. Screenshots take the framebuffer and the open card's palette
 * together, inside one core::Instruction.
 */
#include "platform/graph/screen.h"

#include <cstdio>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/picture/png_file.h"
#include "platform/graph/state.h"

namespace qm70::graph {

using picture::WriteIndexedPng;

// The result points into the state's pixel vector, so it must not be used after CloseGraph or
// another InitGraph.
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
    // With no screen open both sizes are 0, so every coordinate counts as outside.
    if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return kOutsideScreen;
    return fb.At(x, y);
}

std::span<const Rgb> Palette() {
    const GraphState& g = State();
    // Closing the screen leaves the last card in place, so `open` decides, not the card.
    return g.open ? g.card.palette : std::span<const Rgb>{};
}

Rgb PaletteColour(std::uint8_t index) {
    const std::span<const Rgb> palette = Palette();
    return index < palette.size() ? palette[index] : Rgb{0, 0, 0};
}

bool SaveScreenshot(const char* path, std::string* error) {
    // libpng allocates: an asynchronous end must not land inside it.
    core::Instruction step;
    // `error` is written without a check, so it must not be null.
    if (!State().open) {
        *error = "no graphics screen is open";
        return false;
    }
    return WriteIndexedPng(path, State().fb, Palette(), error);
}

std::string SaveNextScreenshot(const char* stem, std::string* error) {
    // As above; and an end between making the file and filling it would leave
    // an empty one behind.
    core::Instruction step;
    if (!State().open) {
        *error = "no graphics screen is open";
        return "";
    }
    return picture::WriteNumberedPng(stem, State().fb, Palette(), error);
}

void SaveNumberedScreenshot() {
    const char* program = core::ProgramName();
    // The name is also the file's stem, so it must not be empty.
    if (!program || !*program) program = "qm70";
    std::string error;
    std::string name = SaveNextScreenshot(program, &error);
    if (!name.empty())
        std::fprintf(stderr, "%s: screenshot saved as %s\n", program, name.c_str());
    else
        std::fprintf(stderr, "%s: no screenshot saved: %s\n", program, error.c_str());
}

} // namespace qm70::graph
