// What the bytes an xterm-like terminal sends mean as PC keys: Enter 13,
// Backspace 8, Ctrl+C Ctrl-Break, ESC [ A the Up arrow (0, 72), ESC x Alt+X
// (0, 45), with the modifier parameters 2 Shift, 3 Alt, 5 Ctrl of
// ESC [ 1 ; m A and ESC [ n ; m ~.
#pragma once

#include <cstddef>

namespace qm70::keys {

struct TermKey {
    int length; // bytes used; 0: a sequence has begun and needs more bytes
    int key;    // as in pc_keys.h, kBreak, or kNoKey
};

// The key at the start of `bytes`. `final`: no more bytes are coming (the Esc
// timeout has passed), so a lone ESC is the Esc key and a cut-off sequence is
// used up as no key; the length is then never 0 (unless `size` is).
TermKey DecodeTermKey(const unsigned char* bytes, std::size_t size, bool final);

} // namespace qm70::keys
