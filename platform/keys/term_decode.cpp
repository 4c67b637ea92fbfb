#include "platform/keys/term_decode.h"

#include <cstring>

#include "platform/keys/keys.h"
#include "platform/keys/pc_keys.h"

namespace qm70::keys {
namespace {

constexpr unsigned char kEscByte = 0x1b;

int Plain(unsigned char b) {
    switch (b) {
    case 3:
        return kBreak; // Ctrl+C on a terminal is the Ctrl-Break key
    case 0:
        return kCtrlAt;
    case 0x7f:
        return kBackspace;
    default:
        return b;
    }
}

int AltOf(char c) {
    int code = AltCode(c);
    return code ? Extended(code) : kNoKey;
}

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl); the PC has a
// code for one modifier at a time, and Ctrl wins.
Modifier ModifierOf(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    if (bits & 4) return Modifier::kCtrl;
    if (bits & 2) return Modifier::kAlt;
    if (bits & 1) return Modifier::kShift;
    return Modifier::kNone;
}

int NavOf(Nav key, Modifier m) {
    return Extended(NavKey(key).codes.With(m));
}
int FunctionOf(int n, Modifier m) {
    return Extended(FunctionKey(n).With(m));
}

// The final letter of ESC [ ... or ESC O ...: cursor keys and F1..F4.
int LetterKey(unsigned char final, Modifier m) {
    constexpr char kLetters[] = "ABCDHF";
    constexpr Nav kKeys[] = {Nav::kUp, Nav::kDown, Nav::kRight, Nav::kLeft, Nav::kHome, Nav::kEnd};
    if (final >= 'P' && final <= 'S') return FunctionOf(final - 'P' + 1, m);
    if (const char* at = final ? std::strchr(kLetters, final) : nullptr)
        return NavOf(kKeys[at - kLetters], m);
    return kNoKey;
}

// ESC [ n ~ and ESC [ n ; m ~ (7 and 8 are rxvt's Home and End).
int TildeKey(int n, Modifier m) {
    constexpr Nav kKeys[] = {Nav::kHome, Nav::kIns,  Nav::kDel,  Nav::kEnd,
                             Nav::kPgUp, Nav::kPgDn, Nav::kHome, Nav::kEnd};
    if (n >= 1 && n <= 8) return NavOf(kKeys[n - 1], m);
    if (n >= 11 && n <= 15) return FunctionOf(n - 10, m); // F1..F5
    if (n >= 17 && n <= 21) return FunctionOf(n - 11, m); // F6..F10
    if (n == 23 || n == 24) return FunctionOf(n - 12, m); // F11, F12
    return kNoKey;
}

// The keypad in application mode: ESC O p..y digits, M Enter and the operators.
int KeypadKey(unsigned char final) {
    constexpr char kFinals[] = "Mjklmno"
                               "X";
    constexpr char kKeys[] = "\r*+,-./=";
    if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
    if (const char* at = final ? std::strchr(kFinals, final) : nullptr) return kKeys[at - kFinals];
    return kNoKey;
}

bool IsFinal(unsigned char b) {
    return b >= 0x40 && b <= 0x7e;
}

// ESC [ (already at bytes[0..1]) parameters, intermediates, final byte.
TermKey Csi(const unsigned char* bytes, std::size_t size, bool final) {
    std::size_t i = 2;
    if (i < size && bytes[i] == '[') { // the Linux console's F1..F5: ESC [ [ A..E
        if (i + 1 == size) return final ? TermKey{3, kNoKey} : TermKey{0, kNoKey};
        unsigned char f = bytes[i + 1];
        return {4, f >= 'A' && f <= 'E' ? FunctionOf(f - 'A' + 1, Modifier::kNone) : kNoKey};
    }
    int parameters[2] = {0, 0};
    int count = 0;
    bool private_marker = false;
    for (; i < size && bytes[i] >= 0x30 && bytes[i] <= 0x3f; ++i) {
        unsigned char b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (count < 2 && parameters[count] < 10000)
                parameters[count] = parameters[count] * 10 + (b - '0');
        } else if (b == ';') {
            ++count;
        } else {
            private_marker = true;
        }
    }
    while (i < size && bytes[i] >= 0x20 && bytes[i] <= 0x2f)
        ++i;
    if (i == size) {
        if (!final) return {0, kNoKey};
        return i == 2 ? TermKey{2, AltOf('[')} : TermKey{int(i), kNoKey};
    }
    if (!IsFinal(bytes[i])) // broken off by another key
        return i == 2 ? TermKey{2, AltOf('[')} : TermKey{int(i), kNoKey};
    unsigned char f = bytes[i];
    int length = int(i) + 1;
    if (private_marker) return {length, kNoKey};
    Modifier m = ModifierOf(parameters[1]);
    if (f == '~') return {length, TildeKey(parameters[0], m)};
    if (f == 'Z') return {length, kShiftTab};
    return {length, LetterKey(f, m)};
}

// ESC O (already at bytes[0..1]), an optional modifier digit, a final letter.
TermKey Ss3(const unsigned char* bytes, std::size_t size, bool final) {
    std::size_t i = 2;
    int parameter = 0;
    for (; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        parameter = bytes[i] - '0';
    if (i == size) {
        if (!final) return {0, kNoKey};
        return i == 2 ? TermKey{2, AltOf('O')} : TermKey{int(i), kNoKey};
    }
    if (!IsFinal(bytes[i])) return i == 2 ? TermKey{2, AltOf('O')} : TermKey{int(i), kNoKey};
    unsigned char f = bytes[i];
    int key = LetterKey(f, ModifierOf(parameter));
    if (key == kNoKey) key = KeypadKey(f);
    return {int(i) + 1, key};
}

} // namespace

TermKey DecodeTermKey(const unsigned char* bytes, std::size_t size, bool final) {
    if (size == 0) return {0, kNoKey};
    if (bytes[0] != kEscByte) return {1, Plain(bytes[0])};
    if (size == 1) return final ? TermKey{1, kEsc} : TermKey{0, kNoKey};
    unsigned char next = bytes[1];
    if (next == '[') return Csi(bytes, size, final);
    if (next == 'O') return Ss3(bytes, size, final);
    // Alt+key arrives as ESC and the key; anything else after ESC is Esc, then itself.
    int alt = AltOf(char(next));
    return alt != kNoKey ? TermKey{2, alt} : TermKey{1, kEsc};
}

} // namespace qm70::keys
