// The hub between the main flow and the servers: keys posted as key-script
// tokens, tickets done only after the key's work, bounded queues, snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/keys/pc_keys.h"
#include "platform/picture/font8x8.h"
#include "platform/picture/png_file.h"
#include "platform/remote/hand_off.h"
#include "platform/remote/key_token.h"

namespace qm70::remote {
namespace {

using std::chrono::milliseconds;

// One token and what parsing must make of it. The key is compared only for kKey, and the name
// becomes the test's suffix, so it must be unique and made of characters GoogleTest accepts in
// test names.
struct TokenCase {
    const char* name;
    const char* token;
    ParsedKey::Kind kind;
    int key;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the
    // struct's raw bytes.
    friend void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }
};

class KeyTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(KeyTokenTest, IsTheKeyScriptsKeyOrRefused) {
    const TokenCase& c = GetParam();
    std::string error;
    const ParsedKey parsed = ParseKeyToken(c.token, &error);
    EXPECT_EQ(parsed.kind, c.kind) << c.token;
    if (c.kind == ParsedKey::kKey) {
        EXPECT_EQ(parsed.key, c.key);
    }
    if (c.kind == ParsedKey::kBad) {
        EXPECT_FALSE(error.empty());
        // An empty string is found in any string, at position 0, so the check for an echo would
        // fail for the empty token.
        if (*c.token) {
            EXPECT_EQ(error.find(c.token), std::string::npos) << "it echoes the input";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, KeyTokenTest,
    testing::Values(TokenCase{"Ins", "ins", ParsedKey::kKey, keys::Extended(82)},
                    TokenCase{"AltXAnyCase", "ALT-x", ParsedKey::kKey, keys::Extended(45)},
                    TokenCase{"CtrlHome", "ctrl-home", ParsedKey::kKey, keys::Extended(119)},
                    TokenCase{"F10", "f10", ParsedKey::kKey, keys::Extended(68)},
                    TokenCase{"Char", "char:x", ParsedKey::kKey, 'x'},
                    TokenCase{"Enter", "enter", ParsedKey::kKey, 13},
                    TokenCase{"Break", "break", ParsedKey::kBreak, keys::kBreak},
                    TokenCase{"PrintScreen", "PrintScreen", ParsedKey::kPrintScreen, 0},
                    TokenCase{"Select", "select:7", ParsedKey::kSelect, 7},
                    TokenCase{"SelectLast", "SELECT:63", ParsedKey::kSelect, 63},
                    TokenCase{"SelectBeyond", "select:64", ParsedKey::kBad, 0},
                    TokenCase{"SelectNothing", "select:", ParsedKey::kBad, 0},
                    TokenCase{"SelectNotANumber", "select:-1", ParsedKey::kBad, 0},
                    TokenCase{"SelectLong", "select:0007", ParsedKey::kBad, 0},
                    TokenCase{"Wait", "wait:3", ParsedKey::kBad, 0},
                    TokenCase{"Shot", "shot:/tmp/x.png", ParsedKey::kBad, 0},
                    TokenCase{"ShotUpperCase", "SHOT:x.png", ParsedKey::kBad, 0},
                    TokenCase{"TwoKeys", "ins del", ParsedKey::kBad, 0},
                    TokenCase{"Empty", "", ParsedKey::kBad, 0},
                    TokenCase{"NoKey", "launch-missiles", ParsedKey::kBad, 0},
                    TokenCase{"ControlByte", "char:\x01", ParsedKey::kBad, 0},
                    TokenCase{"TooLong", "char:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                              ParsedKey::kBad, 0}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// The main flow's part, as the console plays it: key tests, key reads.
class HubTest : public testing::Test {
  protected:
    void SetUp() override {
        Enable();
        // Whatever an earlier test left queued or half-done.
        Ticket finished = 0;
        while (KeyWaiting())
            TakeKeyByte(&finished);
        AtKeyTest();
    }

    Ticket Post(const char* token) {
        std::string error;
        const Ticket ticket = PostKey(token, &error);
        EXPECT_NE(ticket, 0u) << token << ": " << error;
        return ticket;
    }

    // A key read of the program: a key test, then the next byte.
    int ReadKey() {
        AtKeyTest();
        Ticket done = 0;
        const int byte = TakeKeyByte(&done);
        if (done) KeyDelivered(done);
        return byte;
    }
};

TEST_F(HubTest, AKeysTicketIsDoneOnlyAtTheKeyTestAfterItsLastByte) {
    const Ticket ins = Post("ins");
    EXPECT_EQ(AwaitKeyDone(ins, milliseconds(0)), Outcome::kTimedOut);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(AwaitKeyDone(ins, milliseconds(0)), Outcome::kTimedOut);
    // The key test inside this call runs while 82 is still unread, so it must not complete the
    // ticket.
    EXPECT_EQ(ReadKey(), 82);
    // The program now does the key's work: not done until it is back.
    EXPECT_EQ(AwaitKeyDone(ins, milliseconds(0)), Outcome::kTimedOut);
    AtKeyTest();
    EXPECT_EQ(AwaitKeyDone(ins, milliseconds(0)), Outcome::kDone);
}

TEST_F(HubTest, AServerWaitingForATicketWakesWhenTheProgramIsBack) {
    const Ticket key = Post("char:a");
    Outcome outcome = Outcome::kTimedOut;
    // The minute is only an upper bound. The order of the threads does not matter: if the wait
    // begins after the key test, the ticket is already done.
    std::thread server([&] { outcome = AwaitKeyDone(key, milliseconds(60'000)); });
    EXPECT_EQ(ReadKey(), 'a');
    AtKeyTest();
    // The thread writes outcome without a lock, so it may be read only after the join.
    server.join();
    EXPECT_EQ(outcome, Outcome::kDone);
}

TEST_F(HubTest, KeysArriveInTheOrderPostedAndTheQueueIsBounded) {
    std::string error;
    for (std::size_t i = 0; i < kKeyQueueSize; ++i)
        ASSERT_NE(PostKey(i % 2 ? "char:b" : "char:a", &error), 0u) << i;
    EXPECT_EQ(PostKey("char:c", &error), 0u);
    EXPECT_FALSE(error.empty());
    for (std::size_t i = 0; i < kKeyQueueSize; ++i)
        ASSERT_EQ(ReadKey(), i % 2 ? 'b' : 'a') << i;
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(HubTest, CtrlBreakDropsTheKeysQueuedBeforeIt) {
    Post("char:a");
    Post("ins");
    Post("break");
    EXPECT_EQ(ReadKey(), keys::kBreak);
    EXPECT_FALSE(KeyWaiting()) << "a key queued before the break would run after it";
}

TEST_F(HubTest, PrintScreenRunsInItsTurnAtAKeyTest) {
    static int prints;
    prints = 0;
    SetPrintScreen([] { ++prints; });
    Post("char:a");
    const Ticket print = Post("printscreen");
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(KeyWaiting()) << "a PrintScreen is no key for a key test to report";
    EXPECT_EQ(prints, 0) << "it waited for the key before it";
    AtKeyTest();
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(AwaitKeyDone(print, milliseconds(0)), Outcome::kDone);
    SetPrintScreen(nullptr);
}

// A program with four controls whose Up and Down keys move its selection,
// as the scope's do; it reads keys until none is waiting and returns them.
class SelectionTest : public HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        const char* const labels[] = {"C0", "C1", "C2", "C3"};
        for (int i = 0; i < 4; ++i)
            DeclareControl({i, labels[i], 10, 20 * i, 50, 15});
        FollowSelection(&selected);
    }
    void TearDown() override {
        WithdrawControls();
        FollowSelection(nullptr);
    }
    // The keys the program reads while any waits, each acted on.
    std::vector<int> Run(bool moves = true) {
        std::vector<int> read;
        while (KeyWaiting() || (AtKeyTest(), KeyWaiting())) {
            int byte = ReadKey();
            if (byte == 0) byte = keys::Extended(ReadKey());
            read.push_back(byte);
            if (moves && byte == keys::Extended(72) && selected > 0) --selected;
            if (moves && byte == keys::Extended(80) && selected < 3) ++selected;
        }
        AtKeyTest();
        return read;
    }
    std::int8_t selected = 0;
};

constexpr int kUp = keys::Extended(72), kDown = keys::Extended(80), kRight = keys::Extended(77);

TEST_F(SelectionTest, ASelectIsTheArrowsThatTakeTheSelectionThereThenTheNextKey) {
    const Ticket down = Post("select:2");
    const Ticket right = Post("right");
    EXPECT_EQ(Run(), (std::vector<int>{kDown, kDown, kRight}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(AwaitKeyDone(down, milliseconds(0)), Outcome::kDone);
    EXPECT_EQ(AwaitKeyDone(right, milliseconds(0)), Outcome::kDone);

    Post("select:0");
    EXPECT_EQ(Run(), (std::vector<int>{kUp, kUp}));
    EXPECT_EQ(selected, 0);
}

TEST_F(SelectionTest, TheArrowsAreCountedWhenReadNotWhenPosted) {
    // Both posted with the selection at 0: the second finds it at 3.
    Post("select:3");
    Post("select:1");
    EXPECT_EQ(Run(), (std::vector<int>{kDown, kDown, kDown, kUp, kUp}));
    EXPECT_EQ(selected, 1);
}

TEST_F(SelectionTest, ASelectionAlreadyThereIsDoneWithoutAKey) {
    selected = 2;
    const Ticket there = Post("select:2");
    Post("char:a");
    EXPECT_EQ(Run(), (std::vector<int>{'a'}));
    EXPECT_EQ(AwaitKeyDone(there, milliseconds(0)), Outcome::kDone);
}

TEST_F(SelectionTest, AProgramThatDoesNotMoveGetsABoundedNumberOfArrows) {
    const Ticket stuck = Post("select:3");
    EXPECT_EQ(Run(false).size(), std::size_t(kMostControls));
    EXPECT_EQ(AwaitKeyDone(stuck, milliseconds(0)), Outcome::kDone);
}

TEST_F(SelectionTest, OnlyADeclaredControlIsSelectedAndTheControlsAreTheDeclaredOnes) {
    std::string error;
    EXPECT_EQ(PostKey("select:4", &error), 0u);
    EXPECT_FALSE(error.empty());
    const auto declared = DeclaredControls();
    ASSERT_EQ(declared->list.size(), 4u);
    EXPECT_EQ(declared->list[3].label, "C3");
    EXPECT_EQ(declared->list[3].y, 60);
    DeclareControl({1, "again", 0, 0, 1, 1});
    EXPECT_EQ(DeclaredControls()->list.size(), 4u) << "a declaration replaces its index's";
    EXPECT_GT(DeclaredControls()->version, declared->version);
    WithdrawControls();
    EXPECT_TRUE(DeclaredControls()->list.empty());
    EXPECT_EQ(PostKey("select:0", &error), 0u) << "no control is left to select";
}

// A screen the test hands over as a provider does.
std::vector<std::uint8_t> g_pixels;
const picture::Rgb kPalette[2] = {{0, 0, 0}, {255, 255, 255}};

// Offers 3 rows of 7 pixels, 8 bytes from one row to the next, to be shown 4 high. g_pixels must
// hold all 24 bytes before a key test calls this.
void OfferTestScreen() {
    OfferGraphics({g_pixels.data(), 7, 3, 8}, kPalette, 4);
}

TEST_F(HubTest, TheLatestScreenIsACopyWithANewSequenceAndTheShotsPng) {
    g_pixels.assign(8 * 3, 0);
    // Row 1, column 2, counted from 0: byte 10 of the source.
    g_pixels[8 + 2] = 1;
    g_pixels[7] = 1; // beyond the width: not the picture's
    SetGraphicsProvider(OfferTestScreen);
    const auto before = LatestScreen();
    KeyDelivered(0); // the next key test hands over at once
    AtKeyTest();
    // A zero timeout is enough because the key test above has already handed the screen over on
    // this same thread.
    const auto shown = AwaitScreen(before ? before->sequence : 0, milliseconds(0));
    SetGraphicsProvider(nullptr);
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->sequence, before ? before->sequence : 0);
    ASSERT_EQ(shown->kind, Snapshot::Kind::kGraphics);
    g_pixels[8 + 2] = 0; // later drawing does not reach the snapshot
    const Picture& p = shown->graphics;
    EXPECT_EQ(p.width, 7);
    EXPECT_EQ(p.shown_height, 4);
    // Only the pixel inside the picture is counted; the one set in the eighth byte of row 0 was
    // left behind.
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 1), 1);
    // The copy is packed to 7 bytes a row, so the pixel from source byte 10 is now at 9.
    EXPECT_EQ(p.pixels[7 + 2], 1);

    // The hub's PNG has to match, byte for byte, what the picture writer makes of the same pixels
    // and palette.
    std::vector<std::uint8_t> png, direct;
    std::string error;
    ASSERT_TRUE(RenderPng(*shown, &png, &error)) << error;
    ASSERT_TRUE(picture::WriteIndexedPng(&direct, p.View(), p.palette, &error)) << error;
    EXPECT_EQ(png, direct);
}

// The panel's watcher waits for the screen after the one it shows: each wait
// returns once, with exactly the next screen, and not at all while the
// program shows the same one (an idle panel's watcher sleeps). The screens
// are handed over one at a time, each once the watcher has seen the one
// before, so a wait that returned with nothing new shows as a repeat.
TEST_F(HubTest, AWatcherWakesOnceForEachNewScreenAndSeesItInTurn) {
    constexpr std::uint64_t kScreens = 20;
    g_pixels.assign(8 * 3, 0);
    SetGraphicsProvider(OfferTestScreen);
    const auto before = LatestScreen();
    const std::uint64_t first = before ? before->sequence : 0;
    std::mutex mutex;
    std::condition_variable moved;
    std::uint64_t seen = first;
    bool stopped = false;
    std::vector<std::uint64_t> returned; // the screen each wait returned with
    std::thread watcher([&] {
        for (std::uint64_t shown = first; shown < first + kScreens;) {
            const auto screen = AwaitScreen(shown, milliseconds(60'000));
            std::lock_guard lock(mutex);
            returned.push_back(screen ? screen->sequence : 0);
            shown = std::max(shown, returned.back());
            seen = shown;
            // A watcher that spins has shown it long before the last screen.
            stopped = returned.size() > 2 * kScreens;
            moved.notify_all();
            if (stopped) return;
        }
        std::lock_guard lock(mutex);
        stopped = true;
        moved.notify_all();
    });
    for (std::uint64_t next = first + 1; next <= first + kScreens; ++next) {
        {
            std::unique_lock lock(mutex);
            moved.wait(lock, [&] { return seen == next - 1 || stopped; });
            if (stopped) break;
        }
        KeyDelivered(0); // the next key test hands over at once
        AtKeyTest();
    }
    watcher.join();
    SetGraphicsProvider(nullptr);
    std::vector<std::uint64_t> each_next;
    for (std::uint64_t s = first + 1; s <= first + kScreens; ++s)
        each_next.push_back(s);
    EXPECT_EQ(returned, each_next);
}

TEST(TextPictureTest, ACellIsItsGlyphDoubledInItsAttributesColours) {
    auto s = std::make_shared<Snapshot>();
    s->kind = Snapshot::Kind::kText;
    s->characters.assign(kTextColumns * kTextRows, ' ');
    s->attributes.assign(kTextColumns * kTextRows, 0x07);
    s->characters[kTextColumns + 2] = 'A';  // row 2, column 3
    // The high four bits are the background and the low four the foreground: 0x1E is colour 14 on
    // colour 1, the two values expected in the pixels below.
    s->attributes[kTextColumns + 2] = 0x1E; // yellow on blue
    const auto p = PictureOf(s);
    // A cell is 8 pixels wide and 16 high, so 640 by 400 is 80 columns by 25 rows.
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 400);
    const std::uint8_t* glyph = picture::Glyph('A');
    int lit = 0;
    // The cell at row 1, column 2, counted from 0, covers y 16 to 31 and x 16 to 23.
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 24; ++x) {
            // Each glyph row is drawn twice and its leftmost pixel is the top bit: at x = 18, y =
            // 19 this tests row 1 with mask 0x20.
            const bool on = glyph[(y - 16) / 2] & (0x80 >> (x - 16));
            ASSERT_EQ(p->pixels[y * 640 + x], on ? 14 : 1) << x << "," << y;
            lit += on;
        }
    // Without this, a blank glyph would pass the loop with nothing but background.
    EXPECT_GT(lit, 0);
    EXPECT_EQ(p->pixels[0], 0); // a blank in light grey on black
    EXPECT_EQ(p->palette[14], (picture::Rgb{0xFF, 0xFF, 0x55}));
}

} // namespace
} // namespace qm70::remote
