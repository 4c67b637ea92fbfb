// The console's key test and key read with a remote panel on: its keys in the
// same queue as the script's, whole keys only, and its text screen mirrored.
#include <gtest/gtest.h>
#include <string>

#include "platform/keys/key_script.h"
#include "platform/keys/terminal_keys.h"
#include "platform/remote/hand_off.h"
#include "platform/textcon/console.h"
#include "platform/textcon/mirrored_output.h"
#include "platform/textcon/textcon.h"
#include "platform/textcon/virtual_screen.h"

namespace qm70::textcon {
namespace {

using std::chrono::milliseconds;

// The tests play both sides on one thread: Post() acts for a server, KeyPressed() and ReadKey()
// for the program. Tickets are therefore awaited with a zero timeout, since nothing could complete
// one while the thread blocks.
class ConsoleKeysTest : public testing::Test {
  protected:
    // With a null script, posted keys are the only source of input.
    void Use(const char* script) {
        remote::Enable();
        std::unique_ptr<keys::KeyScript> parsed;
        if (script) {
            std::string error;
            parsed = keys::KeyScript::Parse(script, &error);
            ASSERT_TRUE(parsed) << error;
        }
        Install(std::make_unique<VirtualScreen>(), std::move(parsed), nullptr);
    }
    // Ticket 0 means the key was refused, and the error then holds the reason.
    remote::Ticket Post(const char* token) {
        std::string error;
        const remote::Ticket ticket = remote::PostKey(token, &error);
        EXPECT_NE(ticket, 0u) << error;
        return ticket;
    }
};

TEST_F(ConsoleKeysTest, APostedKeyIsReadAsThePCsKeyAndDoneAtTheNextKeyTest) {
    Use(nullptr);
    EXPECT_FALSE(KeyPressed()) << "no key yet, and no end for want of a keyboard";
    const remote::Ticket ins = Post("ins");
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 82);
    // Both bytes are out, but the program may still be acting on the key. The key test below shows
    // that it is back, and that completes the ticket.
    EXPECT_EQ(remote::AwaitKeyDone(ins, milliseconds(0)), remote::Outcome::kTimedOut);
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(remote::AwaitKeyDone(ins, milliseconds(0)), remote::Outcome::kDone);
}

TEST_F(ConsoleKeysTest, ARemoteKeyWaitsForTheScriptsKeyInHandToEnd) {
    Use("ins char:z");
    // Leaves 82 pending. If the posted key slipped in now, the program would read 0 and 'a' (97)
    // and take them for the extended key 97.
    EXPECT_EQ(ReadKey(), 0);
    Post("char:a");
    EXPECT_EQ(ReadKey(), 82) << "the script's extended key stays whole";
    EXPECT_EQ(ReadKey(), 'a') << "then the remote key, before the script's next";
    EXPECT_EQ(ReadKey(), 'z');
}

TEST_F(ConsoleKeysTest, AKeyTestThatTookTheKeyLeavesItForTheRead) {
    Use(nullptr);
    const remote::Ticket key = Post("char:q");
    // The first test takes the key from the queue and holds it; the second must not pass for the
    // key test that follows a finished key.
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(remote::AwaitKeyDone(key, milliseconds(0)), remote::Outcome::kTimedOut)
        << "the program has not read it yet";
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(remote::AwaitKeyDone(key, milliseconds(0)), remote::Outcome::kDone);
}

// The text provider below is a lambda without captures, so it reaches the mirror through this
// pointer. The mirror is local to the test, so the provider has to be removed before the test
// returns.
MirroredOutput* g_mirror = nullptr;

TEST(MirroredOutputTest, ThePanelsGetTheScreenTheProgramWroteWhateverTheBackend) {
    remote::Enable();
    auto inner = std::make_unique<VirtualScreen>();
    VirtualScreen* backend = inner.get();
    MirroredOutput mirror(std::move(inner));
    g_mirror = &mirror;
    remote::SetTextProvider([] { g_mirror->HandOver(); });
    mirror.Clear();
    mirror.MoveTo(3, 2);
    for (char c : std::string("Rate = 5000"))
        mirror.Put(c);
    // Remembering the latest sequence, or 0 if there is no screen yet, lets AwaitScreen accept
    // only a screen handed over after this point.
    const auto before = remote::LatestScreen();
    // Ticket 0 stands for a key without a ticket; reporting it delivered makes the next key test
    // hand the screen over.
    remote::KeyDelivered(0);
    remote::AtKeyTest();
    const auto shown = remote::AwaitScreen(before ? before->sequence : 0, milliseconds(0));
    remote::SetTextProvider(nullptr);
    EXPECT_EQ(backend->Row(2), "  Rate = 5000");
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->kind, remote::Snapshot::Kind::kText);
    // MoveTo(3, 2) counts from 1, so row 2 starts at cell 80 and the text at cell 82; its 11
    // characters end just before cell 93.
    EXPECT_EQ(std::string(shown->characters.begin() + 80, shown->characters.begin() + 93),
              "  Rate = 5000");
    // Cell 0 was only cleared, never written, so it shows the default attribute, light grey on
    // black.
    EXPECT_EQ(shown->attributes[0], 0x07);
}

} // namespace
} // namespace qm70::textcon
