// Turning palette indices into the window's pixels (32-bit 0xAARRGGBB).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/graph/framebuffer.h"

namespace qm70::graph {

// One word per palette index; indices the palette lacks show black.
using ArgbTable = std::array<std::uint32_t, 256>;
ArgbTable MakeArgbTable(std::span<const Rgb> palette);

// The whole framebuffer into `out`, whose rows lie `out_pitch` bytes apart.
void ConvertToArgb(const Framebuffer& fb, const ArgbTable& table, void* out, int out_pitch);

} // namespace qm70::graph
