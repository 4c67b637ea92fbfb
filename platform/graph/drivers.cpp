#include "platform/graph/drivers.h"

#include <cstring>

#include "platform/core/shown_text.h"
#include "platform/graph/graph.h"

namespace qm70::graph {
namespace {

constexpr Rgb kSixteenColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr Rgb kMonochrome[2] = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};

Card ColourCard(std::int16_t driver, std::int16_t mode, int width, int height, bool four_by_three) {
    return Card{driver, mode, width, height, 15, kSixteenColours, four_by_three};
}

// "WxH" in decimal digits; anything else is not a size.
bool ParseSize(const char* text, int* width, int* height) {
    int value[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const char* start = text;
        while (*text >= '0' && *text <= '9') {
            value[part] = value[part] * 10 + (*text - '0');
            if (value[part] > 100000) return false;
            ++text;
        }
        if (text == start) return false;
        if (part == 0 && *text != 'x' && *text != 'X') return false;
        if (part == 0) ++text;
    }
    if (*text != '\0') return false;
    *width = value[0];
    *height = value[1];
    return true;
}

} // namespace

bool DetectCard(const char* setting, Detection* found, std::string* error) {
    const char* name = setting && *setting ? setting : "vga";
    *found = Detection{};
    found->present = true;
    int width = 0, height = 0;
    if (std::strcmp(name, "vga") == 0) {
        found->card = ColourCard(VGA, VGAHI, 640, 480, true);
    } else if (std::strcmp(name, "ega") == 0) {
        found->card = ColourCard(EGA, EGAHI, 640, 350, true);
    } else if (std::strcmp(name, "cga") == 0) {
        found->card = ColourCard(CGA, CGAC0, 320, 200, true);
    } else if (std::strcmp(name, "herc") == 0) {
        found->card = Card{HERCMONO, HERCMONOHI, 720, 348, 1, kMonochrome, true};
    } else if (std::strcmp(name, "fail") == 0) {
        found->present = false;
    } else if (ParseSize(name, &width, &height)) {
        if (width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) {
            *error = "QM70_GRAPHICS: screen size '" + core::ShownText(name) +
                     "' is out of range (1x1 up to 1280x1024)";
            return false;
        }
        found->card = ColourCard(CUSTOMSIZE, CUSTOMSIZEMODE, width, height, false);
    } else {
        *error = "QM70_GRAPHICS: unknown graphics card '" + core::ShownText(name) +
                 "' (vga, ega, cga, herc, fail, or WxH up to 1280x1024)";
        return false;
    }
    return true;
}

} // namespace qm70::graph
