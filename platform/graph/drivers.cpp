/*
 * Turns a graphics setting into the description of a simulated card. The text form parses the
 * setting and passes the choice to the other DetectCard, which fills in driver, mode, size and
 * palette. Each Card holds only a span over a palette, so the tables here must have static
 * lifetime.
 */
#include "platform/graph/drivers.h"

#include "platform/graph/graph.h"
#include "platform/settings/screen_choice.h"

namespace qm70::graph {
namespace {

constexpr Rgb kSixteenColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr Rgb kMonochrome[2] = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};

// The mask 15 and the sixteen entries go together: any masked colour number is a valid palette
// index.
Card ColourCard(std::int16_t driver, std::int16_t mode, int width, int height, bool four_by_three) {
    return Card{driver, mode, width, height, 15, kSixteenColours, four_by_three};
}

} // namespace

static_assert(kMaxWidth == settings::kMaxCardWidth && kMaxHeight == settings::kMaxCardHeight);

// True means the text was understood, not that a card exists: "fail" returns true with present
// false. On a parse error *found is left untouched.
bool DetectCard(const char* setting, Detection* found, std::string* error) {
    settings::CardChoice choice;
    if (!settings::ParseGraphics(setting ? setting : "", &choice, error)) return false;
    *found = DetectCard(choice);
    return true;
}

Detection DetectCard(const settings::CardChoice& choice) {
    Detection found;
    found.present = true;
    switch (choice.kind) {
    case settings::CardKind::kVga:
        found.card = ColourCard(VGA, VGAHI, 640, 480, true);
        break;
    case settings::CardKind::kEga:
        found.card = ColourCard(EGA, EGAHI, 640, 350, true);
        break;
    case settings::CardKind::kCga:
        found.card = ColourCard(CGA, CGAC0, 320, 200, true);
        break;
    case settings::CardKind::kHerc:
        // With mask 1 just the lowest bit counts, so colour 15 is lit and 14 is dark.
        found.card = Card{HERCMONO, HERCMONOHI, 720, 348, 1, kMonochrome, true};
        break;
    case settings::CardKind::kSize:
        found.card = ColourCard(CUSTOMSIZE, CUSTOMSIZEMODE, choice.width, choice.height, false);
        break;
    case settings::CardKind::kFail:
        // The card keeps its zero size and empty palette, so callers must look at present first.
        found.present = false;
        break;
    }
    return found;
}

} // namespace qm70::graph
