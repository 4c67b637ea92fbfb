/*
 * Reads and writes PNG files through libpng's simplified png_image interface. A read goes in two
 * stages: Begin takes in the header, then the reader picks the output format, sizes its buffer and
 * finishes. Failures leave the path and a reason in the error text; the output may by then be
 * partly filled, so use it only after true.
 */
#include "tests/support/png_read.h"

#include <png.h>

namespace qm70::golden {
namespace {

static_assert(sizeof(graph::Rgb) == 3, "pixels are handed to libpng as packed RGB");

bool Begin(const std::string& path, png_image* image, std::string* error) {
    *image = png_image{};
    image->version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(image, path.c_str())) return true;
    *error = path + ": " + image->message;
    return false;
}

// Releases what libpng still holds, and returns false so that a caller can end with it.
bool Fail(png_image* image, const std::string& path, std::string* error) {
    *error = path + ": " + image->message;
    png_image_free(image);
    return false;
}

} // namespace

bool ReadIndexedPng(const std::string& path, IndexedImage* out, std::string* error) {
    png_image image;
    if (!Begin(path, &image, error)) return false;
    if (!(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
        // A begun read keeps its state until it is finished or freed, so leaving early has to free
        // it.
        png_image_free(&image);
        *error = path + ": not a palette image";
        return false;
    }
    // A palette image without transparency reads back with its own indices
    // and palette.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    out->width = int(image.width);
    out->height = int(image.height);
    // The size macro depends on image.format, so the format must be set first; here it comes to
    // one byte per pixel.
    out->indices.assign(PNG_IMAGE_SIZE(image), 0);
    // A PNG palette has at most 256 entries, so this holds any colour map.
    std::vector<png_color> colours(256);
    if (!png_image_finish_read(&image, nullptr, out->indices.data(), 0, colours.data()))
        return Fail(&image, path, error);
    out->palette.clear();
    for (png_uint_32 i = 0; i < image.colormap_entries; ++i)
        out->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    return true;
}

bool ReadRgbPng(const std::string& path, RgbImage* out, std::string* error) {
    png_image image;
    if (!Begin(path, &image, error)) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.assign(std::size_t(out->width) * out->height, graph::Rgb{0, 0, 0});
    // Stride 0 means rows without padding, which is how the pixel vector is laid out.
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr))
        return Fail(&image, path, error);
    return true;
}

bool WriteRgbPng(const std::string& path, const RgbImage& in, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(in.width);
    image.height = png_uint_32(in.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, in.pixels.data(), 0, nullptr)) return true;
    return Fail(&image, path, error);
}

} // namespace qm70::golden
