/*
 * Writes a framebuffer as a colour-mapped PNG through libpng's simplified API, after copying
 * palette and pixels into the layouts it expects.
 */
#include "platform/graph/png_file.h"

#include <png.h>
#include <vector>

namespace qm70::graph {

bool WriteIndexedPng(const char* path, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error) {
    // Indices are single bytes, hence at most 256 colours; an empty palette would also make `last`
    // below wrap round to 255.
    if (palette.empty() || palette.size() > 256 || fb.width <= 0 || fb.height <= 0) {
        *error = "no picture to save";
        return false;
    }
    std::vector<png_color> colours;
    for (const Rgb& c : palette)
        colours.push_back(png_color{c.r, c.g, c.b});

    // An index the palette lacks would make an unreadable file.
    const std::uint8_t last = std::uint8_t(palette.size() - 1);
    std::vector<std::uint8_t> pixels(std::size_t(fb.width) * fb.height);
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            const std::uint8_t v = fb.At(x, y);
            // With sixteen colours `last` is 15, so an index of 20 is written as 0.
            pixels[std::size_t(y) * fb.width + x] = v <= last ? v : 0;
        }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(fb.width);
    image.height = png_uint_32(fb.height);
    // One index byte per pixel, with three-byte RGB entries in the map, matching png_color; the
    // row stride is therefore just the width.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = png_uint_32(colours.size());
    // The simplified writer picks the smallest bit depth that holds the
    // colour map.
    if (!png_image_write_to_file(&image, path, 0, pixels.data(), fb.width, colours.data())) {
        *error = image.message[0] ? image.message : "cannot write the file";
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace qm70::graph
