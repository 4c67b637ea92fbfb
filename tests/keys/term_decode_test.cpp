#include "platform/keys/term_decode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/keys/pc_keys.h"

namespace qm70::keys {
namespace {

constexpr int B = kBreak;

// The bytes a key read gets for `input`, all of it having arrived (final).
std::vector<int> Decode(const std::string& input) {
    std::vector<int> bytes;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t at = 0;
    while (at < input.size()) {
        TermKey key = DecodeTermKey(data + at, input.size() - at, true);
        if (key.length <= 0) {
            ADD_FAILURE() << "no progress at byte " << at;
            break;
        }
        at += std::size_t(key.length);
        if (key.key >= kExtended) {
            bytes.push_back(0);
            bytes.push_back(key.key - kExtended);
        } else if (key.key != kNoKey) {
            bytes.push_back(key.key);
        }
    }
    return bytes;
}

struct Case {
    const char* input;
    std::vector<int> bytes;
};

TEST(DecodeTermKey, SequencesBecomePcKeys) {
    const Case cases[] = {
        // Ordinary keys; Enter arrives as CR, Backspace as DEL, Ctrl+C is Ctrl-Break.
        {"aZ 9", {'a', 'Z', ' ', '9'}},
        {"\r\t\x7f\b", {13, 9, 8, 8}},
        {"\x03", {B}},
        // Cursor keys in both forms.
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"\x1b[H\x1b[1~\x1bOH\x1b[7~", {0, 71, 0, 71, 0, 71, 0, 71}},
        {"\x1b[F\x1b[4~\x1bOF\x1b[8~", {0, 79, 0, 79, 0, 79, 0, 79}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        // Function keys.
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
        {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {0, 63, 0, 64, 0, 65, 0, 66}},
        {"\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {0, 67, 0, 68, 0, 133, 0, 134}},
        {"\x1b[11~\x1b[[A\x1b[[E", {0, 59, 0, 59, 0, 63}},
        // Modifiers: 2 Shift, 3 Alt, 5 Ctrl (Ctrl wins over the others).
        {"\x1b[1;5H\x1b[1;5F\x1b[1;5D\x1b[1;5C", {0, 119, 0, 117, 0, 115, 0, 116}},
        {"\x1b[5;5~\x1b[6;5~", {0, 132, 0, 118}},
        {"\x1b[1;2A\x1b[1;3A\x1b[1;7A", {0, 72, 0, 152, 0, 141}},
        {"\x1b[1;2P\x1b[15;5~\x1b[21;3~\x1b[24;2~", {0, 84, 0, 98, 0, 113, 0, 136}},
        {"\x1b[Z", {0, 15}},
        // Alt+key is ESC and the key.
        {"\x1bx\x1bX\x1b"
         "a\x1bq\x1b"
         "1\x1b-",
         {0, 45, 0, 45, 0, 30, 0, 16, 0, 120, 0, 130}},
        {"\x1b\x7f\x1b\r", {0, 14, 0, 28}},
        // A lone Esc, and Esc before something that is no Alt key.
        {"\x1b", {27}},
        {"\x1b\x1b[A", {27, 0, 72}},
        {"\x1b!", {27, '!'}},
        // ESC [ and ESC O alone are Alt+[ and Alt+O.
        {"\x1b[", {0, 26}},
        {"\x1bO", {0, 24}},
        // The keypad in application mode.
        {"\x1bOp\x1bOy\x1bOM\x1bOk", {'0', '9', 13, '+'}},
        // What means nothing to a PC is dropped, and what follows is kept.
        {"\x1b[99~x", {'x'}},
        {"\x1b[?1;2cx", {'x'}},
        {"\x1b[1;5", {}},
        {"\x1b[12\x03", {B}},
        {"\x1b[200~pasted\x1b[201~", {'p', 'a', 's', 't', 'e', 'd'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.input), c.bytes) << testing::PrintToString(std::string(c.input));
}

TEST(DecodeTermKey, NulIsCtrlAt) {
    EXPECT_EQ(Decode(std::string("\0", 1)), (std::vector<int>{0, 3}));
}

TEST(DecodeTermKey, AnUnfinishedSequenceWaitsForMoreBytes) {
    const char* prefixes[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[15", "\x1b[[", "\x1bO5"};
    for (const char* p : prefixes) {
        std::string s = p;
        TermKey key =
            DecodeTermKey(reinterpret_cast<const unsigned char*>(s.data()), s.size(), false);
        EXPECT_EQ(key.length, 0) << testing::PrintToString(s);
    }
    const unsigned char up[] = {0x1b, '[', 'A', 'x'};
    TermKey key = DecodeTermKey(up, sizeof up, false);
    EXPECT_EQ(key.length, 3);
    EXPECT_EQ(key.key, Extended(72));
}

} // namespace
} // namespace qm70::keys
