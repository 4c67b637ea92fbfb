/*
 * Turns the text of the two screen settings into a choice or a one-line refusal. ParseGraphics
 * tries the card words first and only then reads the text as a size, so a refusal can tell an
 * unknown word from a size out of range. CheckScreenSettings runs both parsers on the environment
 * and keeps only the verdict and the error.
 */
#include "platform/settings/screen.h"

#include <cstdlib>
#include <string_view>

#include "platform/core/shown_text.h"
#include "platform/settings/words.h"

namespace qm70::settings {
namespace {

// "WxH" in decimal digits; anything else is not a size.
bool ParseSize(const char* text, int* width, int* height) {
    int value[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const char* start = text;
        while (*text >= '0' && *text <= '9') {
            value[part] = value[part] * 10 + (*text - '0');
            // Tested after each digit, so the value peaks at 100000 * 10 + 9 = 1000009 and cannot
            // overflow, however many digits follow.
            if (value[part] > 100000) return false;
            ++text;
        }
        // At least one digit on each side: "x480" and "640x" both stop here.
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

bool ParseGraphics(const char* setting, CardChoice* choice, std::string* error) {
    std::string_view name = setting && *setting ? setting : "vga";
    *choice = CardChoice{};
    constexpr struct {
        const char* word;
        CardKind kind;
    } kCards[] = {{"vga", CardKind::kVga},
                  {"ega", CardKind::kEga},
                  {"cga", CardKind::kCga},
                  {"herc", CardKind::kHerc},
                  {"fail", CardKind::kFail}};
    for (const auto& card : kCards)
        if (IsWord(name, card.word)) {
            choice->kind = card.kind;
            return true;
        }
    int width = 0, height = 0;
    // ParseSize reads up to a NUL; name.data() has one because name views a whole C string.
    if (!ParseSize(name.data(), &width, &height)) {
        *error = "QM70_GRAPHICS: unknown graphics card '" + core::ShownText(name) +
                 "' (vga, ega, cga, herc, fail, or WxH up to 1280x1024)";
        return false;
    }
    // Zero and sizes up to 100000 do parse, so "0x480" is refused here, with *choice left at the
    // default vga.
    if (width < 1 || width > kMaxCardWidth || height < 1 || height > kMaxCardHeight) {
        *error = "QM70_GRAPHICS: screen size '" + core::ShownText(name) +
                 "' is out of range (1x1 up to 1280x1024)";
        return false;
    }
    *choice = {CardKind::kSize, width, height};
    return true;
}

bool ParseDisplay(const char* setting, DisplayChoice* choice, std::string* error) {
    std::string_view name = setting ? setting : "";
    if (name.empty()) {
        *choice = DisplayChoice::kAuto;
    } else if (IsWord(name, "window")) {
        *choice = DisplayChoice::kWindow;
    } else if (IsWord(name, "headless")) {
        *choice = DisplayChoice::kHeadless;
    } else {
        *error =
            "QM70_DISPLAY: unknown display '" + core::ShownText(name) + "' (window or headless)";
        return false;
    }
    return true;
}

bool CheckScreenSettings(std::string* error) {
    CardChoice card;
    DisplayChoice display;
    // A bad QM70_GRAPHICS ends the check before QM70_DISPLAY is read, so its message is not
    // overwritten.
    return ParseGraphics(std::getenv("QM70_GRAPHICS"), &card, error) &&
           ParseDisplay(std::getenv("QM70_DISPLAY"), &display, error);
}

} // namespace qm70::settings
