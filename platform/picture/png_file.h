// Screenshots as PNG files: palette-indexed, as few bits per pixel as the
// palette needs (4 for sixteen colours, 1 for monochrome), so they stay small
// and keep the exact colour indices.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace qm70::picture {

// False with a message in `error` when the picture cannot be written. The
// caller closes the file (and learns there whether the last bytes went out).
bool WriteIndexedPng(std::FILE* file, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error);
// To a file by name, replacing it.
bool WriteIndexedPng(const char* path, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error);
// Into memory: the same bytes a file gets.
bool WriteIndexedPng(std::vector<std::uint8_t>* out, const Framebuffer& fb,
                     std::span<const Rgb> palette, std::string* error);

// As the next free STEM-NNN.png (001 to 999) in the working directory. The
// file is always a new one: a name that exists in any form (a link, even one
// to nowhere, included) is passed over, so a shot never writes through a
// link, and a file that could not be filled is taken away again. The name
// taken, or "" with a message in `error`.
std::string WriteNumberedPng(const char* stem, const Framebuffer& fb,
                             std::span<const Rgb> palette, std::string* error);

} // namespace qm70::picture
