// The graphics screen for the platform and for tests: its pixels as palette
// indices, the colours those indices show, and screenshots.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/graph/framebuffer.h"

namespace qm70::graph {

// The open graphics screen; all zero (no pixels) while none is open.
Framebuffer Screen();
int ScreenWidth();
int ScreenHeight();

constexpr std::uint8_t kOutsideScreen = 0xFF; // what PixelAt reads off the screen
std::uint8_t PixelAt(int x, int y);           // absolute screen coordinates

// The current card's colours by index (empty while no screen is open).
std::span<const Rgb> Palette();
Rgb PaletteColour(std::uint8_t index); // black for an index the card lacks

// A PNG of the screen as it is now; false with a message in `error`.
bool SaveScreenshot(const char* path, std::string* error);
// The screen as the next free STEM-NNN.png (picture::WriteNumberedPng: always
// a new file, never through a link). The name taken, or "" with a message in
// `error`.
std::string SaveNextScreenshot(const char* stem, std::string* error);
// PrintScreen: SaveNextScreenshot for the program's name, reported on stderr.
void SaveNumberedScreenshot();

} // namespace qm70::graph
