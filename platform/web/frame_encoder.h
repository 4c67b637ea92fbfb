// The screen as the page receives it: binary WebSocket messages of palette
// indices, the whole picture first, then only the rectangles that changed.
//
// A message, numbers little-endian:
//   u8 1, u8 flags (bit 0: the whole picture, palette included; bit 1: runs),
//   u16 width, u16 height, u16 shown height, u32 sequence,
//   u16 palette entries N, N x (r, g, b),          (N is 0 without bit 0)
//   u16 rectangles R, R x (u16 x, y, w, h, u32 bytes B, B bytes of pixels).
// A rectangle's pixels run row by row. With runs (palettes of at most 16
// colours, which every card has) each byte is (count - 1) << 4 | index, a
// run of up to 16 pixels that may go on into the next row; without, a byte
// is one pixel's index. The page draws the rectangles over what it shows.
//
// Runs, not deflate: the scope's pictures are mostly long runs of a few
// colours, and WebSocket compression (permessage-deflate) of the same frames
// costs the server several times the page's whole budget for a key.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/remote/remote.h"

namespace qm70::web {

constexpr std::uint8_t kFrameMessage = 1;
// Rows compared and sent together: small enough to keep rectangles tight,
// large enough to keep their count low.
constexpr int kBandRows = 16;

// What turns `before` (nullptr: nothing shown yet) into `now`; empty when
// nothing changed.
std::vector<std::uint8_t> EncodeFrame(const remote::Picture* before, const remote::Picture& now,
                                      std::uint32_t sequence);

} // namespace qm70::web
