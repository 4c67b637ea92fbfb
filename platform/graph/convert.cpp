/*
 * Turns palette indices into 32-bit pixels through a table prepared beforehand; it has 256
 * entries, so no byte-sized index can fall outside it.
 */
#include "platform/graph/convert.h"

namespace qm70::graph {

ArgbTable MakeArgbTable(std::span<const Rgb> palette) {
    ArgbTable table;
    table.fill(0xFF000000u);
    for (std::size_t i = 0; i < palette.size() && i < table.size(); ++i)
        table[i] = 0xFF000000u | std::uint32_t(palette[i].r) << 16 |
                   std::uint32_t(palette[i].g) << 8 | palette[i].b;
    return table;
}

void ConvertToArgb(const Framebuffer& fb, const ArgbTable& table, void* out, int out_pitch) {
    auto* rows = static_cast<std::uint8_t*>(out);
    for (int y = 0; y < fb.height; ++y) {
        const std::uint8_t* from = fb.Row(y);
        // Widened before multiplying, so that a large image does not overflow int.
        auto* to = reinterpret_cast<std::uint32_t*>(rows + std::ptrdiff_t(y) * out_pitch);
        for (int x = 0; x < fb.width; ++x)
            to[x] = table[from[x]];
    }
}

} // namespace qm70::graph
