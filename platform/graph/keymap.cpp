/*
 * Translates SDL input into PC keyboard codes along two paths that must not overlap. MeaningOfKey
 * handles presses that carry no printable text and returns kNothing for the rest, while TypedText
 * passes on the printable characters. A key answered by both would reach the program twice.
 */
#include "platform/graph/keymap.h"

#include "platform/keys/pc_keys.h"

namespace qm70::graph {
namespace {

KeyMeaning Character(int code) {
    return {KeyMeaning::kCharacter, std::uint8_t(code)};
}
KeyMeaning Extended(int code) {
    return {KeyMeaning::kExtended, std::uint8_t(code)};
}

// The cursor and editing keys, and the same keys on the keypad with Num Lock off.
struct EditingKey {
    SDL_Keycode key;
    SDL_Keycode keypad;
    keys::Nav nav;
};

constexpr EditingKey kEditingKeys[] = {
    {SDLK_UP, SDLK_KP_8, keys::Nav::kUp},       {SDLK_DOWN, SDLK_KP_2, keys::Nav::kDown},
    {SDLK_LEFT, SDLK_KP_4, keys::Nav::kLeft},   {SDLK_RIGHT, SDLK_KP_6, keys::Nav::kRight},
    {SDLK_HOME, SDLK_KP_7, keys::Nav::kHome},   {SDLK_END, SDLK_KP_1, keys::Nav::kEnd},
    {SDLK_PAGEUP, SDLK_KP_9, keys::Nav::kPgUp}, {SDLK_PAGEDOWN, SDLK_KP_3, keys::Nav::kPgDn},
    {SDLK_INSERT, SDLK_KP_0, keys::Nav::kIns},  {SDLK_DELETE, SDLK_KP_PERIOD, keys::Nav::kDel},
};

// Alt wins over Ctrl, Ctrl over Shift, as the keyboard service reports them.
keys::Modifier Strongest(bool shift, bool ctrl, bool alt) {
    if (alt) return keys::Modifier::kAlt;
    if (ctrl) return keys::Modifier::kCtrl;
    if (shift) return keys::Modifier::kShift;
    return keys::Modifier::kNone;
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
        // The dedicated key matches whatever Num Lock says. A keypad key with Num Lock on matches
        // nothing further down either, so its digit is left to the text input.
        if (key == k.key || (key == k.keypad && !num_lock)) {
            // Shift is passed as false, so Shift+Up gives the same code as Up.
            const int code = keys::NavKey(k.nav).codes.With(Strongest(false, ctrl, alt));
            // A code of 0 stands for a combination without a meaning, and the press is dropped.
            return code ? Extended(code) : KeyMeaning{};
        }
    }
    // SDL numbers F1 to F12 consecutively, so F3 gives 2 + 1 = 3.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return Extended(keys::FunctionKey(key - SDLK_F1 + 1).With(Strongest(shift, ctrl, alt)));

    if (key >= SDLK_a && key <= SDLK_z) {
        // With Ctrl and Alt both held, neither this test nor the next applies and the letter
        // yields nothing here.
        if (alt && !ctrl) return Extended(keys::AltCode(char('a' + (key - SDLK_a))));
        if (ctrl && !alt) return Character(key - SDLK_a + 1); // Ctrl+C is 3, an ordinary key
        return {};                                            // the text input carries it
    }
    if (alt && !ctrl) {
        // SDL's keycodes for these keys are their ASCII characters, so the cast needs no table.
        if ((key >= SDLK_0 && key <= SDLK_9) || key == SDLK_MINUS || key == SDLK_EQUALS)
            return Extended(keys::AltCode(char(key)));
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
        // kShiftTab includes the kExtended offset; taking it off leaves the bare code that fits
        // the byte in KeyMeaning.
        return shift ? Extended(keys::kShiftTab - keys::kExtended) : Character(keys::kTab);
    case SDLK_LEFTBRACKET:
        // Without Ctrl the bracket is printable and comes as text input; with it, the code equals
        // Escape's.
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
        // Every byte of a multi-byte UTF-8 character is 128 or more, so such characters vanish
        // whole: "aéb" gives "ab".
        if (c >= 32 && c < 127) typed += char(c);
    }
    return typed;
}

} // namespace qm70::graph
