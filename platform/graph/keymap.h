// What a key typed into the window means to the program, as the PC keyboard
// delivers it: an ordinary character, an extended key (0, then its code),
// Ctrl-Break, or a screenshot request (PrintScreen never reaches the program).
//
// Printable characters arrive as SDL text input (so the keyboard layout is
// honoured); key presses give everything else.
#pragma once

#include <SDL_keycode.h>
#include <cstdint>
#include <string>

namespace qm70::graph {

struct KeyMeaning {
    enum Kind { kNothing, kCharacter, kExtended, kBreak, kScreenshot };
    Kind kind = kNothing;
    std::uint8_t code = 0; // the character, or the extended code

    friend bool operator==(const KeyMeaning&, const KeyMeaning&) = default;
};

// A key press with the modifiers held (SDL_Keymod bits).
KeyMeaning MeaningOfKey(SDL_Keycode key, std::uint16_t modifiers);

// The characters of a text input that reach the program: plain ASCII, and
// none while Ctrl or Alt is held (those presses mean something of their own);
// AltGr (mode) text passes.
std::string TypedText(const char* utf8, std::uint16_t modifiers);

} // namespace qm70::graph
