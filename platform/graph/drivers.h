// The graphics cards autodetection can find, chosen by QM70_GRAPHICS.
//
//   vga   driver 9 (VGA), mode 2 (VGAHI), 640x480, 16 colours — the default
//   ega   driver 3 (EGA), mode 1 (EGAHI), 640x350, 16 colours
//   cga   driver 1 (CGA), mode 0 (CGAC0), 320x200, 16 colours: the real card
//         had four, too few for a picture in the scope's colours, so this one
//         carries the EGA palette at CGA resolution
//   herc  driver 7 (HERCMONO), mode 0, 720x348, monochrome: 0 dark, 1 lit
//   WxH   driver 11 (CUSTOMSIZE), mode 0, W by H up to 1280x1024, 16 colours
//   fail  no card: InitGraph fails with grNotDetected
//
// The four classic cards drove a 4:3 monitor, so the window keeps their
// picture 4:3; a WxH card has square pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/graph/framebuffer.h"

namespace qm70::settings {
struct CardChoice;
}

namespace qm70::graph {

struct Card {
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    int width = 0;
    int height = 0;
    std::uint16_t colour_mask = 0; // the low bits a colour number keeps
    std::span<const Rgb> palette;  // by colour index, colour_mask + 1 entries
    bool four_by_three = false;    // shown as a 4:3 picture whatever its pixel count
};

// Rows as the monitor shows them (a 4:3 card's picture stretched to 4:3).
inline int ShownHeight(const Card& card) {
    return card.four_by_three ? card.width * 3 / 4 : card.height;
}

constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 1024;

struct Detection {
    bool present = false; // false for "fail"
    Card card;
};

// The card a QM70_GRAPHICS choice makes autodetection find.
Detection DetectCard(const settings::CardChoice& choice);
// The same from the setting's text (settings/screen_choice.h); nullptr or ""
// is vga. False with the reason in `error` for anything else.
bool DetectCard(const char* setting, Detection* found, std::string* error);

} // namespace qm70::graph
