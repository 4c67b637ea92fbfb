// Reading PNG files back in tests: the palette indices of an indexed image
// (references, screenshots), or the colours of any image (window captures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graph/framebuffer.h"

namespace qm70::golden {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // row by row, no padding
    std::vector<graph::Rgb> palette;

    std::uint8_t At(int x, int y) const { return indices[std::size_t(y) * width + x]; }
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<graph::Rgb> pixels;

    graph::Rgb At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// False with a message in `error` when the file is missing, unreadable, or
// (for ReadIndexedPng) not a palette image.
bool ReadIndexedPng(const std::string& path, IndexedImage* image, std::string* error);
bool ReadRgbPng(const std::string& path, RgbImage* image, std::string* error);

// An RGB picture, for diff images.
bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error);

} // namespace qm70::golden
