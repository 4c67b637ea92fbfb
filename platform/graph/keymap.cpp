#include "platform/graph/keymap.h"

namespace qm70::graph {
namespace {

KeyMeaning Character(int code) {
    return {KeyMeaning::kCharacter, std::uint8_t(code)};
}
KeyMeaning Extended(int code) {
    return {KeyMeaning::kExtended, std::uint8_t(code)};
}

// The PC's codes for one cursor or editing key: alone (or with Shift), with
// Ctrl, with Alt. 0 where the PC gives nothing.
struct EditingKey {
    SDL_Keycode key;
    SDL_Keycode keypad; // the same key on the keypad with Num Lock off
    std::uint8_t plain, ctrl, alt;
};

constexpr EditingKey kEditingKeys[] = {
    {SDLK_UP, SDLK_KP_8, 72, 141, 152},     {SDLK_DOWN, SDLK_KP_2, 80, 145, 160},
    {SDLK_LEFT, SDLK_KP_4, 75, 115, 155},   {SDLK_RIGHT, SDLK_KP_6, 77, 116, 157},
    {SDLK_HOME, SDLK_KP_7, 71, 119, 151},   {SDLK_END, SDLK_KP_1, 79, 117, 159},
    {SDLK_PAGEUP, SDLK_KP_9, 73, 132, 153}, {SDLK_PAGEDOWN, SDLK_KP_3, 81, 118, 161},
    {SDLK_INSERT, SDLK_KP_0, 82, 146, 162}, {SDLK_DELETE, SDLK_KP_PERIOD, 83, 147, 163},
};

// Alt with a letter gives the letter key's scan code.
constexpr std::uint8_t kAltLetter[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, // n..z
};

KeyMeaning FunctionKey(int n, bool shift, bool ctrl, bool alt) {
    if (n <= 10) {
        if (alt) return Extended(104 + n - 1);
        if (ctrl) return Extended(94 + n - 1);
        if (shift) return Extended(84 + n - 1);
        return Extended(59 + n - 1);
    }
    const int f = n - 11; // F11, F12
    if (alt) return Extended(139 + f);
    if (ctrl) return Extended(137 + f);
    if (shift) return Extended(135 + f);
    return Extended(133 + f);
}

} // namespace

KeyMeaning MeaningOfKey(SDL_Keycode key, std::uint16_t modifiers) {
    const bool shift = modifiers & KMOD_SHIFT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool alt = modifiers & KMOD_ALT;
    const bool num_lock = modifiers & KMOD_NUM;

    if (key == SDLK_PRINTSCREEN) return {KeyMeaning::kScreenshot, 0};
    if (key == SDLK_PAUSE && ctrl) return {KeyMeaning::kBreak, 0};

    for (const EditingKey& k : kEditingKeys) {
        if (key == k.key || (key == k.keypad && !num_lock)) {
            const std::uint8_t code = alt ? k.alt : ctrl ? k.ctrl : k.plain;
            return code ? Extended(code) : KeyMeaning{};
        }
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) return FunctionKey(key - SDLK_F1 + 1, shift, ctrl, alt);

    if (key >= SDLK_a && key <= SDLK_z) {
        if (alt && !ctrl) return Extended(kAltLetter[key - SDLK_a]);
        if (ctrl && !alt) return Character(key - SDLK_a + 1); // Ctrl+C is 3, an ordinary key
        return {};                                            // the text input carries it
    }
    if (alt && !ctrl) {
        if (key >= SDLK_1 && key <= SDLK_9) return Extended(120 + key - SDLK_1);
        if (key == SDLK_0) return Extended(129);
        if (key == SDLK_MINUS) return Extended(130);
        if (key == SDLK_EQUALS) return Extended(131);
    }
    switch (key) {
    case SDLK_ESCAPE:
        return Character(27);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Character(ctrl ? 10 : 13);
    case SDLK_BACKSPACE:
        return Character(ctrl ? 127 : 8);
    case SDLK_TAB:
        return shift ? Extended(15) : Character(9);
    case SDLK_LEFTBRACKET:
        return ctrl ? Character(27) : KeyMeaning{};
    case SDLK_BACKSLASH:
        return ctrl ? Character(28) : KeyMeaning{};
    case SDLK_RIGHTBRACKET:
        return ctrl ? Character(29) : KeyMeaning{};
    default:
        return {};
    }
}

std::string TypedText(const char* utf8, std::uint16_t modifiers) {
    std::string typed;
    if ((modifiers & (KMOD_CTRL | KMOD_ALT)) && !(modifiers & KMOD_MODE)) return typed;
    for (const char* p = utf8; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) typed += char(c);
    }
    return typed;
}

} // namespace qm70::graph
