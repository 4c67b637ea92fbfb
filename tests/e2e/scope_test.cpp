/*
 * Plays scripted keys into the scope program and checks what comes back: exit code, first output
 * row, port trace and screenshots. Most tests start it through Scope, which puts the simulator on
 * the stepped clock so that a run repeats exactly. Protocol tests turn the trace into events, find
 * the control write and check the other steps by their position after it. Picture tests have the
 * shot: key save PNG files, which are compared with each other or with stored references.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/png_read.h"

namespace qm70::test {
namespace {

// `sim` is appended to the clock setting, so a test names just what differs, such as
// "board=absent". `card` goes to QM70_GRAPHICS, where "fail" makes the graphics start-up fail.
ProgramRun Scope(const std::string& keys, const std::string& sim = "",
                 const std::string& card = "vga") {
    ProgramOptions o;
    o.env["QM70_SIM"] = "clock=stepped " + sim;
    o.env["QM70_KEYS"] = keys;
    o.env["QM70_GRAPHICS"] = card;
    return RunProgram(SCOPE_PATH, o);
}

// Words read from the FIFO port from event `from` on (folded runs counted).
std::size_t FifoReads(const std::vector<std::string>& events, std::size_t from, std::size_t to) {
    std::size_t words = 0;
    for (std::size_t i = from; i < to && i < events.size(); ++i) {
        if (events[i].rfind("in16 0x0220 ", 0) != 0) continue;
        // A run of equal reads is folded into one line with a count: "in16 0x0220 0x0123 x5" has "
        // x" at 18 and adds 5, while the same line without the suffix adds 1. The check against 15
        // keeps a match inside the port or value from being taken for a count.
        auto x = events[i].rfind(" x");
        words += x == std::string::npos || x < 15 ? 1 : std::stoul(events[i].substr(x + 2));
    }
    return words;
}

TEST(Scope, FailedGraphicsStartTouchesNothing) {
    ProgramRun run = Scope("alt-x", "", "fail");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.Row(1), "Undetermined problem with graphics... aborting progran");
    // RunProgram creates the trace file empty beforehand, so an empty string means that nothing
    // was written to it.
    EXPECT_EQ(run.trace, "") << "no port touched, so no trace written";
}

TEST(Scope, AltXFirstEndsWithTheFarewell) {
    ProgramRun run = Scope("alt-x");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.Row(1), "that's all folks...");
}

TEST(Scope, MissingBoardEndsAfterTheScreenIsBuilt) {
    ProgramRun run = Scope("alt-x", "board=absent");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.Row(1), "Could not find QM70... aborting program");
    // Reads are allowed, since the program has to probe for the board; a write to any port fails
    // the test.
    for (const auto& e : Events(run.trace))
        EXPECT_EQ(e.rfind("out", 0), std::string::npos) << e;
}

// Ordinary keys, Ctrl+C among them, and unbound extended keys change
// nothing on the screen; Ctrl-Break ends the scope with 255.
TEST(Scope, UnboundKeysLeaveTheScreenAsItWasAndBreakEndsWith255) {
    std::string before = std::string(QM70_GOLDEN_OUT) + "/unbound-before.png";
    std::string after = std::string(QM70_GOLDEN_OUT) + "/unbound-after.png";
    // Both pictures come from one run, with nothing but the keys under test between them, so any
    // difference is due to those keys.
    ProgramRun run = Scope("shot:" + before +
                           " esc enter space char:a char:7 pgup f1 f10 ctrl-c "
                           "alt-a shift-tab ctrl-end shot:" +
                           after + " break");
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.Row(1), "^C");
    golden::IndexedImage a, b;
    std::string error;
    ASSERT_TRUE(golden::ReadIndexedPng(before, &a, &error)) << error;
    ASSERT_TRUE(golden::ReadIndexedPng(after, &b, &error)) << error;
    // Pixel indices are compared rather than file bytes, so the PNG encoding plays no part.
    EXPECT_EQ(a.indices, b.indices);
}

// Each mode on the bus: the control value, the counter, and the software
// trigger only in Manual and only after the counter is loaded.
TEST(Scope, RecordProtocolPerMode) {
    struct {
        const char* keys;
        const char* control;
        bool trigger;
    } modes[] = {
        {"ins alt-x", "out16 0x0224 0x0201", true},                 // Manual
        {"right ins alt-x", "out16 0x0224 0x0181", false},          // Single
        {"right right ins alt-x", "out16 0x0224 0x0201", false},    // Auto
        {"pgdn pgdn pgdn ins alt-x", "out16 0x0224 0x0201", false}, // Normal
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.keys);
        ProgramRun run = Scope(m.keys);
        // An ASSERT leaves the whole test, so the modes after a failing one are not tried.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        auto events = Events(run.trace);
        std::size_t control = Find(events, m.control);
        ASSERT_LT(control, events.size());
        EXPECT_EQ(events[control + 1], "out16 0x0222 0x8424");
        std::size_t low = Find(events, "out16 0x0222 0x8425", control);
        std::size_t high = Find(events, "out16 0x0222 0x8426", control);
        // Data goes out just before the command that stores it, so the event before each command
        // holds its value. The low half 0x0190 and high half 0x0000 make 400, the number of
        // samples read back below.
        EXPECT_EQ(events[low - 1], "out16 0x0224 0x0190");
        EXPECT_EQ(events[high - 1], "out16 0x0224 0x0000");
        std::size_t trigger = Find(events, "out16 0x0220 0x0000", control);
        if (m.trigger) {
            // Only port writes are looked at, so reads between the counter and the trigger don't
            // matter.
            auto after = Writes(events, high + 1, events.size());
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after[0], "out16 0x0220 0x0000") << "the trigger follows the counter";
            // 0x0425 is the counter's low register without the write bit 0x8000: the trigger has
            // to come before the counter is first read back.
            EXPECT_LT(trigger, Find(events, "out16 0x0222 0x0425", control));
        } else {
            // Find returns events.size() when there is no match, so this says that no software
            // trigger was sent.
            EXPECT_EQ(trigger, events.size());
        }
        std::size_t count = Find(events, "out16 0x0222 0x0026", control);
        ASSERT_LT(count, events.size());
        // Counted from the FIFO count command on, so words read from the port earlier are left
        // out.
        EXPECT_EQ(FifoReads(events, count, events.size()), 400u);
    }
}

TEST(Scope, LongRecordThenShortOne) {
    // REC LEN is the seventh control; five steps up reach 20000 samples.
    ProgramRun run = Scope("down down down down down down right right right right right ins "
                           "left left left left left ins alt-x");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto events = Events(run.trace);
    std::size_t first = Find(events, "out16 0x0222 0x0026");
    // If the first search fails, this one starts past the end and also returns events.size(),
    // which the ASSERT below catches.
    std::size_t second = Find(events, "out16 0x0222 0x0026", first + 1);
    ASSERT_LT(second, events.size());
    EXPECT_EQ(FifoReads(events, first, second), 20000u);
    // Words left over from the long record would show up here as a count above 400.
    EXPECT_EQ(FifoReads(events, second, events.size()), 400u);
}

// A record that never completes (Auto mode waits for the trigger input): the
// wait ends, the board is stopped and the FIFO emptied, and the keyboard loop
// goes on.
TEST(Scope, RecordWithoutTriggerGivesUpAndCarriesOn) {
    ProgramRun run = Scope("right right ins alt-x", "trigger=none");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.Row(1), "that's all folks...");
    auto events = Events(run.trace);
    std::size_t control = Find(events, "out16 0x0224 0x0201");
    ASSERT_LT(control, events.size());
    // The range starts at the control's data write itself; one event later, the first entry would
    // read "0x0424=?".
    auto writes = RegisterWrites(events, control, events.size());
    // Guards the four indexed checks that follow.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], "0x0424=0x0201");
    EXPECT_EQ(writes[1], "0x0425=0x0190");
    EXPECT_EQ(writes[2], "0x0426=0x0000");
    EXPECT_EQ(writes[3], "0x0424=0x0000") << "the record is stopped";
    EXPECT_EQ(Find(events, "out16 0x0222 0x0026", control), events.size())
        << "no FIFO count is read for a record that never came";
}

// The whole screen after start-up and with a trace, per card, against the
// reference pictures.
TEST(Scope, GoldenScreensPerCard) {
    for (const char* card : {"vga", "ega", "cga", "herc", "1280x1024"}) {
        SCOPED_TRACE(card);
        std::string start = std::string(QM70_GOLDEN_OUT) + "/start-" + card + ".png";
        std::string shot = std::string(QM70_GOLDEN_OUT) + "/scope-" + card + ".png";
        // Pictures of an earlier run are removed first, or they could pass for ones this run
        // failed to take.
        std::remove(start.c_str());
        std::remove(shot.c_str());
        ProgramRun run =
            Scope("shot:" + start + " ins shot:" + shot + " alt-x", "noise=0.02 seed=3", card);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(golden::MatchesGoldenFile(start, {QM70_GOLDEN_DIR, QM70_GOLDEN_OUT},
                                              std::string("start-") + card));
        EXPECT_TRUE(golden::MatchesGoldenFile(shot, {QM70_GOLDEN_DIR, QM70_GOLDEN_OUT},
                                              std::string("scope-") + card));
    }
}

// The README's picture is the screenshot its command takes on the stepped
// clock: taken again, it is the same file byte for byte.
TEST(ScopeReadme, ThePictureIsWhatItsCommandTakes) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side from sharing a file.
    const fs::path shot =
        fs::temp_directory_path() / ("qm70-readme-" + std::to_string(::getpid()) + ".png");
    // Scope isn't used here because it would also set QM70_GRAPHICS.
    ProgramOptions o;
    o.env["QM70_SIM"] = "clock=stepped";
    o.env["QM70_KEYS"] = "ins shot:" + shot.string() + " alt-x";
    ProgramRun run = RunProgram(SCOPE_PATH, o);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::string taken = read(shot);
    fs::remove(shot);
    // read gives "" for a file it can't open, so without this check two missing pictures would
    // count as equal.
    EXPECT_FALSE(taken.empty());
    // Compared inside EXPECT_TRUE so that a failure doesn't print the binary contents of both
    // files.
    EXPECT_TRUE(taken == read(QM70_README_PICTURE))
        << "docs/scope.png is not what the README's command takes; take it again";
}

} // namespace
} // namespace qm70::test
