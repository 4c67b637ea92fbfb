// Keys typed into the window, as the program reads them.
#include <gtest/gtest.h>

#include "platform/graph/keymap.h"
#include "tests/support/case_name.h"

namespace qm70::graph {
namespace {

// One row of the key table: a key with the modifiers held, and the meaning the program should get
// for it. `what` labels a failure and also becomes the test's name, so it has to differ from row
// to row.
struct KeyCase {
    const char* what;
    SDL_Keycode key;
    std::uint16_t modifiers;
    KeyMeaning meaning;
};

// The code is narrowed to a byte, so a value above 255 would wrap silently; the largest one in the
// table is 134.
constexpr KeyMeaning Ext(int code) {
    return {KeyMeaning::kExtended, std::uint8_t(code)};
}
// Same narrowing as in Ext, but the result is a character the program reads directly, such as 13
// for Enter.
constexpr KeyMeaning Chr(int code) {
    return {KeyMeaning::kCharacter, std::uint8_t(code)};
}
// The value-initialised meaning: the key press itself gives the program nothing. Keys that produce
// text expect this, because their character arrives through TypedText instead; reporting it in
// both places would deliver it twice.
constexpr KeyMeaning kNothing{};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

// Kind and code are compared separately, so a kNothing row also requires the code to keep its
// default value.
TEST_P(KeyMapTest, GivesThePcCode) {
    const KeyCase& c = GetParam();
    const KeyMeaning got = MeaningOfKey(c.key, c.modifiers);
    EXPECT_EQ(got.kind, c.meaning.kind) << c.what;
    // Widened to int so that a failure prints plain numbers; a byte-sized type would be shown as a
    // character.
    EXPECT_EQ(int(got.code), int(c.meaning.code)) << c.what;
}

// Function keys run in sequence: F1 is 59, so F10 is 59 + 9 = 68, while F11 and F12 stand apart at
// 133 and 134. Ctrl with a letter gives its place in the alphabet (C is 3, Z is 26). Alt with a
// letter follows the keyboard rows instead: Q to P are 16 to 25, A to L are 30 to 38, and Z to M
// are 44 to 50.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(
        KeyCase{"up", SDLK_UP, KMOD_NONE, Ext(72)}, KeyCase{"down", SDLK_DOWN, KMOD_NONE, Ext(80)},
        KeyCase{"left", SDLK_LEFT, KMOD_NONE, Ext(75)},
        KeyCase{"right", SDLK_RIGHT, KMOD_NONE, Ext(77)},
        KeyCase{"home", SDLK_HOME, KMOD_NONE, Ext(71)},
        KeyCase{"end", SDLK_END, KMOD_NONE, Ext(79)},
        KeyCase{"pgup", SDLK_PAGEUP, KMOD_NONE, Ext(73)},
        KeyCase{"pgdn", SDLK_PAGEDOWN, KMOD_NONE, Ext(81)},
        KeyCase{"ins", SDLK_INSERT, KMOD_NONE, Ext(82)},
        KeyCase{"del", SDLK_DELETE, KMOD_NONE, Ext(83)},
        KeyCase{"shift+up is up", SDLK_UP, KMOD_LSHIFT, Ext(72)},
        KeyCase{"ctrl+home", SDLK_HOME, KMOD_LCTRL, Ext(119)},
        KeyCase{"ctrl+end", SDLK_END, KMOD_RCTRL, Ext(117)},
        KeyCase{"ctrl+left", SDLK_LEFT, KMOD_LCTRL, Ext(115)},
        KeyCase{"ctrl+right", SDLK_RIGHT, KMOD_LCTRL, Ext(116)},
        KeyCase{"ctrl+pgdn", SDLK_PAGEDOWN, KMOD_LCTRL, Ext(118)},
        KeyCase{"ctrl+pgup", SDLK_PAGEUP, KMOD_LCTRL, Ext(132)},
        KeyCase{"keypad 8 without num lock", SDLK_KP_8, KMOD_NONE, Ext(72)},
        KeyCase{"keypad 7 with ctrl", SDLK_KP_7, KMOD_LCTRL, Ext(119)},
        KeyCase{"keypad 8 with num lock types text", SDLK_KP_8, KMOD_NUM, kNothing},
        KeyCase{"keypad . without num lock", SDLK_KP_PERIOD, KMOD_NONE, Ext(83)},
        KeyCase{"f1", SDLK_F1, KMOD_NONE, Ext(59)}, KeyCase{"f10", SDLK_F10, KMOD_NONE, Ext(68)},
        KeyCase{"shift+f1", SDLK_F1, KMOD_LSHIFT, Ext(84)},
        KeyCase{"ctrl+f10", SDLK_F10, KMOD_LCTRL, Ext(103)},
        KeyCase{"alt+f4", SDLK_F4, KMOD_LALT, Ext(107)},
        KeyCase{"f11", SDLK_F11, KMOD_NONE, Ext(133)},
        KeyCase{"f12", SDLK_F12, KMOD_NONE, Ext(134)},
        KeyCase{"shift+tab", SDLK_TAB, KMOD_LSHIFT, Ext(15)},
        KeyCase{"alt+x", SDLK_x, KMOD_LALT, Ext(45)},
        KeyCase{"right alt+x", SDLK_x, KMOD_RALT, Ext(45)},
        KeyCase{"alt+q", SDLK_q, KMOD_LALT, Ext(16)}, KeyCase{"alt+p", SDLK_p, KMOD_LALT, Ext(25)},
        KeyCase{"alt+a", SDLK_a, KMOD_LALT, Ext(30)}, KeyCase{"alt+l", SDLK_l, KMOD_LALT, Ext(38)},
        KeyCase{"alt+z", SDLK_z, KMOD_LALT, Ext(44)}, KeyCase{"alt+m", SDLK_m, KMOD_LALT, Ext(50)},
        KeyCase{"alt+1", SDLK_1, KMOD_LALT, Ext(120)},
        KeyCase{"alt+0", SDLK_0, KMOD_LALT, Ext(129)},
        KeyCase{"alt+minus", SDLK_MINUS, KMOD_LALT, Ext(130)},
        KeyCase{"alt+equals", SDLK_EQUALS, KMOD_LALT, Ext(131)},
        KeyCase{"esc", SDLK_ESCAPE, KMOD_NONE, Chr(27)},
        KeyCase{"enter", SDLK_RETURN, KMOD_NONE, Chr(13)},
        KeyCase{"keypad enter", SDLK_KP_ENTER, KMOD_NONE, Chr(13)},
        KeyCase{"backspace", SDLK_BACKSPACE, KMOD_NONE, Chr(8)},
        KeyCase{"tab", SDLK_TAB, KMOD_NONE, Chr(9)},
        KeyCase{"ctrl+c is an ordinary 3", SDLK_c, KMOD_LCTRL, Chr(3)},
        KeyCase{"ctrl+a", SDLK_a, KMOD_RCTRL, Chr(1)},
        KeyCase{"ctrl+z", SDLK_z, KMOD_LCTRL, Chr(26)},
        KeyCase{"ctrl+break", SDLK_PAUSE, KMOD_LCTRL, KeyMeaning{KeyMeaning::kBreak, 0}},
        KeyCase{"pause alone", SDLK_PAUSE, KMOD_NONE, kNothing},
        KeyCase{"print screen", SDLK_PRINTSCREEN, KMOD_NONE,
                KeyMeaning{KeyMeaning::kScreenshot, 0}},
        KeyCase{"a letter comes as text", SDLK_a, KMOD_NONE, kNothing},
        KeyCase{"so does space", SDLK_SPACE, KMOD_NONE, kNothing},
        KeyCase{"a bare modifier", SDLK_LSHIFT, KMOD_LSHIFT, kNothing}),
    [](const auto& info) { return qm70::test::CaseName(info.param.what); });

// The counterpart of the kNothing rows above: what MeaningOfKey leaves to text has to come through
// here, and what it reports under Ctrl or Alt has to be empty here.
TEST(TypedTextTest, PlainAsciiAndNothingUnderCtrlOrAlt) {
    EXPECT_EQ(TypedText("a", KMOD_NONE), "a");
    EXPECT_EQ(TypedText("A", KMOD_LSHIFT), "A");
    EXPECT_EQ(TypedText(" ", KMOD_NONE), " ");
    EXPECT_EQ(TypedText("x", KMOD_LALT), "");  // Alt+X is the extended key alone
    EXPECT_EQ(TypedText("c", KMOD_LCTRL), ""); // Ctrl+C is the character 3 alone
    // AltGr layouts need right Alt to type some characters, so the mode bit must override the rule
    // that Alt suppresses text.
    EXPECT_EQ(TypedText("@", KMOD_MODE | KMOD_RALT), "@");
    EXPECT_EQ(TypedText("\xc3\xa9", KMOD_NONE), ""); // no such character on the PC here
}

} // namespace
} // namespace qm70::graph
