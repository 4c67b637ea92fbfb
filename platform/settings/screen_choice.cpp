/*
 * Parses the graphics and display settings into typed choices. A graphics setting is compared with
 * the card words first, and only text that matches none of them is tried as a size. A size that
 * reads well but lies outside the limits gets an error of its own, apart from the one for an
 * unknown word.
 */
#include "platform/settings/screen_choice.h"

#include <string_view>

#include "platform/core/shown_text.h"
#include "platform/settings/words.h"

namespace qm70::settings {
namespace {

// "WxH" in decimal digits; anything else is not a size.
bool ParseSize(std::string_view text, int* width, int* height) {
    int value[2] = {0, 0};
    std::size_t at = 0;
    auto digit = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = at;
        for (; digit(); ++at) {
            value[part] = value[part] * 10 + (text[at] - '0');
            // Tested after each digit, so the value never passes 1000009 and cannot overflow,
            // however long the text. "200000x1" therefore fails as an unknown card, "2000x1" as
            // out of range.
            if (value[part] > 100000) return false;
        }
        // No digit was read: "x480" ends here in the first part, "640x" in the second.
        if (at == start) return false;
        if (part == 0 && (at == text.size() || LowerAscii(text[at]) != 'x')) return false;
        if (part == 0) ++at;
    }
    if (at != text.size()) return false;
    *width = value[0];
    *height = value[1];
    return true;
}

} // namespace

// A refusal leaves `choice` at its defaults, not at what it held before.
bool ParseGraphics(std::string_view setting, CardChoice* choice, std::string* error) {
    std::string_view name = setting.empty() ? "vga" : setting;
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
    if (!ParseSize(name, &width, &height)) {
        *error = "unknown graphics card '" + core::ShownText(name) +
                 "' (vga, ega, cga, herc, fail, or WxH up to 1280x1024)";
        return false;
    }
    // The lower bounds matter too: "0x480" parses as a size and is refused only here.
    if (width < 1 || width > kMaxCardWidth || height < 1 || height > kMaxCardHeight) {
        *error = "screen size '" + core::ShownText(name) +
                 "' is out of range (1x1 up to 1280x1024)";
        return false;
    }
    *choice = {CardKind::kSize, width, height};
    return true;
}

// Unlike ParseGraphics, a refusal leaves `choice` untouched.
bool ParseDisplay(std::string_view name, DisplayChoice* choice, std::string* error) {
    if (name.empty()) {
        *choice = DisplayChoice::kAuto;
    } else if (IsWord(name, "window")) {
        *choice = DisplayChoice::kWindow;
    } else if (IsWord(name, "headless")) {
        *choice = DisplayChoice::kHeadless;
    } else {
        *error = "unknown display '" + core::ShownText(name) + "' (window or headless)";
        return false;
    }
    return true;
}

} // namespace qm70::settings
