// Screenshots as PNG files: palette-indexed, as few bits per pixel as the
// palette needs (4 for sixteen colours, 1 for monochrome), so they stay small
// and keep the exact colour indices.
#pragma once

#include <span>
#include <string>

#include "platform/graph/framebuffer.h"

namespace qm70::graph {

// False with a message in `error` when the file cannot be written.
bool WriteIndexedPng(const char* path, const Framebuffer& fb, std::span<const Rgb> palette,
                     std::string* error);

} // namespace qm70::graph
