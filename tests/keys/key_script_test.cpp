/*
 * Plays key scripts, the text QM70_KEYS holds, and checks the bytes, key-test answers and shots
 * that a program would get from them. A test parses its script with Script(), then either drains
 * it with ReadAll() up to a Ctrl-Break or mixes Available() and Read() by hand where waits and
 * shots matter. An extended key takes two reads, 0 and then its code, so one token can give two
 * bytes. The shot handler is global to the process, so the test that sets it also takes it off
 * again.
 */
#include "platform/keys/key_script.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/keys/pc_keys.h"

namespace qm70::keys {
namespace {

// Pass only text that parses: a refusal is recorded as a failure, but the null pointer is still
// returned and the callers dereference it.
std::unique_ptr<KeyScript> Script(const char* text) {
    std::string error;
    auto script = KeyScript::Parse(text, &error);
    EXPECT_TRUE(script) << error;
    return script;
}

// What a program that reads keys until a Ctrl-Break gets.
std::vector<int> ReadAll(KeyScript& script) {
    std::vector<int> bytes;
    // The limit of 100 reads turns a script that never gives a Ctrl-Break into a failed comparison
    // instead of a hang.
    for (int guard = 0; guard < 100; ++guard) {
        int byte = script.Read();
        bytes.push_back(byte);
        if (byte == kBreak) break;
    }
    return bytes;
}

struct NameCase {
    const char* script;
    std::vector<int> bytes; // then the Ctrl-Break of the script's end
};

TEST(KeyScript, TokensGiveTheirPcKeys) {
    const NameCase cases[] = {
        {"up down left right", {0, 72, 0, 80, 0, 75, 0, 77}},
        {"home end pgup pgdn ins del", {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
        {"ctrl-home alt-x", {0, 119, 0, 45}},
        {"esc enter space tab backspace", {27, 13, 32, 9, 8}},
        {"f1 f10 f11 f12 shift-f1 ctrl-f10 alt-f4",
         {0, 59, 0, 68, 0, 133, 0, 134, 0, 84, 0, 103, 0, 107}},
        {"ctrl-end ctrl-left ctrl-right ctrl-pgup ctrl-pgdn shift-tab",
         {0, 117, 0, 115, 0, 116, 0, 132, 0, 118, 0, 15}},
        {"alt-q alt-a alt-z alt-m alt-1 alt-0", {0, 16, 0, 30, 0, 44, 0, 50, 0, 120, 0, 129}},
        {"ctrl-a ctrl-c ctrl-z", {1, 3, 26}},
        {"char:x char:X char:0 char:: char:~", {'x', 'X', '0', ':', '~'}},
        {"Enter F1 CTRL-HOME Alt-X", {13, 0, 59, 0, 119, 0, 45}},
        {"  \tup\n\n down  ", {0, 72, 0, 80}},
    };
    for (const NameCase& c : cases) {
        auto script = Script(c.script);
        // The table leaves out the closing Ctrl-Break, so "ctrl-a ctrl-c ctrl-z" must read as 1,
        // 3, 26, kBreak: a scripted ctrl-c is the plain byte 3 and does not end the reading.
        std::vector<int> expected = c.bytes;
        expected.push_back(kBreak);
        EXPECT_EQ(ReadAll(*script), expected) << c.script;
    }
}

TEST(KeyScript, BreakTokenIsCtrlBreakAndTheEndIsToo) {
    auto script = Script("char:a break char:b");
    // This call stops at the break token and leaves b unread; the next one goes on from there and
    // stops at the script's end.
    EXPECT_EQ(ReadAll(*script), (std::vector<int>{'a', kBreak}));
    EXPECT_EQ(ReadAll(*script), (std::vector<int>{'b', kBreak}));
    EXPECT_TRUE(script->Available()); // once run out, a Ctrl-Break always waits
    EXPECT_EQ(script->Read(), kBreak);
}

TEST(KeyScript, WaitMakesTheNextKeyTestsFindNothing) {
    // A wait:N uses up N key tests, each answering false, and the test after them finds the key.
    auto script = Script("wait:2 char:x wait:1 enter");
    EXPECT_FALSE(script->Available());
    EXPECT_FALSE(script->Available());
    EXPECT_TRUE(script->Available()); // the third test finds x
    EXPECT_TRUE(script->Available()); // a test does not take it
    EXPECT_EQ(script->Read(), 'x');
    // The wait:1 behind x starts to count only once x has been read, so it costs exactly one test
    // here.
    EXPECT_FALSE(script->Available());
    EXPECT_TRUE(script->Available());
    EXPECT_EQ(script->Read(), 13);
}

TEST(KeyScript, AKeyReadWaitsPastWaits) {
    // A read does not work through the million tests: it drops the wait and gives the first byte
    // of up at once.
    auto script = Script("wait:1000000 up wait:0 wait:3 char:q");
    EXPECT_EQ(script->Read(), 0);
    EXPECT_TRUE(script->Available()); // the code of the extended key waits
    EXPECT_EQ(script->Read(), 72);
    // Drops wait:0 and wait:3 together, so the very next test finds q.
    script->SkipWaits();
    EXPECT_TRUE(script->Available());
    EXPECT_EQ(script->Read(), 'q');
}

// Paths in the order the handler got them, kept in a global because RecordShot is given nothing
// but the path.
std::vector<std::string> g_shots;
void RecordShot(const char* path) {
    g_shots.push_back(path);
}

TEST(KeyScript, ShotsAreTakenWhenTheScriptReachesThem) {
    g_shots.clear();
    SetShotHandler(RecordShot);
    auto script = Script("shot:first.png ins shot:a/b.png shot:c.png wait:1 alt-x");
    EXPECT_TRUE(g_shots.empty()); // not while parsing
    EXPECT_EQ(script->Read(), 0);
    script->SkipWaits(); // a waiting key read between the two bytes of Ins
    EXPECT_EQ(g_shots, (std::vector<std::string>{"first.png"}));
    EXPECT_EQ(script->Read(), 82);
    EXPECT_EQ(g_shots, (std::vector<std::string>{"first.png"}));
    // This one test takes both shots that are due and also uses up wait:1, which is why it answers
    // false although alt-x follows.
    EXPECT_FALSE(script->Available()); // after the action of Ins: the next key test
    EXPECT_EQ(g_shots, (std::vector<std::string>{"first.png", "a/b.png", "c.png"}));
    EXPECT_EQ(script->Read(), 0);
    EXPECT_EQ(script->Read(), 45);
    SetShotHandler(nullptr);
}

TEST(KeyScript, NoTokensIsAnEmptyScript) {
    EXPECT_TRUE(Script("")->Empty());
    EXPECT_TRUE(Script("   ")->Empty());
    // A wait gives no byte, yet it counts as content.
    EXPECT_FALSE(Script("wait:1")->Empty());
}

TEST(KeyScript, BadTokensAreRefusedByName) {
    const char* bad[] = {"upp",     "wait:",   "wait:x", "wait:-1", "wait:1e3", "wait:99999999999",
                         "char:",   "char:ab", "shot:",  "f0",      "f13",      "f01",
                         "alt-",    "alt-fx",  "ctrl-1", "shift-x", "chr:a",    "breaks",
                         "ctrl-c-c"};
    for (const char* token : bad) {
        std::string error;
        // The bad token stands between two good ones, so the whole text must be refused and the
        // message must pick out the one at fault.
        std::string text = std::string("up ") + token + " down";
        EXPECT_FALSE(KeyScript::Parse(text, &error)) << token;
        EXPECT_NE(error.find("QM70_KEYS"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("'") + token + "'"), std::string::npos) << error;
    }
}

} // namespace
} // namespace qm70::keys
