// libFuzzer target for the window's keys: any key press with any modifiers
// means one PC key or nothing, typed text reaches the program as printable
// ASCII only, and no key reaches it twice (as a press and as its text).
//
// Input: 4 bytes SDL key code, 2 bytes modifiers (little-endian), then the
// text of a text-input event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graph/keymap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm70::graph::KeyMeaning;
    if (size < 6) return 0;
    const auto key =
        static_cast<SDL_Keycode>(std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                 std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24);
    const auto modifiers = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    const std::string utf8(reinterpret_cast<const char*>(data + 6), size - 6);

    const KeyMeaning meaning = qm70::graph::MeaningOfKey(key, modifiers);
    switch (meaning.kind) {
    case KeyMeaning::kCharacter:
        break;
    case KeyMeaning::kExtended:
        if (meaning.code == 0) std::abort(); // 0 alone would start a key that never ends
        break;
    case KeyMeaning::kNothing:
    case KeyMeaning::kBreak:
    case KeyMeaning::kScreenshot:
        if (meaning.code != 0) std::abort();
        break;
    default:
        std::abort();
    }

    const std::string typed = qm70::graph::TypedText(utf8.c_str(), modifiers);
    if (typed.size() > utf8.size()) std::abort();
    for (char c : typed)
        if (c < 0x20 || c >= 0x7F) std::abort();

    // A printable key's own character comes as text input as well: when that
    // text reaches the program, the press must not. (With AltGr the text is
    // another character, which the layout decides.)
    if (key >= 0x20 && key < 0x7F && !(modifiers & KMOD_MODE)) {
        const char own[2] = {static_cast<char>(key), '\0'};
        if (!qm70::graph::TypedText(own, modifiers).empty() && meaning.kind != KeyMeaning::kNothing)
            std::abort();
    }
    return 0;
}
