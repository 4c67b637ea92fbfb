// Keys as the PC's keyboard service reports them. A key is held as one int:
// 0..255 an ordinary character, kExtended + code an extended key (which a key
// read delivers as 0 and then the code), keys::kBreak for Ctrl-Break.
#pragma once

namespace qm70::keys {

constexpr int kExtended = 0x100;
constexpr int kNoKey = -2; // terminal bytes that stand for no PC key

constexpr int Extended(int code) {
    return kExtended + code;
}

constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kShiftTab = Extended(15);
constexpr int kCtrlAt = Extended(3); // Ctrl+2 / Ctrl+Space: the PC reads it as 0, 3

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// The extended codes of one key, plain and with each modifier. Shift leaves the
// grey keys as they are on the PC.
struct ExtendedKey {
    int plain, shift, ctrl, alt;
    int With(Modifier m) const;
};

enum class Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCount };

struct NamedKey {
    const char* name; // as the key script writes it
    ExtendedKey codes;
};

const NamedKey& NavKey(Nav key);
// F1..F12; n outside that range gives all zeros.
ExtendedKey FunctionKey(int n);
// The extended code of Alt with a letter (either case), a digit, '-', '=' or one
// of the punctuation keys the enhanced keyboard reports; 0 when there is none.
int AltCode(char c);

} // namespace qm70::keys
