// The scope's screen on a headless graphics card, with a recording bus in
// place of the board (every status read says idle, every register reads 0).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/graph/graph.h"
#include "platform/graph/screen.h"
#include "platform/settings/variables.h"
#include "recording_bus.h"
#include "scope/colours.h"
#include "scope/display.h"
#include "scope/layout.h"
#include "scope/record.h"
#include "scope/settings.h"

namespace qm70::test {

// Palette indices the colour scheme draws with on a 16-colour card.
constexpr std::uint8_t kWhite = 15, kYellow = 14, kLightGreen = 10, kDarkGrey = 8, kGreen = 2,
                       kBlue = 1, kBlack = 0;

class ScopeScreen : public ::testing::Test {
  protected:
    void SetUp() override {}
    void TearDown() override {
        CloseGraph();
        GraphResult();
        SetBusBackend(nullptr);
    }

    // Opens the screen on `card` and builds it; the settings shown and the
    // graticule drawn as the scope's start-up does.
    void Start(const char* card = "vga", bool settings = true) {
        setenv("QM70_GRAPHICS", card, 1);
        setenv("QM70_DISPLAY", "headless", 1);
        std::string error;
        if (!settings::LoadEnvironment(&error)) ADD_FAILURE() << error;
        SetBusBackend(&bus);
        SetBaseAddress(QM70Base);
        StartGraphics();
        ChooseColours();
        BuildScreen();
        if (settings) {
            SetDefaultSettings();
            ShowAllSettings();
            DrawGraticule();
        }
    }

    static std::uint8_t Px(int x, int y) { return graph::PixelAt(x, y); }

    static std::vector<std::uint8_t> Pixels() {
        std::vector<std::uint8_t> all;
        for (int y = 0; y < graph::ScreenHeight(); ++y)
            for (int x = 0; x < graph::ScreenWidth(); ++x)
                all.push_back(Px(x, y));
        return all;
    }

    // Rows of the data display (viewport coordinates) that hold the colour.
    static std::vector<int> RowsWith(std::uint8_t colour, int column) {
        const PanelRect& b = DataDisplay.Body;
        std::vector<int> rows;
        for (int y = 0; y <= b.Height; ++y)
            if (Px(b.X + column, b.Y + y) == colour) rows.push_back(y);
        return rows;
    }

    RecordingBus bus;
};

} // namespace qm70::test

inline bool operator==(const PanelRect& a, const PanelRect& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

inline std::ostream& operator<<(std::ostream& os, const PanelRect& r) {
    return os << "(" << r.X << ", " << r.Y << ", " << r.Width << ", " << r.Height << ")";
}
