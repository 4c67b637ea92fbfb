// A headless graphics screen per test, and pictures of small screen regions
// as text ('#' for any colour but black) so expectations read as drawings.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/graph/screen.h"
#include "platform/settings/variables.h"

namespace qm70::graph {

// The machine settings from the environment, as StartProgram reads them
// (InitGraph takes the screen's from there).
inline void ReadSettings() {
    std::string error;
    if (!settings::LoadEnvironment(&error)) ADD_FAILURE() << error;
}

class GraphTest : public ::testing::Test {
  protected:
    void TearDown() override {
        CloseGraph();
        GraphResult();
    }

    // Opens a screen on `card` (a QM70_GRAPHICS value) without a window.
    static void Open(const char* card = "vga") {
        setenv("QM70_GRAPHICS", card, 1);
        setenv("QM70_DISPLAY", "headless", 1);
        ReadSettings();
        std::int16_t driver = DETECT, mode = 0;
        InitGraph(driver, mode, "");
        ASSERT_EQ(GraphResult(), grOk) << card;
    }

    // Rows of the region (x, y, width, height) in absolute coordinates.
    static std::vector<std::string> Art(int x, int y, int width, int height) {
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c)
                row += PixelAt(x + c, y + r) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    static int CountLit() {
        int lit = 0;
        for (int y = 0; y < ScreenHeight(); ++y)
            for (int x = 0; x < ScreenWidth(); ++x)
                lit += PixelAt(x, y) != 0;
        return lit;
    }

    static std::vector<std::uint8_t> Copy() {
        const Framebuffer fb = Screen();
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < fb.height; ++y)
            pixels.insert(pixels.end(), fb.Row(y), fb.Row(y) + fb.width);
        return pixels;
    }
};

} // namespace qm70::graph
