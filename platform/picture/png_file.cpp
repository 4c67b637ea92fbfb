/*
 * Saves a palette-indexed framebuffer as a PNG through libpng's simplified writer. The stream,
 * path and memory forms each have Prepare copy the picture into a Picture, call libpng, and let
 * Written turn the outcome into a bool and a message. The numbered form creates its own file,
 * fills it through the stream form, and removes it if a later step fails.
 */
#include "platform/picture/png_file.h"

#include <cerrno>
#include <cstring>
#include <png.h>
#include <unistd.h>
#include <vector>

#include "platform/core/output_file.h"

namespace qm70::picture {
namespace {

// The picture as the simplified libpng writer takes it.
struct Picture {
    // libpng wants this structure zeroed before use, which the braces do.
    png_image image{};
    std::vector<png_color> colours;
    std::vector<std::uint8_t> pixels;
};

// Expects a fresh Picture, since the colours are appended to what it holds.
bool Prepare(const Framebuffer& fb, std::span<const Rgb> palette, Picture* p, std::string* error) {
    if (palette.empty() || palette.size() > 256 || fb.width <= 0 || fb.height <= 0) {
        *error = "no picture to save";
        return false;
    }
    for (const Rgb& c : palette)
        p->colours.push_back(png_color{c.r, c.g, c.b});

    // An index the palette lacks would make an unreadable file.
    const std::uint8_t last = std::uint8_t(palette.size() - 1);
    // Rows are packed to the width here, whatever the framebuffer's stride, which is why the
    // writers pass fb.width as the row step. In a picture 320 wide, pixel (3, 2) lands at 2 * 320
    // + 3 = 643.
    p->pixels.resize(std::size_t(fb.width) * fb.height);
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            // With sixteen colours last is 15, so an index of 200 is stored as 0.
            const std::uint8_t v = fb.At(x, y);
            p->pixels[std::size_t(y) * fb.width + x] = v <= last ? v : 0;
        }

    p->image.version = PNG_IMAGE_VERSION;
    p->image.width = png_uint_32(fb.width);
    p->image.height = png_uint_32(fb.height);
    p->image.format = PNG_FORMAT_RGB_COLORMAP;
    p->image.colormap_entries = png_uint_32(p->colours.size());
    return true;
}

bool Written(int ok, Picture* p, std::string* error) {
    if (ok) return true;
    *error = p->image.message[0] ? p->image.message : "cannot write the file";
    png_image_free(&p->image);
    return false;
}

} // namespace

// The simplified writer picks the smallest bit depth that holds the colour
// map.

bool WriteIndexedPng(std::FILE* file, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error) {
    Picture p;
    if (!Prepare(fb, palette, &p, error)) return false;
    int ok =
        png_image_write_to_stdio(&p.image, file, 0, p.pixels.data(), fb.width, p.colours.data());
    return Written(ok, &p, error);
}

bool WriteIndexedPng(const char* path, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error) {
    Picture p;
    if (!Prepare(fb, palette, &p, error)) return false;
    int ok =
        png_image_write_to_file(&p.image, path, 0, p.pixels.data(), fb.width, p.colours.data());
    return Written(ok, &p, error);
}

bool WriteIndexedPng(std::vector<std::uint8_t>* out, const Framebuffer& fb,
                     std::span<const Rgb> palette, std::string* error) {
    Picture p;
    if (!Prepare(fb, palette, &p, error)) return false;
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    int ok = png_image_write_to_memory(&p.image, nullptr, &size, 0, p.pixels.data(), fb.width,
                                       p.colours.data());
    if (!ok) return Written(ok, &p, error);
    // The measuring call has left the needed byte count in size, which the second call takes as
    // the room it has.
    out->resize(size);
    ok = png_image_write_to_memory(&p.image, out->data(), &size, 0, p.pixels.data(), fb.width,
                                   p.colours.data());
    // A failed write leaves the vector empty, not half filled.
    out->resize(ok ? size : 0);
    return Written(ok, &p, error);
}

std::string WriteNumberedPng(const char* stem, const Framebuffer& fb,
                             std::span<const Rgb> palette, std::string* error) {
    auto numbered = [stem](unsigned n) {
        char name[300];
        std::snprintf(name, sizeof name, "%s-%03u.png", stem, n);
        return std::string(name);
    };
    unsigned number = 0;
    std::string why;
    int fd = core::CreateNumbered(numbered, 1, 999, &number, &why);
    // errno must be looked at before another call can change it.
    if (fd < 0 && errno == EEXIST) {
        *error = std::string(stem) + "-001.png to -999.png all exist";
        return "";
    }
    std::string name = numbered(number);
    if (fd < 0) {
        *error = name + ": " + why;
        return "";
    }
    std::FILE* file = fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it.
    // The message is built first because close and unlink may change errno.
    if (!file) {
        *error = name + ": " + std::strerror(errno);
        close(fd);
        unlink(name.c_str());
        return "";
    }
    bool written = WriteIndexedPng(file, fb, palette, &why);
    // fclose sends out the last buffered bytes, so a full disk may show only here. It runs even
    // after a failed write, whose own message is then kept.
    if (std::fclose(file) != 0 && written) {
        why = std::strerror(errno);
        written = false;
    }
    if (written) return name;
    // The file is ours (just made), and half a picture is no picture.
    unlink(name.c_str());
    *error = name + ": " + why;
    return "";
}

} // namespace qm70::picture
