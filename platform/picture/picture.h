// A picture as the PC's display cards held it: one palette index per pixel.
// The graphics library draws into one, the window, the PNG writer and the
// remote panels read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm70::picture {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A plain view of pixels someone else owns; rows lie `stride` bytes apart.
struct Framebuffer {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint8_t* Row(int y) const { return pixels + std::ptrdiff_t(y) * stride; }
    std::uint8_t At(int x, int y) const { return Row(y)[x]; }
};

} // namespace qm70::picture
