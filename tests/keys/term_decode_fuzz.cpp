// libFuzzer target: whatever bytes a terminal sends, the decoder takes them
// key by key, each key a PC key, and a key it has settled on from the bytes so
// far stays that key when more bytes follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keys/keys.h"
#include "platform/keys/pc_keys.h"
#include "platform/keys/term_decode.h"

namespace {

bool IsPcKey(int key) {
    using namespace qm70::keys;
    return key == kNoKey || key == kBreak || (key >= 0 && key <= 255) ||
           (key > kExtended && key <= kExtended + 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm70::keys::DecodeTermKey;
    using qm70::keys::TermKey;
    std::size_t at = 0;
    while (at < size) {
        const unsigned char* bytes = data + at;
        const std::size_t left = size - at;
        // All of it has arrived: a key is always taken, never more than is there.
        const TermKey key = DecodeTermKey(bytes, left, true);
        if (key.length <= 0 || std::size_t(key.length) > left) std::abort();
        if (!IsPcKey(key.key)) std::abort();
        // The same bytes arriving one by one: until the key is settled the
        // decoder asks for more (only ever after an ESC), and once settled it
        // is the key above.
        for (std::size_t n = 1; n <= left && n <= std::size_t(key.length) + 1; ++n) {
            const TermKey early = DecodeTermKey(bytes, n, false);
            if (early.length == 0) {
                if (bytes[0] != 0x1b) std::abort();
                continue;
            }
            if (early.length != key.length || early.key != key.key) std::abort();
        }
        at += std::size_t(key.length);
    }
    return 0;
}
